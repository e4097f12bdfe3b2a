/*
 * Checks that InboxFileReader hands out a file's whole content only once no writer can still be at
 * it. In the default lease mode, an open writer alone makes it refuse. With Leases::Never it
 * instead waits until the file's size and time stamp stand still for two seconds, measured on a
 * FakeClock the test advances by hand. Reads go inside beginScan/endScan pairs, and a file not
 * read during a scan is forgotten. Failures to open come out as RvxError.
 */
#include "core/platform/inboxfilereader.h"
#include "core/platform/rvxerror.h"

#include "fakeclock.h"
#include "testfolder.h"

#include <QFile>
#include <QTest>

// The reader must never hand out a file that another process is still writing: on Linux nothing stops
// a reader, and a half-written order would be consumed and lost.
class TestInboxFileReader : public QObject {
    Q_OBJECT

private slots:
    void readsAWholeFile();
    void leavesAFileThatIsOpenForWriting();
    void withoutLeasesAFileMustStandStillForTwoSeconds();
    void aFolderCannotBeOpened();
    void aMissingFileCannotBeOpened();
};

// A 200000-byte file checks that both the content and the reported size cover the whole file, not
// just a first piece of it.
void TestInboxFileReader::readsAWholeFile() {
    TestFolder folder;
    const QByteArray content(200000, 'x');
    const QString path = folder.write(QStringLiteral("a.xml"), content);
    FakeClock clock;
    InboxFileReader reader(clock);
    const auto result = reader.read(path);
    QCOMPARE(result.status, InboxFileReader::Status::Read);
    QCOMPARE(result.content, content);
    QCOMPARE(result.size, content.size());
}

// The writer's Append handle stays open only inside the block. Leaving the block closes it, and
// only then may the same reader return the file.
void TestInboxFileReader::leavesAFileThatIsOpenForWriting() {
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("a.xml"), "<exchanges");
    FakeClock clock;
    InboxFileReader reader(clock);
    {
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::Append));
        // The reader was built without a lease mode, so the open writer alone makes it refuse, and
        // it hands out no partial content.
        const auto result = reader.read(path);
        QCOMPARE(result.status, InboxFileReader::Status::StillBeingWritten);
        QVERIFY(result.content.isEmpty());
        // This is written after the refused read, so the later read must show what the writer
        // added while it held the file.
        writer.write(" version=\"3.0\">");
    }
    const auto result = reader.read(path);
    QCOMPARE(result.status, InboxFileReader::Status::Read);
    QCOMPARE(result.content, QByteArray("<exchanges version=\"3.0\">"));
}

// Network shares offer no leases: the size and time stamp must not change for two seconds.
void TestInboxFileReader::withoutLeasesAFileMustStandStillForTwoSeconds() {
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("a.xml"), "part one");
    FakeClock clock;
    InboxFileReader reader(clock, InboxFileReader::Leases::Never);
    const auto still = InboxFileReader::Status::StillBeingWritten;

    // The standstill is measured between scans, so every read here sits inside a beginScan/endScan
    // pair.
    reader.beginScan();
    QCOMPARE(reader.read(path).status, still); // first seen
    reader.endScan();
    // At 1999 ms the file is one millisecond short of the two seconds, so it is still held back.
    clock.advanceMs(1999);
    reader.beginScan();
    QCOMPARE(reader.read(path).status, still);
    reader.endScan();

    // The file grows after 5000 ms more have passed. The time that has gone by does not count,
    // because a changed size starts the wait again.
    folder.write(QStringLiteral("a.xml"), "part one, part two");
    clock.advanceMs(5000);
    reader.beginScan();
    QCOMPARE(reader.read(path).status, still); // it grew: the wait starts again
    reader.endScan();

    // Exactly 2000 ms after the change the file is handed out, so the bound of two seconds is
    // inclusive.
    clock.advanceMs(2000);
    reader.beginScan();
    const auto result = reader.read(path);
    reader.endScan();
    QCOMPARE(result.status, InboxFileReader::Status::Read);
    QCOMPARE(result.content, QByteArray("part one, part two"));

    // A file missing from a scan is forgotten: when it comes back, the wait starts again.
    reader.beginScan();
    // Even right after a Read, the next scan treats the file as newly seen and holds it back.
    QCOMPARE(reader.read(path).status, still);
    reader.endScan();
    // This scan reads nothing, so the file drops out of what the reader remembers.
    reader.beginScan();
    reader.endScan();
    // Although 10000 ms pass, the file counts as first seen again, so it is still held back.
    clock.advanceMs(10000);
    reader.beginScan();
    QCOMPARE(reader.read(path).status, still);
    reader.endScan();
}

// A folder path ending in .xml must still raise RvxError.
void TestInboxFileReader::aFolderCannotBeOpened() {
    TestFolder folder;
    FakeClock clock;
    InboxFileReader reader(clock);
    QVERIFY_THROWS_EXCEPTION(RvxError, reader.read(folder.mkdir(QStringLiteral("map.xml"))));
}

void TestInboxFileReader::aMissingFileCannotBeOpened() {
    TestFolder folder;
    FakeClock clock;
    InboxFileReader reader(clock);
    // read must throw; reaching QFAIL means it returned normally.
    try {
        reader.read(folder.path(QStringLiteral("weg.xml")));
        QFAIL("no error");
    } catch (const RvxError &e) {
        // The message must start with the fixed Dutch prefix and name the missing file.
        QVERIFY2(e.message().startsWith(QStringLiteral("Kan bestand ")), qPrintable(e.message()));
        QVERIFY(e.message().contains(QStringLiteral("weg.xml")));
    }
}

QTEST_GUILESS_MAIN(TestInboxFileReader)
#include "test_inboxfilereader.moc"
