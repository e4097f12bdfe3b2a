#include "core/inbox/inboxpoller.h"

#include "core/inbox/orderhandler.h"
#include "core/log/activitylog.h"
#include "core/platform/operatorport.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/platform/testhooks.h"
#include "core/settings/settings.h"

#include <QDir>
#include <QScopeGuard>

namespace {

// Every entry whose name ends in ".xml" in any case, folders and hidden files included, in name order.
QFileInfoList xmlEntries(const QString &folder) {
    const QDir dir(folder.isEmpty() ? QDir::rootPath() : folder);
    QFileInfoList entries;
    const QFileInfoList all = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : all) {
        if (entry.fileName().endsWith(QLatin1StringView(".xml"), Qt::CaseInsensitive))
            entries.append(entry);
    }
    return entries;
}

} // namespace

InboxPoller::InboxPoller(Settings &settings, ActivityLog &log, OperatorPort &operatorPort,
                         OrderHandler &orders, const ProgramFolders &folders, const Clock &clock,
                         QObject *parent)
    : QObject(parent)
    , settings_(settings)
    , log_(log)
    , operator_(operatorPort)
    , orders_(orders)
    , reader_(clock)
    , claimed_(settings, log, orders, folders, clock, HuidigeOrderId_,
               {[this](const QString &key, const QString &message) { logErrorOnce(key, message); },
                [this](const QString &key) {
                    clearReported(key);
                }}) {
    RVXController_.setInterval(scanIntervalMs(intervalMs));
    connect(&RVXController_, &QTimer::timeout, this, &InboxPoller::RVXControllerTimer);
}

void InboxPoller::RVXControllerTimer() {
    RVXController_.stop();
    const auto restart = qScopeGuard([this] { RVXController_.start(); });

    if (!settings_.flag(Setting::RVX_Controle) || RVXBezig_)
        return;
    try {
        log_.rotate();
    } catch (const RvxError &e) {
        log_.ApplicationEvents1Exception(e.message());
        return;
    }

    RVXBezig_ = true;
    try {
        scan();
    } catch (const std::exception &e) {
        logError(messageOf(e));
    }
    RVXBezig_ = false;
    emit scanFinished();
}

void InboxPoller::scan() {
    // The operator may change the folder while events are handled below; this scan stays in the one it
    // listed.
    const QString inbox = settings_.text(Setting::xRVXInkomend);
    // Files claimed before go first, so that their orders are not overtaken by newer ones.
    if (outboxWritable())
        claimed_.resumeAll();
    const QFileInfoList entries = xmlEntries(inbox);
    reader_.beginScan();
    const auto forgetVanished = qScopeGuard([this] { reader_.endScan(); });
    for (const QFileInfo &entry : entries) {
        operator_.processPendingEvents();
        // Without a place for the acknowledgements an order cannot be answered: it waits in the inbox.
        if (!outboxWritable())
            return;
        try {
            processEntry(joinPath(inbox, entry.fileName()), entry.fileName());
        } catch (const std::exception &e) {
            logError(messageOf(e));
        }
    }
}

bool InboxPoller::outboxWritable() {
    const QString folder = settings_.text(Setting::xRVXUitgaand);
    const QFileInfo outbox(folder.isEmpty() ? QDir::rootPath() : folder);
    const QString key = QStringLiteral("outbox");
    if (outbox.isDir() && outbox.isWritable()) {
        clearReported(key);
        return true;
    }
    logErrorOnce(
        key, QStringLiteral("Uitgaande map %1 bestaat niet of is niet beschrijfbaar; de bestanden blijven "
                            "in de inkomende map tot dit is opgelost")
                 .arg(folder));
    return false;
}

void InboxPoller::processEntry(const QString &path, const QString &name) {
    // The read only makes sure nobody is still writing the file; the claimed file is read again.
    InboxFileReader::Result file;
    try {
        file = reader_.read(path);
    } catch (const RvxError &) {
        if (!QFileInfo::exists(path))
            return; // another bridge claimed it after the listing
        throw;
    }
    if (file.status == InboxFileReader::Status::StillBeingWritten)
        return;
    claimed_.take(path, name);
}

void InboxPoller::logError(const QString &message) {
    log_.append(QLatin1StringView(" - ERR: ") + message);
}

void InboxPoller::logErrorOnce(const QString &key, const QString &message) {
    if (reported_.contains(key))
        return;
    reported_.insert(key);
    logError(message);
}

void InboxPoller::clearReported(const QString &key) {
    reported_.remove(key);
}
