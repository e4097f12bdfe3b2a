#include "core/delivery/inboxpoller.h"

#include "core/inbox/inboxlisting.h"
#include "core/log/activitylog.h"
#include "core/platform/operatorport.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/platform/testhooks.h"
#include "core/settings/settings.h"

#include <QDir>
#include <QScopeGuard>

#include <cerrno>
#include <exception>
#include <utility>

#include <sys/stat.h>

namespace {

const QString rotationKey = QStringLiteral("rotation");

} // namespace

InboxPoller::InboxPoller(Settings &settings, ActivityLog &log, OperatorPort &operatorPort,
                         BookingPort &booking, const AnswerForm &answerForm, const ProgramFolders &folders,
                         const Clock &clock, QObject *parent)
    : ScanSource(parent)
    , settings_(settings)
    , log_(log)
    , operator_(operatorPort)
    , reader_(clock)
    , warnings_(clock)
    , claimed_(settings, log, booking, answerForm, folders, clock,
               {[this](const QString &key, const QString &message) { logErrorOnce(key, message); },
                [this](const QString &key) { clearReported(key); }, [this] { rotateWithinScan(); },
                [this] { operator_.processPendingEvents(); },
                [this](const QString &code) { emit orderAnswered(code); },
                [this] {
                    return stopRequested();
                }}) {
    RVXController_.setInterval(scanIntervalMs(intervalMs));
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
    // Every answer staged in the scan is out by its end; what escapes the scan is unforeseen, and its
    // answers are left to the next try, as after a stop.
    const auto drain = qScopeGuard([this] {
        if (std::uncaught_exceptions() == 0)
            claimed_.drain();
    });
    // Files claimed before go first, so that their orders are not overtaken by newer ones.
    if (outboxWritable())
        claimed_.resumeAll();
    const QList<InboxEntry> entries = xmlEntries(inbox);
    reader_.beginScan();
    const auto forgetVanished = qScopeGuard([this] { reader_.endScan(); });
    // Files are claimed in groups, so that the disk is waited for once for a group's claims and once
    // for each batch of answers rather than for every order.
    QList<ClaimedFiles::InboxFile> group;
    int groupRecords = 0;
    const auto takeGroup = [&] {
        if (!group.isEmpty())
            claimed_.take(std::exchange(group, {}));
        groupRecords = 0;
    };
    for (const InboxEntry &entry : entries) {
        operator_.processPendingEvents();
        // A stop leaves the files it has not claimed where they are.
        if (stopRequested())
            return;
        // Without a place for the acknowledgements an order cannot be answered: it waits in the inbox.
        if (!outboxWritable())
            return;
        try {
            if (auto file = readyToClaim(entry)) {
                groupRecords += file->expectedRecords;
                group.append(std::move(*file));
            }
        } catch (const std::exception &e) {
            logError(messageOf(e));
        }
        if (groupRecords >= ClaimedFiles::batchSize)
            takeGroup();
    }
    takeGroup();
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

std::optional<ClaimedFiles::InboxFile> InboxPoller::readyToClaim(const InboxEntry &entry) {
    const QString &path = entry.path;
    // The read only makes sure that this is a regular file nobody is still writing; the claimed file is
    // read again.
    InboxFileReader::Result file;
    try {
        file = reader_.read(path, settings_.fileOnly().inboxFileLimit, entry.nativePath);
    } catch (const RvxError &) {
        struct stat info {};
        if (::lstat(entry.nativePath.constData(), &info) != 0 && errno == ENOENT)
            return {}; // another bridge claimed it after the listing
        throw;
    }
    if (file.status == InboxFileReader::Status::NotARegularFile) {
        logErrorOnce(QLatin1StringView("special:") + path,
                     QStringLiteral("%1 is %2, geen gewoon bestand; het wordt niet ingelezen en blijft in de "
                                    "inkomende map staan")
                         .arg(path, file.kind));
        return {};
    }
    if (file.status == InboxFileReader::Status::TooLarge) {
        logErrorOnce(QLatin1StringView("too large:") + path, file.message);
        return {};
    }
    if (file.status == InboxFileReader::Status::StillBeingWritten) {
        if (file.writerHangs)
            logError(
                QStringLiteral("Bestand %1 wordt al meer dan een minuut door een ander programma "
                               "geschreven; het wacht op de schrijver en wordt verwerkt zodra die klaar is")
                    .arg(path));
        return {};
    }
    // A guess, for how many keys to put on record with the claim: files in UTF-16 count as one.
    const int records = int(qMin<qsizetype>(file.content.count("<order_exchange>"), ClaimedFiles::batchSize));
    return ClaimedFiles::InboxFile{
        path, entry.name, qMax(1, records), entry.nativePath, {quint64(file.device), quint64(file.inode)}};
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
    if (log_.lines().size() > ActivityLog::rotationLimit)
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
