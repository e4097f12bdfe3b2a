#include "core/update/programsection.h"

#include <QCoreApplication>

namespace {

// Both separators, so that a Windows path read on any system gives its file name.
QString fileName(const QString &path) {
    return path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
}

QString fileNameUpToFirstDot(const QString &path) {
    return fileName(path).section(QLatin1Char('.'), 0, 0);
}

} // namespace

QString programSectionName(const QStringList &arguments) {
    const QString executable = arguments.value(0);
    if (fileName(executable).compare(u"rundll32.exe", Qt::CaseInsensitive) == 0)
        return fileNameUpToFirstDot(arguments.value(1).section(QLatin1Char(','), 0, 0));
    return fileNameUpToFirstDot(executable);
}

QString programSectionName() {
    static const QString name = programSectionName(QCoreApplication::arguments());
    return name;
}
