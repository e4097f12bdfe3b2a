#include "core/update/updatepolicy.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Checked with the effective user, the one whose rights a replacement of the file would use.
bool mayWrite(const QString &path, int mode) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

} // namespace

bool isPackagedInstall(const QString &executablePath) {
    const QFileInfo program(executablePath);
    const QString path = program.absoluteFilePath();
    if (path.startsWith(u"/usr/") && !path.startsWith(u"/usr/local/"))
        return true;
    // Replacing the program is a rename in its folder, so the folder must be writable as well.
    return !mayWrite(path, W_OK) || !mayWrite(program.absolutePath(), W_OK | X_OK);
}

bool isHttpsAddress(const QString &url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
           !parsed.host().isEmpty();
}
