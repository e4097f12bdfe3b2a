#include "core/bridge/servicestatus.h"

#include "core/bridge/ordertally.h"
#include "core/delivery/inboxpoller.h"
#include "core/log/activitylog.h"
#include "core/platform/clock.h"
#include "core/settings/settings.h"

#include <utility>

namespace {

const QLatin1StringView errorMarker(" - ERR: ");
const QLatin1StringView reasonMarker(" - ");
const QLatin1StringView abortedWords("Operation aborted");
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

// The error with its time stamp, so the status tells how old it is. A booking that refuses an order says
// why in the line before its error, whose own words ("Operation aborted") tell nothing: the status gives
// the reason.
QString errorOfLogLine(const QString &line, const QString &previousLine) {
    const qsizetype at = line.indexOf(errorMarker);
    if (at < 0)
        return {};
    const QStringView error = QStringView(line).mid(at + errorMarker.size());
    const qsizetype reasonAt = previousLine.indexOf(reasonMarker);
    if (error == abortedWords && reasonAt >= 0)
        return previousLine.left(reasonAt) + QLatin1Char(' ') +
               previousLine.mid(reasonAt + reasonMarker.size());
    return line.left(at) + QLatin1Char(' ') + error.toString();
}

ServiceStatus::ServiceStatus(const Settings &settings, const InboxPoller &poller, const ActivityLog &log,
                             const OrderTally &tally, const Clock &clock, QObject *parent)
    : QObject(parent)
    , settings_(settings)
    , poller_(poller)
    , tally_(tally)
    , clock_(clock) {
    connect(&log, &ActivityLog::lineAppended, this, &ServiceStatus::noteLogLine);
    connect(&poller, &InboxPoller::scanFinished, this, [this] {
        lastScan_ = clock_.now();
        emit statusChanged(line());
    });
}

QString ServiceStatus::line() const {
    QString line = serviceStatusLine(settings_.flag(Setting::RVX_Controle), lastScan_, tally_.bookedToday(),
                                     tally_.refusedToday(), lastError_);
    if (!poller_.strandedNotice().isEmpty())
        line += QStringLiteral(", let op: ") + poller_.strandedNotice();
    return line;
}

void ServiceStatus::noteLogLine(const QString &line) {
    if (QString error = errorOfLogLine(line, previousLine_); !error.isEmpty())
        lastError_ = std::move(error);
    previousLine_ = line;
}
