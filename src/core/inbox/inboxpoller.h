#pragma once

#include "core/inbox/claimedfiles.h"
#include "core/inbox/hourlywarnings.h"
#include "core/platform/inboxfilereader.h"

#include <QObject>
#include <QTimer>

#include <optional>

struct InboxEntry;
class ActivityLog;
class Clock;
class OperatorPort;
class OrderHandler;
class ProgramFolders;
class Settings;

// The main loop of the bridge: every ten seconds it finishes the files it had claimed before, then takes
// the XML files out of the inbox, cuts them into order records and hands each record to the booking and
// the acknowledgement.
class InboxPoller : public QObject {
    Q_OBJECT

public:
    static constexpr int intervalMs = 10000;

    InboxPoller(Settings &settings, ActivityLog &log, OperatorPort &operatorPort, OrderHandler &orders,
                const ProgramFolders &folders, const Clock &clock, QObject *parent = nullptr);

    // The tick. The timer is stopped for its length and restarted on every way out, so the next tick
    // comes ten seconds after this one ended.
    void RVXControllerTimer();

    QTimer &RVXController() { return RVXController_; }
    bool RVXBezig() const { return RVXBezig_; }
    const QString &HuidigeOrderId() const { return HuidigeOrderId_; }

signals:
    // A scan has ended; a close requested during it may now go ahead.
    void scanFinished();

private:
    void scan();
    bool outboxWritable();
    // The inbox file, when it may be claimed now.
    std::optional<ClaimedFiles::InboxFile> readyToClaim(const InboxEntry &entry);
    void rotateLog();
    void rotateWithinScan();
    void logError(const QString &message);
    // Writes the line when `key` is first reported and then at most once an hour while its cause lasts;
    // clearReported() lets it be said again at once.
    void logErrorOnce(const QString &key, const QString &message);
    void clearReported(const QString &key);

    Settings &settings_;
    ActivityLog &log_;
    OperatorPort &operator_;
    OrderHandler &orders_;
    QTimer RVXController_;
    bool RVXBezig_ = false;
    QString HuidigeOrderId_;

    InboxFileReader reader_;
    HourlyWarnings warnings_;
    ClaimedFiles claimed_;
};
