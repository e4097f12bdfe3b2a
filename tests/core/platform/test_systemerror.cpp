/*
 * Checks systemErrorText, which maps an errno value, or the system's text for it, to a fixed Dutch
 * phrase for common causes. Any other cause is left as the system's own text. Both overloads must
 * give the same result, and the text overload must also recognise the errorString that QFile
 * passes on.
 */
#include "core/platform/systemerror.h"

#include "testfolder.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>

class TestSystemError : public QObject {
    Q_OBJECT

private slots:
    void commonCausesAreDutch_data();
    void commonCausesAreDutch();
    void qtFileErrorsAreRecognised();
};

void TestSystemError::commonCausesAreDutch_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("no such file") << ENOENT << QStringLiteral("bestand of map bestaat niet");
    QTest::newRow("access") << EACCES << QStringLiteral("geen toestemming");
    QTest::newRow("permission") << EPERM << QStringLiteral("geen toestemming");
    QTest::newRow("folder") << EISDIR << QStringLiteral("is een map");
    QTest::newRow("not a folder") << ENOTDIR << QStringLiteral("een deel van het pad is geen map");
    QTest::newRow("disk full") << ENOSPC << QStringLiteral("de schijf is vol");
    QTest::newRow("read-only") << EROFS << QStringLiteral("het bestandssysteem is alleen-lezen");
    QTest::newRow("text busy") << ETXTBSY << QStringLiteral("het bestand is in gebruik");
    QTest::newRow("busy") << EBUSY << QStringLiteral("het bestand is in gebruik");
    // EMFILE has no Dutch phrase, so the expected text is strerror's own, decoded from the local
    // 8-bit encoding.
    QTest::newRow("anything else keeps the system text")
        << EMFILE << QString::fromLocal8Bit(std::strerror(EMFILE));
}

void TestSystemError::commonCausesAreDutch() {
    QFETCH(int, error);
    QFETCH(QString, text);
    QCOMPARE(systemErrorText(error), text);
    // The text overload gets the system text without the number, so it has to find the cause from
    // the words alone.
    QCOMPARE(systemErrorText(QString::fromLocal8Bit(std::strerror(error))), text);
}

// Qt's file classes pass the system's text on; it must be recognised as it comes from them.
void TestSystemError::qtFileErrorsAreRecognised() {
    TestFolder folder;
    // The parent folder weg does not exist, so opening fails with the no-such-file cause.
    QFile missing(folder.path(QStringLiteral("weg/a.xml")));
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    QCOMPARE(systemErrorText(missing.errorString()), QStringLiteral("bestand of map bestaat niet"));
    // Opening a folder for writing fails with the is-a-folder cause.
    QFile aFolder(folder.mkdir(QStringLiteral("map.xml")));
    QVERIFY(!aFolder.open(QIODevice::WriteOnly));
    QCOMPARE(systemErrorText(aFolder.errorString()), QStringLiteral("is een map"));
    // Text that matches no known cause passes through unchanged.
    QCOMPARE(systemErrorText(QStringLiteral("Unknown error")), QStringLiteral("Unknown error"));
}

QTEST_GUILESS_MAIN(TestSystemError)
#include "test_systemerror.moc"
