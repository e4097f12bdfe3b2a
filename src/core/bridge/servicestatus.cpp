#include "core/bridge/servicestatus.h"

#include "core/bridge/ordertally.h"
#include "core/delivery/inboxpoller.h"
#include "core/log/activitylog.h"
#include "core/platform/clock.h"
#include "core/settings/settings.h"

namespace {

const QLatin1StringView errorMarker(" - ERR: ");
// systemctl shows the status on one line; a long database message would push the counts off the screen.
constexpr qsizetype longestError = 200;

} // namespace

QString serviceStatusLine(bool processing, const QDateTime &lastScan, int booked, int refused,
                          const QString &lastError) {
    QString line = processing ? QString() : QStringLiteral("Verwerking staat uit (RVX_Controle), ");
    line += lastScan.isValid() ? QStringLiteral("laatste scan %1").arg(ActivityLog::timeStamp(lastScan))
                               : QStringLiteral("nog geen scan");
    line += QStringLiteral(", vandaag %1 geboekt en %2 geweigerd").arg(booked).arg(refused);
    if (!lastError.isEmpty()) {
        QString error = lastError.simplified();
        if (error.size() > longestError)
            error = error.left(longestError - 3) + QStringLiteral("...");
        line += QStringLiteral(", laatste fout: ") + error;
    }
    line[0] = line[0].toUpper();
    return line;
}

ServiceStatus::ServiceStatus(const Settings &settings, const InboxPoller &poller, const ActivityLog &log,
                             const OrderTally &tally, const Clock &clock, QObject *parent)
    : QObject(parent)
    , settings_(settings)
    , tally_(tally)
    , clock_(clock) {
    connect(&log, &ActivityLog::lineAppended, this, &ServiceStatus::noteLogLine);
    connect(&poller, &InboxPoller::scanFinished, this, [this] {
        lastScan_ = clock_.now();
        emit statusChanged(line());
    });
}

QString ServiceStatus::line() const {
    return serviceStatusLine(settings_.flag(Setting::RVX_Controle), lastScan_, tally_.bookedToday(),
                             tally_.refusedToday(), lastError_);
}

// The error with its time stamp, so the status tells how old it is.
void ServiceStatus::noteLogLine(const QString &line) {
    const qsizetype at = line.indexOf(errorMarker);
    if (at >= 0)
        lastError_ = line.left(at) + QLatin1Char(' ') + line.mid(at + errorMarker.size());
}
