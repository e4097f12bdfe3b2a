#include "core/inbox/inboxpoller.h"

#include "core/inbox/orderfiletext.h"
#include "core/inbox/orderhandler.h"
#include "core/inbox/recordcutter.h"
#include "core/log/activitylog.h"
#include "core/platform/operatorport.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/platform/textdecoding.h"
#include "core/settings/settings.h"

#include <QDir>
#include <QScopeGuard>

namespace {

// "exchanges version=" + '"' + "3.0" + '"'
constexpr QStringView envelope = u"exchanges version=\"3.0\"";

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

QStringList recordLines(QStringView record) {
    QStringList lines;
    for (QStringView line : record.split(u"\r\n"))
        lines.append(line.toString());
    return lines;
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
    , backup_(folders.incomingBackups(), clock) {
    RVXController_.setInterval(intervalMs);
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
    InboxFileReader::Result file = reader_.read(path);
    if (file.status == InboxFileReader::Status::StillBeingWritten)
        return;
    if (!takeOutOfInbox(path, name, file))
        return;

    QString text = decodeText(file.content);
    file.content.clear();
    text = orderfiletext::uniformLineBreaks(std::move(text));
    processText(text, path);
}

// The file leaves the inbox only when a copy of exactly what was read exists (with backups on), so no
// order is lost; a file that cannot be deleted is remembered, so it is not booked again every scan.
bool InboxPoller::takeOutOfInbox(const QString &path, const QString &name,
                                 const InboxFileReader::Result &file) {
    if (undeleted_.contains(path, file.size, file.modifiedMs, file.content)) {
        if (QFile::remove(path))
            undeleted_.forget(path);
        return false;
    }

    if (settings_.flag(Setting::RVXBackup)) {
        const QString key = QLatin1StringView("backup:") + path;
        try {
            backup_.store(name, file.content);
        } catch (const RvxError &e) {
            logErrorOnce(key, e.message() + QLatin1StringView("; het bestand blijft in de inkomende map"));
            return false;
        }
        clearReported(key);
    }

    QFile inboxFile(path);
    if (!inboxFile.remove()) {
        undeleted_.remember(path, file.size, file.modifiedMs, file.content);
        logError(
            QStringLiteral("Kan bestand %1 niet verwijderen (%2); het wordt niet opnieuw verwerkt zolang het "
                           "niet verandert")
                .arg(path, inboxFile.errorString()));
    }
    return true;
}

void InboxPoller::processText(const QString &text, const QString &path) {
    if (!text.contains(envelope)) {
        log_.append(QLatin1StringView(" - XML: Ongeldig pakket ontvangen - ") + path);
        return;
    }
    const auto reportUnfinished = [this, &path](QStringView) {
        log_.append(QLatin1StringView(" - XML: Ongeldig pakket record ontvangen - ") + path);
    };
    const auto outcome = recordcutter::cut(
        text, [this](QStringView record) { handleRecord(record); }, reportUnfinished);
    if (outcome == recordcutter::Outcome::UnfinishedRecord)
        reportUnfinished({});
}

void InboxPoller::handleRecord(QStringView record) {
    HuidigeOrderId_.clear();
    const bool accepted = orders_.VerwerkRit(recordLines(record), HuidigeOrderId_);
    orders_.AckNackXML(HuidigeOrderId_, accepted ? QStringLiteral("1") : QStringLiteral("2"));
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
