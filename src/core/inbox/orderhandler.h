#pragma once

#include <QString>
#include <QStringList>

// What the poller hands every order record to: the booking, then the acknowledgement.
class OrderHandler {
public:
    virtual ~OrderHandler() = default;

    // Books one record. Its text is its elements, each followed by CR LF; the poller hands it over as
    // one element that keeps the record's own CR LF line breaks. Sets huidigeOrderId (emptied by the
    // caller) once it starts filling the ride. True: accepted (code "1"); false: refused or failed
    // (code "2"). Never throws.
    virtual bool VerwerkRit(const QStringList &record, QString &huidigeOrderId) = 0;

    // Writes the acknowledgement file. Throws RvxError when it cannot be written.
    virtual void AckNackXML(const QString &orderId, const QString &code) = 0;
};
