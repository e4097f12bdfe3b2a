#include "core/inbox/inboxfilereader.h"
#include "core/platform/rvxerror.h"

#include "fakeclock.h"
#include "testfolder.h"

#include <QFile>

#include <QTest>
#include <memory>

// The reader must never hand out a file that another process is still writing: on Linux nothing stops
// a reader, and a half-written order would be consumed and lost.
class TestInboxFileReader : public QObject {
    Q_OBJECT

private slots:
    void readsAWholeFile();
    void leavesAFileThatIsOpenForWriting();
    void withoutLeasesAFileMustStandStillForTwoSeconds();
    void aWriterHeldOverAMinuteIsNamedOnce_data();
    void aWriterHeldOverAMinuteIsNamedOnce();
    void aFolderCannotBeOpened();
    void aMissingFileCannotBeOpened();
    void anUnfinishedTextWaitsForItsWriter_data();
    void anUnfinishedTextWaitsForItsWriter();
    void whatWasOpenedIsWhatIsRead_data();
    void whatWasOpenedIsWhatIsRead();
};

void TestInboxFileReader::readsAWholeFile() {
    TestFolder folder;
    const QByteArray content = "<exchanges>" + QByteArray(200000, 'x') + "</exchanges>";
    const QString path = folder.write(QStringLiteral("a.xml"), content);
    FakeClock clock;
    InboxFileReader reader(clock);
    const auto result = reader.read(path);
    QCOMPARE(result.status, InboxFileReader::Status::Read);
    QCOMPARE(result.content, content);
    QCOMPARE(result.size, content.size());
}

void TestInboxFileReader::leavesAFileThatIsOpenForWriting() {
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("a.xml"), "<exchanges");
    FakeClock clock;
    InboxFileReader reader(clock);
    {
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::Append));
        const auto result = reader.read(path);
        QCOMPARE(result.status, InboxFileReader::Status::StillBeingWritten);
        QVERIFY(result.content.isEmpty());
        writer.write(" version=\"3.0\"></exchanges>");
    }
    const auto result = reader.read(path);
    QCOMPARE(result.status, InboxFileReader::Status::Read);
    QCOMPARE(result.content, QByteArray("<exchanges version=\"3.0\"></exchanges>"));
}

// Network shares offer no leases: the size and time stamp must not change for two seconds.
void TestInboxFileReader::withoutLeasesAFileMustStandStillForTwoSeconds() {
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("a.xml"), "<a>part one</a>");
    FakeClock clock;
    InboxFileReader reader(clock, InboxFileReader::Leases::Never);
    const auto still = InboxFileReader::Status::StillBeingWritten;

    reader.beginScan();
    QCOMPARE(reader.read(path).status, still); // first seen
    reader.endScan();
    clock.advanceMs(1999);
    reader.beginScan();
    QCOMPARE(reader.read(path).status, still);
    reader.endScan();

    folder.write(QStringLiteral("a.xml"), "<a>part one, part two</a>");
    clock.advanceMs(5000);
    reader.beginScan();
    QCOMPARE(reader.read(path).status, still); // it grew: the wait starts again
    reader.endScan();

    clock.advanceMs(2000);
    reader.beginScan();
    const auto result = reader.read(path);
    reader.endScan();
    QCOMPARE(result.status, InboxFileReader::Status::Read);
    QCOMPARE(result.content, QByteArray("<a>part one, part two</a>"));

    // A file missing from a scan is forgotten: when it comes back, the wait starts again.
    reader.beginScan();
    QCOMPARE(reader.read(path).status, still);
    reader.endScan();
    reader.beginScan();
    reader.endScan();
    clock.advanceMs(10000);
    reader.beginScan();
    QCOMPARE(reader.read(path).status, still);
    reader.endScan();
}

void TestInboxFileReader::aWriterHeldOverAMinuteIsNamedOnce_data() {
    QTest::addColumn<bool>("leases");
    QTest::newRow("held open for writing") << true;
    QTest::newRow("still growing, without leases") << false;
}

void TestInboxFileReader::aWriterHeldOverAMinuteIsNamedOnce() {
    QFETCH(bool, leases);
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("a.xml"), "<exchanges>");
    FakeClock clock;
    InboxFileReader reader(clock, leases ? InboxFileReader::Leases::UseWhereSupported
                                         : InboxFileReader::Leases::Never);
    auto writer = std::make_unique<QFile>(path);
    QVERIFY(writer->open(QIODevice::Append));
    // Reads the file as a scan does, after the writer has added a little more.
    const auto scanAfter = [&](qint64 ms) {
        clock.advanceMs(ms);
        writer->write("x");
        writer->flush();
        reader.beginScan();
        const auto result = reader.read(path);
        reader.endScan();
        return result;
    };
    QVERIFY(!scanAfter(0).writerHangs);
    QVERIFY(!scanAfter(InboxFileReader::writerHangsAfterMs).writerHangs); // a minute is not over a minute
    const auto late = scanAfter(1);
    QCOMPARE(late.status, InboxFileReader::Status::StillBeingWritten);
    QVERIFY(late.writerHangs);
    QVERIFY(!scanAfter(10000).writerHangs); // said once while it lasts
    QVERIFY(!scanAfter(InboxFileReader::writerHangsAfterMs * 10).writerHangs);

    // Once read, a new wait for the same name counts from the start.
    writer->write("</exchanges>");
    writer.reset();
    reader.beginScan();
    reader.read(path); // the last round is seen
    reader.endScan();
    clock.advanceMs(10000);
    reader.beginScan();
    QCOMPARE(reader.read(path).status, InboxFileReader::Status::Read);
    reader.endScan();
    writer = std::make_unique<QFile>(path);
    QVERIFY(writer->open(QIODevice::Append));
    QVERIFY(!scanAfter(0).writerHangs);
    QVERIFY(!scanAfter(30000).writerHangs);
    QVERIFY(scanAfter(InboxFileReader::writerHangsAfterMs).writerHangs);
}

void TestInboxFileReader::aFolderCannotBeOpened() {
    TestFolder folder;
    FakeClock clock;
    InboxFileReader reader(clock);
    try {
        reader.read(folder.mkdir(QStringLiteral("map.xml")));
        QFAIL("no error");
    } catch (const RvxError &e) {
        QVERIFY2(e.message().endsWith(QStringLiteral("map.xml niet openen: is een map")),
                 qPrintable(e.message()));
    }
}

void TestInboxFileReader::aMissingFileCannotBeOpened() {
    TestFolder folder;
    FakeClock clock;
    InboxFileReader reader(clock);
    try {
        reader.read(folder.path(QStringLiteral("weg.xml")));
        QFAIL("no error");
    } catch (const RvxError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Kan bestand ")), qPrintable(e.message()));
        QVERIFY2(e.message().endsWith(QStringLiteral("weg.xml niet openen: bestand of map bestaat niet")),
                 qPrintable(e.message()));
    }
}

void TestInboxFileReader::anUnfinishedTextWaitsForItsWriter_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("finished");
    const QByteArray head =
        "<?xml version=\"1.0\"?>\r\n<!-- RVX -->\r\n<exchanges version=\"3.0\">\r\n<order_exchange>";
    QTest::newRow("closed") << head + "</order_exchange>\r\n</exchanges>\r\n" << true;
    QTest::newRow("closed, blanks after it") << head + "</order_exchange></exchanges>  \r\n\r\n" << true;
    QTest::newRow("first round of a writer") << head << false;
    QTest::newRow("cut inside the closing tag") << head + "</order_exchange>\r\n</exchan" << false;
    QTest::newRow("another element closed last") << head + "</order_exchange>\r\n" << false;
    QTest::newRow("not XML") << QByteArray("hello") << false;
    QTest::newRow("root closed by its start tag") << QByteArray("<?xml?>\r\n<order_exchange/>\r\n") << true;
    QByteArray utf16("\xff\xfe");
    for (const char c : QByteArray("<exchanges version=\"3.0\"></exchanges>")) {
        utf16 += c;
        utf16 += '\0';
    }
    QTest::newRow("UTF-16, closed") << utf16 << true;
    QTest::newRow("UTF-16, unfinished") << utf16.chopped(4) << false;
}

// A writer that opens, appends and closes in rounds must not have its file taken after the first round:
// a text that does not end with its root element's closing tag waits until it has stood still a minute,
// and is then taken as it is.
void TestInboxFileReader::anUnfinishedTextWaitsForItsWriter() {
    QFETCH(QByteArray, content);
    QFETCH(bool, finished);
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("a.xml"), content);
    FakeClock clock;
    InboxFileReader reader(clock);
    QCOMPARE(reader.read(path).status,
             finished ? InboxFileReader::Status::Read : InboxFileReader::Status::StillBeingWritten);
    if (finished)
        return;
    clock.advanceMs(InboxFileReader::unfinishedForMs - 1000);
    QCOMPARE(reader.read(path).status, InboxFileReader::Status::StillBeingWritten);
    clock.advanceMs(1000);
    const auto result = reader.read(path);
    QCOMPARE(result.status, InboxFileReader::Status::Read);
    QCOMPARE(result.content, content);
}

void TestInboxFileReader::whatWasOpenedIsWhatIsRead_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("read");
    QTest::newRow("name given to another file") << QStringLiteral("swap") << true;
    QTest::newRow("name removed") << QStringLiteral("remove") << true;
    QTest::newRow("grown past the limit") << QStringLiteral("grow") << false;
}

// The writer of the inbox can swap a name between the look and the read, or keep writing: what is read is
// the file that was checked, and never more than the limit.
void TestInboxFileReader::whatWasOpenedIsWhatIsRead() {
    QFETCH(QString, change);
    QFETCH(bool, read);
    TestFolder folder;
    const QByteArray content = "<exchanges version=\"3.0\"/>";
    const QString path = folder.write(QStringLiteral("a.xml"), content);
    const CheckedInboxFile file(path, content.size());
    QCOMPARE(file.verdict(), CheckedInboxFile::Verdict::Readable);
    if (change == u"swap") {
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(folder.write(QStringLiteral("secret"), "private"), path));
    } else if (change == u"remove") {
        QVERIFY(QFile::remove(path));
    } else {
        QFile grow(path);
        QVERIFY(grow.open(QIODevice::Append));
        QCOMPARE(grow.write("more"), 4);
    }
    try {
        QCOMPARE(file.readAll(), content);
        QVERIFY(read);
    } catch (const RvxError &e) {
        QVERIFY2(!read, qPrintable(e.message()));
        QVERIFY2(e.message().contains(u"voorbij de grens"), qPrintable(e.message()));
    }
    // One byte over the limit is not read at all.
    const CheckedInboxFile larger(folder.write(QStringLiteral("b.xml"), content + ' '), content.size());
    QCOMPARE(larger.verdict(), CheckedInboxFile::Verdict::TooLarge);
    QVERIFY_THROWS_EXCEPTION(RvxError, larger.readAll());
}

QTEST_GUILESS_MAIN(TestInboxFileReader)
#include "test_inboxfilereader.moc"
