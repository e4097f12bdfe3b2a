#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder for one test, removed with everything in it when the test ends.
class TestFolder {
public:
    TestFolder();

    QString path(const QString &relative = QString()) const;
    QString mkdir(const QString &relative) const;
    QString write(const QString &relative, const QByteArray &content) const;
    QByteArray read(const QString &relative) const;
    bool exists(const QString &relative) const;
    QStringList list(const QString &relative) const;

private:
    QTemporaryDir dir_;
};

// The bytes of a file under tests/fixtures.
QByteArray fixture(const QString &name);
