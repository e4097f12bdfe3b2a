#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class ActivityLog;
class Clock;
class InboxPoller;
class OrderTally;
class Settings;

// The service's short Dutch status line: when the inbox was last scanned, how many orders were booked
// and refused today, and the last error the activity log showed. With processing off (RVX_Controle) no
// scan ever comes, and the line says why first.
QString serviceStatusLine(bool processing, const QDateTime &lastScan, int booked, int refused,
                          const QString &lastError);

// The error a log line reports, with its time stamp, for the status line; empty for any other line. A
// refusal whose error says only "Operation aborted" gives the reason of the line before it instead.
QString errorOfLogLine(const QString &line, const QString &previousLine);

// Composes the status line after every scan and hands it on with statusChanged; files that a silent bridge
// left claimed are named at its end while they wait.
class ServiceStatus : public QObject {
    Q_OBJECT

public:
    ServiceStatus(const Settings &settings, const InboxPoller &poller, const ActivityLog &log,
                  const OrderTally &tally, const Clock &clock, QObject *parent = nullptr);

    QString line() const;

signals:
    void statusChanged(const QString &line);

private:
    void noteLogLine(const QString &line);

    const Settings &settings_;
    const InboxPoller &poller_;
    const OrderTally &tally_;
    const Clock &clock_;
    QDateTime lastScan_;
    QString lastError_;
    QString previousLine_;
};
