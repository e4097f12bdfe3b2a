#pragma once

#include "core/delivery/bookingport.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class Clock;

namespace booking {

// Tells RVX what became of one order record (`AckNackXML`): a small XML file ("1" accepted, "2" refused).
// This is its form; the delivery stages, publishes and backs it up.
class Acknowledgement final : public AnswerForm {
public:
    explicit Acknowledgement(const Clock &clock);

    // The file's bytes at this moment.
    QByteArray bytes(const QString &orderId, const QString &code) const override;
    // The 60 names of the form for this month, one per second value, starting with this second's.
    // Throws RvxError when the identifier cannot be part of a file name.
    QStringList names(const QString &orderId, const QString &code) const override;

    // The thirteen lines, each ended by CR LF, in Windows-1252. The order identifier goes in unchanged.
    static QByteArray content(const QString &orderId, const QString &code, const QDate &date,
                              const QTime &time);
    // "Vorta_" code "_" identifier "_" then second, month, second, without leading zeros.
    static QString fileName(const QString &code, const QString &orderId, const QDateTime &at);

private:
    const Clock &clock_;
};

} // namespace booking
