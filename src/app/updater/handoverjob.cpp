/*
 * Swaps the running program for a downloaded build, using the bridge's lock in the working folder
 * to tell whether a program is running. runHandOver waits for that lock to be free, stages and
 * verifies the download beside the program, keeps the running version and installs the new one. It
 * then starts the new version and waits until that version holds the lock. If a step before the
 * install fails, or the new version never takes the lock, the previous version is started instead.
 * refuseHandOver only waits for the lock and starts the program as it is.
 */
#include "updater/handoverjob.h"

#include "core/bridge/launchoptions.h"
#include "core/platform/buildversion.h"
#include "core/platform/paths.h"
#include "core/update/logtext.h"
#include "updater/bridgelock.h"
#include "updater/programswap.h"
#include "updater/spawnedprogram.h"
#include "updater/updaterlog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace {

// A bridge ends within seconds once it has asked for the hand-over; one that has not after this long
// is busy with something the updater must not cut short.
constexpr int bridgeEndMs = 60'000;
// How long a started version has to take its lock before it counts as not starting.
constexpr int lockTakenMs = 30'000;
// Interval between checks of the lock and of the started process, in both waiting loops.
constexpr int pollMs = 100;

// Paths in log lines use the platform's separators and pass through logSafeText before they are
// written.
QString shown(const QString &path) {
    return logSafeText(QDir::toNativeSeparators(path));
}

// Polls until no process holds the bridge lock: true at once when the lock is already free, false
// when it is still held after bridgeEndMs.
bool waitForLockRelease(const QString &lockPath) {
    const QDeadlineTimer deadline(bridgeEndMs);
    while (bridgeLockHolder(lockPath)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollMs);
    }
    return true;
}

// Starts the program with the bridge's arguments and waits until it holds its lock. A program that ends
// first, or has no lock in time, is stopped, and false returned.
bool startAndWatch(const HandOver &handOver, const QString &which, const UpdaterLog &log) {
    // Held in an optional so that a failed start is caught and logged before any SpawnedProgram
    // exists.
    std::optional<SpawnedProgram> started;
    try {
        started.emplace(handOver.program, handOver.bridgeArguments);
    } catch (const RvxError &error) {
        log.line(which + QStringLiteral(": ") + error.message());
        return false;
    }
    log.line(QStringLiteral("%1 gestart (proces %2)").arg(which).arg(started->pid()));
    const QString lockPath = bridgeLockPath(handOver.workingFolder);
    const QDeadlineTimer deadline(lockTakenMs);
    for (;;) {
        // Checked before the lock, so a program that exits is reported with its exit code instead
        // of running out the deadline.
        if (started->hasEnded()) {
            log.line(QStringLiteral("%1 is gestopt met code %2 voordat zij haar slot had")
                         .arg(which)
                         .arg(started->exitCode()));
            return false;
        }
        const auto holder = bridgeLockHolder(lockPath);
        // The lock counts as taken when the started process holds it, or when the holder is
        // reported as -1; a lock held by any other process keeps the loop waiting.
        if (holder && (*holder == started->pid() || *holder == -1)) {
            log.line(
                QStringLiteral("%1 draait en heeft haar slot (proces %2)").arg(which).arg(started->pid()));
            return true;
        }
        if (deadline.hasExpired()) {
            log.line(QStringLiteral("%1 heeft na %2 s haar slot niet; zij wordt gestopt")
                         .arg(which)
                         .arg(lockTakenMs / 1000));
            // Gives the process up to five seconds after SIGTERM before it is killed.
            started->stop(5000);
            return false;
        }
        QThread::msleep(pollMs);
    }
}

// Removes the download and the signature beside it; either may already be gone.
void removeDownload(const HandOver &handOver) {
    QFile::remove(handOver.downloadedFile);
    QFile::remove(signatureFileOf(handOver.downloadedFile));
}

// Returns 1 whether or not the previous version then starts, because the update did not happen.
int restartPrevious(const HandOver &handOver, const UpdaterLog &log) {
    startAndWatch(handOver, QStringLiteral("de vorige versie"), log);
    return 1;
}

} // namespace

int refuseHandOver(const HandOver &handOver, const UpdaterLog &log) {
    log.line(QStringLiteral("er loopt al een update voor dit programma; deze overdracht wordt geweigerd"));
    // The bridge that asked has ended or is ending; it starts again as it is.
    if (!waitForLockRelease(bridgeLockPath(handOver.workingFolder)))
        return 1;
    // Its result is not used; the return value is 1 either way.
    startAndWatch(handOver, QStringLiteral("de koppeling"), log);
    return 1;
}

std::optional<HandOver> readHandOver(const QStringList &arguments, const QString &programFolder) {
    if (arguments.size() < 2)
        return std::nullopt;
    QString file = arguments[1];
    // Strips one pair of enclosing apostrophes: "'a b'" becomes "a b". A lone "'" stays as it is,
    // and "''" becomes empty and is refused.
    if (file.size() >= 2 && file.startsWith(u'\'') && file.endsWith(u'\''))
        file = file.mid(1, file.size() - 2);
    if (file.isEmpty())
        return std::nullopt;
    HandOver handOver;
    // A relative name is resolved against the current folder and cleaned, so "../x" given from
    // /home/u/d becomes /home/u/x.
    handOver.downloadedFile = QDir::cleanPath(QDir::current().absoluteFilePath(file));
    handOver.program = joinPath(programFolder, releaseProgramName());
    handOver.bridgeArguments = arguments.mid(2);
    // The program path goes first, so the options are parsed from a command line shaped like the
    // bridge's own; this yields the working folder.
    const LaunchOptions options =
        parseLaunchOptions(QStringList{handOver.program} + handOver.bridgeArguments);
    handOver.workingFolder = workingFolder(options, programFolder);
    return handOver;
}

int runHandOver(const HandOver &handOver, const std::optional<ReleaseKey> &key, const UpdaterLog &log) {
    log.line(
        QStringLiteral("update naar %1 voor %2 (werkmap %3)")
            .arg(shown(handOver.downloadedFile), shown(handOver.program), shown(handOver.workingFolder)));
    // Nothing has changed yet at this point, so only the download is removed and no program is
    // started.
    if (!waitForLockRelease(bridgeLockPath(handOver.workingFolder))) {
        log.line(QStringLiteral("de koppeling is na %1 s nog niet gestopt; de update wordt afgebroken")
                     .arg(bridgeEndMs / 1000));
        removeDownload(handOver);
        return 1;
    }
    log.line(QStringLiteral("de koppeling is gestopt"));

    // What is checked is the copy beside the program, which is what gets installed.
    ProgramSwap swap(handOver.program);
    try {
        // The download is copied before the check, so the signature is checked on the same file
        // that install later renames into place.
        swap.stage(handOver.downloadedFile);
        // A missing key is thrown as a refusal, so it goes through the same cleanup as a bad
        // signature.
        if (!key)
            throw ReleaseRejected(
                QStringLiteral("deze uitgave heeft geen sleutel om updates te controleren"));
        const SignedRelease release = verifyRelease(swap.stagedPath(), *key, buildVersion(), std::nullopt);
        log.line(
            QStringLiteral("handtekening klopt: %1 %2").arg(release.program, logSafeText(release.version)));
        // The running version is kept after verification and before install, so rollBack has a
        // copy whenever the new version is in place.
        swap.keepPrevious();
        log.line(QStringLiteral("de draaiende versie %1 is bewaard als %2")
                     .arg(buildVersion(), shown(swap.previousPath())));
        swap.install();
        log.line(QStringLiteral("de nieuwe versie staat op haar plaats: ") + shown(handOver.program));
    } catch (const RvxError &error) {
        // A refusal and a failed placement differ only in the log wording; both discard the staged
        // copy, remove the download and start the program at its path.
        const bool refused = dynamic_cast<const ReleaseRejected *>(&error) != nullptr;
        log.line((refused ? QStringLiteral("de update wordt geweigerd: ")
                          : QStringLiteral("de nieuwe versie kan niet worden geplaatst: ")) +
                 error.message());
        swap.discardStaged();
        removeDownload(handOver);
        return restartPrevious(handOver, log);
    }
    // The download is no longer needed once installed, so it is removed before the new version
    // starts.
    removeDownload(handOver);

    if (startAndWatch(handOver, QStringLiteral("de nieuwe versie"), log)) {
        log.line(QStringLiteral("update voltooid"));
        return 0;
    }
    // rollBack copies the kept version over the program. If that fails, nothing is started,
    // because the file in place is the version that never took its lock.
    try {
        swap.rollBack();
        log.line(QStringLiteral("terug naar de vorige versie %1").arg(buildVersion()));
    } catch (const RvxError &error) {
        log.line(QStringLiteral("de vorige versie kan niet worden teruggezet: ") + error.message());
        return 1;
    }
    return restartPrevious(handOver, log);
}
