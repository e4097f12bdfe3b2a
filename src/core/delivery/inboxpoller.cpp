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
                [this](const QString &key) { clearReported(key); },
                [this] {
                    rotateWithinScan();
                    beatIfDue();
                },
                [this] {
                    beatIfDue();
                    lookForSilentBridgesIfDue();
                    operator_.processPendingEvents();
                },
                [this](const QString &code) { emit orderAnswered(code); },
                [this] {
                    return stopRequested();
                }})
    , signs_(clock, folders) {
    RVXController_.setInterval(scanIntervalMs(intervalMs));
    connect(&RVXController_, &QTimer::timeout, this, &InboxPoller::RVXControllerTimer);
}

void InboxPoller::RVXControllerTimer() {
    RVXController_.stop();
    const auto restart = qScopeGuard([this] { RVXController_.start(); });

    // With processing off a tick does nothing at all: the bridge gives no sign of life then, and the files
    // it holds claimed are taken over as a stopped bridge's are.
    if (!settings_.flag(Setting::RVX_Controle) || RVXBezig_)
        return;
    beat(settings_.text(Setting::xRVXInkomend));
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
    // answers are left to the next try, as after a stop. Its rides are committed all the same: an open
    // transaction would hold the database file's turn until then.
    const auto drain = qScopeGuard([this] {
        if (std::uncaught_exceptions() == 0)
            claimed_.drain();
        else
            claimed_.commitRides();
    });
    // Files claimed before go first, so that their orders are not overtaken by newer ones.
    // A silent bridge's files are taken first: a scan of many waiting files may take long, and they
    // would wait for the next one.
    if (outboxWritable()) {
        takeOverSilentBridges(inbox);
        claimed_.resumeAll();
    }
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

void InboxPoller::beat(const QString &inbox) {
    const QString key = QStringLiteral("sign of life");
    lastBeat_.start();
    claimChangesAtBeat_ = claimed_.claimChanges();
    try {
        signs_.beat(inbox, claimed_.claimedNames());
        clearReported(key);
    } catch (const RvxError &e) {
        logErrorOnce(key, e.message() + QLatin1StringView("; andere koppelingen op deze inkomende map kunnen "
                                                          "haar bestanden overnemen"));
    }
}

// Also whenever this bridge has claimed files since its last sign: a bridge that stops right after its
// claims has said which files it holds.
void InboxPoller::beatIfDue() {
    if (!lastBeat_.isValid() || lastBeat_.elapsed() >= 1000 || claimed_.claimChanges() != claimChangesAtBeat_)
        beat(settings_.text(Setting::xRVXInkomend));
}

// Also between the files of a scan: a scan of many files that wait for the database can take minutes.
// The files taken there are finished from the next scan on.
void InboxPoller::lookForSilentBridgesIfDue() {
    if (lastLook_.isValid() && lastLook_.elapsed() < 1000)
        return;
    try {
        takeOverSilentBridges(settings_.text(Setting::xRVXInkomend));
    } catch (const std::exception &e) {
        logError(messageOf(e));
    }
}

void InboxPoller::takeOverSilentBridges(const QString &inbox) {
    lastLook_.start();
    // Never shorter than a few ticks: a bridge between two scans is not silent.
    const qint64 limitMs =
        qMax(qint64(settings_.fileOnly().takeoverSeconds) * 1000, 3 * qint64(RVXController_.interval()));
    QStringList notices;
    for (const SilentBridge &bridge : signs_.silent(inbox, limitMs)) {
        if (!bridge.journalIsItsOwn) {
            notices.append(reportSilent(
                bridge, QStringLiteral("het voortgangsbestand dat haar teken van leven noemt (%1) hoort niet "
                                       "bij die koppeling")
                            .arg(QDir::toNativeSeparators(bridge.sign.journal))));
            continue;
        }
        notices.append(reportSilent(bridge, {}));
        try {
            claimed_.takeOver(bridge.sign.name, bridge.sign.journal, bridge.sign.backups);
        } catch (const RvxError &e) {
            notices.last() = reportSilent(bridge, e.message());
        }
    }
    strandedNotice_ = notices.join(QLatin1StringView("; "));
}

// Said once for each time a bridge falls silent (and once more when its files cannot be taken over); the
// sign's own clock tells since when its files wait.
QString InboxPoller::reportSilent(const SilentBridge &bridge, const QString &takeoverFailure) {
    const BridgeSign &sign = bridge.sign;
    QString text = QStringLiteral("%1 bestanden geclaimd door koppeling %2 wachten sinds %3")
                       .arg(bridge.stranded.size())
                       .arg(sign.name, sign.wall.isValid() ? ActivityLog::timeStamp(sign.wall)
                                                           : QStringLiteral("onbekend"));
    text += takeoverFailure.isEmpty()
                ? QStringLiteral("; die koppeling geeft geen teken van leven meer en deze neemt ze over")
                : QStringLiteral("; ze kunnen niet worden overgenomen: %1").arg(takeoverFailure);
    const QString episode = QStringList{sign.id, sign.run, QString::number(sign.beat),
                                        takeoverFailure.isEmpty() ? QString() : QStringLiteral("fout")}
                                .join(u':');
    if (!reportedSilences_.contains(episode)) {
        reportedSilences_.insert(episode);
        log_.append(
            (takeoverFailure.isEmpty() ? QLatin1StringView(" - Let op: ") : QLatin1StringView(" - ERR: ")) +
            text);
        emit strandedClaimsFound(text);
    }
    return text;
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
