/*
 * Appends timestamped lines to the updater's log file and to standard error, opening the file anew
 * for each line.
 */
#include "updater/updaterlog.h"

#include "core/platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>

UpdaterLog::UpdaterLog(QString logFolder)
    : path_(joinPath(logFolder, QStringLiteral("DravelUpdater.log"))) {
    QDir().mkpath(logFolder);
}

void UpdaterLog::line(const QString &text) const {
    const QByteArray line =
        (QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss") + QStringLiteral(" - ") + text + u'\n')
            .toUtf8();
    // Standard error gets the line even when the file cannot be opened.
    std::fputs(line.constData(), stderr);
    QFile file(path_);
    // One write per line: lines of two updaters never interleave within a line.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        file.write(line);
}
