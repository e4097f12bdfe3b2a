#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class Clock;
class ProgramFolders;
class Settings;

namespace booking {

// Tells RVX what became of one order record: a small XML file in the outbox ("1" accepted, "2" refused)
// and, with backups on, the same file in the program's outgoing-backup folder.
class Acknowledgement {
public:
    Acknowledgement(const Settings &settings, const Clock &clock, const ProgramFolders &folders);

    // `AckNackXML`. Each file is written whole or not at all; throws RvxError when one cannot be written,
    // and then writes no backup copy.
    void write(const QString &orderId, const QString &code) const;

    // The file's bytes at this moment.
    QByteArray bytes(const QString &orderId, const QString &code) const;
    // The 60 names of the form for this month, one per second value, starting with this second's.
    // Throws RvxError when the identifier cannot be part of a file name.
    QStringList names(const QString &orderId, const QString &code) const;

    // The thirteen lines, each ended by CR LF, in Windows-1252. The order identifier goes in unchanged.
    static QByteArray content(const QString &orderId, const QString &code, const QDate &date,
                              const QTime &time);
    // "Vorta_" code "_" identifier "_" then second, month, second, without leading zeros.
    static QString fileName(const QString &code, const QString &orderId, const QDateTime &at);

private:
    const Settings &settings_;
    const Clock &clock_;
    const ProgramFolders &folders_;
};

} // namespace booking
