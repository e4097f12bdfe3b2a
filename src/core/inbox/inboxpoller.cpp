#include "core/inbox/inboxpoller.h"

#include "core/inbox/orderfiletext.h"
#include "core/inbox/orderhandler.h"
#include "core/inbox/recordcutter.h"
#include "core/log/activitylog.h"
#include "core/platform/operatorport.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"
#include "core/platform/textdecoding.h"
#include "core/settings/settings.h"

#include <QDir>
#include <QScopeGuard>

namespace {

// "exchanges version=" + '"' + "3.0" + '"'
constexpr QStringView envelope = u"exchanges version=\"3.0\"";

const QString rotationKey = QStringLiteral("rotation");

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
    , backup_(folders.incomingBackups(), clock)
    , warnings_(clock) {
    RVXController_.setInterval(intervalMs);
    connect(&RVXController_, &QTimer::timeout, this, &InboxPoller::RVXControllerTimer);
}

void InboxPoller::RVXControllerTimer() {
    RVXController_.stop();
    const auto restart = qScopeGuard([this] { RVXController_.start(); });

    if (!settings_.flag(Setting::RVX_Controle) || RVXBezig_)
        return;
    rotateLog();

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
    if (file.status == InboxFileReader::Status::NotARegularFile) {
        logErrorOnce(QLatin1StringView("special:") + path,
                     QStringLiteral("%1 is %2, geen gewoon bestand; het wordt niet ingelezen en blijft in de "
                                    "inkomende map staan")
                         .arg(path, file.kind));
        return;
    }
    if (file.status == InboxFileReader::Status::StillBeingWritten) {
        if (file.writerHangs)
            logError(
                QStringLiteral("Bestand %1 wordt al meer dan een minuut door een ander programma "
                               "geschreven; het wacht op de schrijver en wordt verwerkt zodra die klaar is")
                    .arg(path));
        return;
    }
    if (!takeOutOfInbox(path, name, file))
        return;

    QString text = decodeText(file.content);
    file.content.clear();
    text = orderfiletext::uniformLineBreaks(std::move(text));
    processText(std::move(text), path);
}

// The file leaves the inbox only when a copy of exactly what was read exists (with backups on), so no
// order is lost; a file that cannot be deleted is remembered, so it is not booked again every scan.
bool InboxPoller::takeOutOfInbox(const QString &path, const QString &name,
                                 const InboxFileReader::Result &file) {
    if (undeleted_.contains(path, file.size, file.modifiedMs, file.content)) {
        QFile inboxFile(path);
        if (inboxFile.remove()) {
            undeleted_.forget(path);
            clearReported(QLatin1StringView("delete:") + path);
        } else {
            reportUndeletable(path, systemErrorText(inboxFile.errorString()));
        }
        return false;
    }

    if (settings_.flag(Setting::RVXBackup)) {
        const QString key = QLatin1StringView("backup:") + path;
        try {
            backup_.store(name, file.content, file.permissions);
        } catch (const RvxError &e) {
            logErrorOnce(key, e.message() + QLatin1StringView("; het bestand blijft in de inkomende map"));
            return false;
        }
        clearReported(key);
    }

    QFile inboxFile(path);
    if (!inboxFile.remove()) {
        undeleted_.remember(path, file.size, file.modifiedMs, file.content);
        reportUndeletable(path, systemErrorText(inboxFile.errorString()));
    }
    return true;
}

void InboxPoller::reportUndeletable(const QString &path, const QString &reason) {
    logErrorOnce(
        QLatin1StringView("delete:") + path,
        QStringLiteral("Kan bestand %1 niet verwijderen (%2); het wordt niet opnieuw verwerkt zolang "
                       "het niet verandert")
            .arg(path, reason));
}

void InboxPoller::processText(QString text, const QString &path) {
    if (!text.contains(envelope)) {
        log_.append(QLatin1StringView(" - XML: Ongeldig pakket ontvangen - ") + path);
        return;
    }
    const auto reportUnfinished = [this, &path](QStringView) {
        log_.append(QLatin1StringView(" - XML: Ongeldig pakket record ontvangen - ") + path);
    };
    const auto outcome = recordcutter::cut(
        std::move(text), [this](QString record) { handleRecord(std::move(record)); }, reportUnfinished);
    if (outcome == recordcutter::Outcome::UnfinishedRecord)
        reportUnfinished({});
}

// The record goes over in one piece, its CR LF line breaks inside: its text (each element followed by
// CR LF) is the same as that of its lines, and it is all the booking reads. A list of its lines would
// cost far more than the file itself for a huge record of short lines (24 bytes for every empty line).
void InboxPoller::handleRecord(QString record) {
    HuidigeOrderId_.clear();
    const bool accepted = orders_.VerwerkRit(QStringList{std::move(record)}, HuidigeOrderId_);
    orders_.AckNackXML(HuidigeOrderId_, accepted ? QStringLiteral("1") : QStringLiteral("2"));
    rotateWithinScan();
}

void InboxPoller::rotateLog() {
    try {
        log_.rotate();
        clearReported(rotationKey);
    } catch (const RvxError &e) {
        // The log keeps its lines until a later rotation succeeds; the orders need not wait for that.
        if (warnings_.due(rotationKey))
            log_.ApplicationEvents1Exception(e.message());
    }
}

// A file of many records would otherwise hold all their lines in memory until the next tick.
void InboxPoller::rotateWithinScan() {
    // The log rotates past 999 lines as the view counts them, which is never fewer than its logical
    // lines; counting the view's lines after every record would cost more than the booking.
    constexpr qsizetype rotationLimit = 999;
    if (log_.lines().size() > rotationLimit)
        rotateLog();
}

void InboxPoller::logError(const QString &message) {
    log_.append(QLatin1StringView(" - ERR: ") + message);
}

void InboxPoller::logErrorOnce(const QString &key, const QString &message) {
    if (warnings_.due(key))
        logError(message);
}

void InboxPoller::clearReported(const QString &key) {
    warnings_.clear(key);
}
