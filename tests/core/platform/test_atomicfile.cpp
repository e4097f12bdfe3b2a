#include "core/platform/atomicfile.h"
#include "core/platform/rvxerror.h"

#include "testfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

// The writer every file of the bridge goes through, on an ordinary disk: what it leaves behind when it
// succeeds, when it cannot and when it is abandoned. Full disks are in test_fulldisk.
class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void writesOrReplacesTheWholeFile_data();
    void writesOrReplacesTheWholeFile();
    void failureLeavesTheFolderAsItWas_data();
    void failureLeavesTheFolderAsItWas();
    void abandonedWriterLeavesNothing();
    void streamedBytesCountOnlyAfterCommit();
    void privateFileIsTheOwnersOnly();
};

void TestAtomicFile::writesOrReplacesTheWholeFile_data() {
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("new file") << QByteArray() << QByteArray("<a/>\r\n");
    QTest::newRow("replaces a longer file") << QByteArray(5000, 'x') << QByteArray("short");
    QTest::newRow("empty content") << QByteArray("old") << QByteArray();
}

void TestAtomicFile::writesOrReplacesTheWholeFile() {
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, content);
    TestFolder folder;
    if (!earlier.isEmpty())
        folder.write(QStringLiteral("f.xml"), earlier);

    writeFileAtomically(folder.path(QStringLiteral("f.xml")), content);

    QCOMPARE(folder.read(QStringLiteral("f.xml")), content);
    QCOMPARE(folder.list(QString()), QStringList{QStringLiteral("f.xml")});
}

void TestAtomicFile::failureLeavesTheFolderAsItWas_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("folder missing") << "missing/f.xml";
    QTest::newRow("name taken by a folder") << "taken";
}

void TestAtomicFile::failureLeavesTheFolderAsItWas() {
    QFETCH(QString, target);
    TestFolder folder;
    folder.mkdir(QStringLiteral("taken"));
    folder.write(QStringLiteral("other.xml"), "kept");

    try {
        writeFileAtomically(folder.path(target), "content");
        QFAIL("the write was reported as done");
    } catch (const RvxError &error) {
        QVERIFY2(error.message().startsWith(u"Kan bestand ") && error.message().contains(u"niet aanmaken"),
                 qPrintable(error.message()));
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("other.xml"), QStringLiteral("taken")}));
    QCOMPARE(folder.list(QStringLiteral("taken")), QStringList());
    QCOMPARE(folder.read(QStringLiteral("other.xml")), QByteArray("kept"));
}

void TestAtomicFile::abandonedWriterLeavesNothing() {
    TestFolder folder;
    folder.write(QStringLiteral("f.xml"), "old");
    {
        AtomicFile file(folder.path(QStringLiteral("f.xml")));
        file.write("half of the n");
    }
    QCOMPARE(folder.list(QString()), QStringList{QStringLiteral("f.xml")});
    QCOMPARE(folder.read(QStringLiteral("f.xml")), QByteArray("old"));
}

void TestAtomicFile::streamedBytesCountOnlyAfterCommit() {
    TestFolder folder;
    AtomicFile file(folder.path(QStringLiteral("setup.exe")));
    QCOMPARE(file.device().write("part one, "), 10);
    QCOMPARE(file.device().write("part two"), 8);
    QVERIFY(!folder.exists(QStringLiteral("setup.exe")));
    file.commit();
    QCOMPARE(folder.read(QStringLiteral("setup.exe")), QByteArray("part one, part two"));
}

void TestAtomicFile::privateFileIsTheOwnersOnly() {
    TestFolder folder;
    writePrivateFileAtomically(folder.path(QStringLiteral("DravelRVX.xml")), "<Configuration/>");
    QCOMPARE(QFileInfo(folder.path(QStringLiteral("DravelRVX.xml"))).permissions() &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomicfile.moc"
