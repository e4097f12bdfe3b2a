#include "core/update/handover.h"

#include "core/platform/paths.h"
#include "core/update/remotefile.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// A name that Windows accepts as one file in one folder. Anything else (a query with "?", a backslash
// that would climb out of the folder, "..") cannot be a download target on any system.
bool isPlainFileName(const QString &name) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c.unicode() < 32 || forbidden.contains(c); });
}

} // namespace

QString downloadTargetPath(const ProgramFolders &folders, const QString &downloadFileUrl) {
    const QString name = fileNameFromUrl(downloadFileUrl);
    if (!QFileInfo(folders.tempDownloads()).isDir() || !isPlainFileName(name))
        return {};
    return joinPath(folders.tempDownloads(), name);
}

QString updaterProgramName() {
#ifdef Q_OS_WIN
    return QStringLiteral("DravelUpdater.exe");
#else
    return QStringLiteral("DravelUpdater");
#endif
}

UpdaterLaunch updaterLaunch(const ProgramFolders &folders, const QString &downloadedFile,
                            const QStringList &bridgeArguments) {
    return {joinPath(folders.program(), updaterProgramName()),
            QStringList{QLatin1Char('\'') + downloadedFile + QLatin1Char('\'')} + bridgeArguments};
}
