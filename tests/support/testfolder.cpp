/*
 * Wraps one temporary folder for tests. Every member resolves its path relative to that folder, an
 * empty relative path naming the folder itself. Writes make missing parent folders and stop the
 * program on failure, while reading a missing file gives empty bytes. fixture() loads test data
 * from the fixture folder and stops the program when the file is missing.
 */
#include "testfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

TestFolder::TestFolder() {
    QVERIFY2(dir_.isValid(), "no temporary folder");
}

QString TestFolder::path(const QString &relative) const {
    return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

// The path is returned whether the folder was made now or already existed.
QString TestFolder::mkdir(const QString &relative) const {
    QDir().mkpath(path(relative));
    return path(relative);
}

QString TestFolder::write(const QString &relative, const QByteArray &content) const {
    const QString target = path(relative);
    // Parent folders are made first, so a relative path such as "a/b/file" needs no separate
    // mkdir.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write test file %s", qPrintable(target));
    return target;
}

QByteArray TestFolder::read(const QString &relative) const {
    QFile file(path(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TestFolder::exists(const QString &relative) const {
    return QFileInfo::exists(path(relative));
}

QStringList TestFolder::list(const QString &relative) const {
    // Hidden entries are included and names are sorted, so a listing compares the same way on
    // every run.
    return QDir(path(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray fixture(const QString &name) {
    // CTest sets the folder; a test program started by hand finds it where the build saw it.
    const QString folder = qEnvironmentVariable("RVX_FIXTURES", QStringLiteral(RVX_FIXTURES_DIR));
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}
