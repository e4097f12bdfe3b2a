/*
 * Runs the checks an administrator asks for before a start and prints one OK or FOUT line for
 * each. The working folders come first and are checked even without settings. A settings file that
 * cannot be used ends the run with exit code 1 and a skipped line, because the exchange folders
 * and the database come from those settings. Otherwise the remaining checks run, and the result is
 * 0 only if every check passed.
 */
#include "core/bridge/preflightcheck.h"

#include "core/bridge/bridgecore.h"
#include "core/bridge/connectioncheck.h"
#include "core/bridge/consoleoperator.h"
#include "core/bridge/workingfolders.h"
#include "core/platform/paths.h"
#include "core/platform/systemerror.h"
#include "core/settings/settings.h"
#include "core/settings/settingsfile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>

namespace {

bool report(bool passed, const QString &text) {
    printLine((passed ? QStringLiteral("OK: ") : QStringLiteral("FOUT: ")) + text);
    return passed;
}

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// A folder that does not exist yet is made at start: then its nearest existing parent must take it.
QString nearestExisting(QString folder) {
    // Climbs parent by parent until a folder exists or the root is reached, whose absolute path
    // equals itself; for "/srv/a/b" with only /srv present this yields /srv.
    while (!QFileInfo::exists(folder) && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

QString whyNotListable(const QString &folder) {
    // Opening the directory tests whether it can be listed, and on failure gives the system's
    // reason through errno.
    DIR *listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return systemErrorText(errno);
    ::closedir(listing);
    return {};
}

} // namespace

PreflightCheck::PreflightCheck(const ProgramFolders &folders, Settings &settings, AdoConnection &database)
    : folders_(folders)
    , settings_(settings)
    , database_(database) {}

int PreflightCheck::run() {
    bool passed = workingFoldersUsable();
    if (!settingsFileUsable()) {
        printLine(QStringLiteral("OVERGESLAGEN: inkomende map, uitgaande map en database (zonder bruikbaar "
                                 "instellingenbestand)"));
        return 1;
    }
    // The &= keeps each later check running after a failure, so one run lists every problem.
    passed &= exchangeFolderUsable(QStringLiteral("Inkomende map"), settings_.text(Setting::xRVXInkomend));
    passed &= exchangeFolderUsable(QStringLiteral("Uitgaande map"), settings_.text(Setting::xRVXUitgaand));
    passed &= databaseReachable();
    return passed ? 0 : 1;
}

bool PreflightCheck::settingsFileUsable() {
    const QString path = settingsFilePath(folders_.program());
    if (const QString problem = settingsFileProblem(path); !problem.isEmpty())
        return report(false, problem);
    SettingsFile file(path);
    // The file is loaded into its own SettingsFile and restored into the shared settings, which
    // the folder checks read next.
    file.LoadSettingsFile();
    // The window placement is read from the file but not needed here.
    WindowPlacement unused;
    file.RestoreSettings(settings_, unused);
    return report(true, QStringLiteral("Instellingenbestand %1").arg(native(path)));
}

bool PreflightCheck::workingFoldersUsable() {
    bool passed = true;
    for (const UnwritableFolder &need : workingFolderNeeds(folders_)) {
        const QString existing = nearestExisting(need.folder);
        const QString reason = whyFolderNotWritable(existing);
        if (!reason.isEmpty()) {
            // A failing folder is reported and the loop goes on to the remaining ones.
            passed = report(false, unwritableFolderText({existing, reason, need.consequence}));
            continue;
        }
        report(true,
               existing == need.folder
                   ? QStringLiteral("Werkmap %1").arg(native(need.folder))
                   : QStringLiteral("Werkmap %1 (wordt bij de start gemaakt)").arg(native(need.folder)));
    }
    return passed;
}

bool PreflightCheck::exchangeFolderUsable(const QString &role, const QString &folder) {
    if (!QFileInfo(folder).isDir())
        return report(false, QStringLiteral("%1 %2 bestaat niet of is geen map").arg(role, native(folder)));
    // Listing is tried before writing, so a folder that can be written but not listed reports the
    // listing error.
    QString reason = whyNotListable(folder);
    if (reason.isEmpty())
        reason = whyFolderNotWritable(folder);
    if (!reason.isEmpty())
        return report(
            false,
            QStringLiteral("%1 %2 is niet lees- en beschrijfbaar (%3)").arg(role, native(folder), reason));
    return report(true, QStringLiteral("%1 %2").arg(role, native(folder)));
}

bool PreflightCheck::databaseReachable() {
    if (const QString problem = databaseProblem(database_); !problem.isEmpty())
        return report(false, QStringLiteral("Database koppeling mislukt: ") + problem);
    return report(true, QStringLiteral("Database %1").arg(settings_.text(Setting::xLoginDatabase)));
}
