/*
 * Drives the inbox poller one tick at a time through RVXControllerTimer on a CoreFixture.
 * RecordingOrders takes the bookings and acknowledgements. Each test checks what was booked, what
 * the log says, and what is left in the inbox and backup folders. Files are built from head,
 * record(n) and tail, and lines(n) is what RecordingOrders keeps of record(n). The tests cover
 * when nothing happens, how a file is cut into records, which files are refused, the events pumped
 * during a scan, and that no record is lost or booked twice when the backup, the claim, the writer
 * or the outbox is in the way.
 */
#include "core/inbox/inboxpoller.h"
#include "core/log/activitylog.h"
#include "core/platform/paths.h"
#include "core/settings/settings.h"

#include "corefixture.h"
#include "recordingorders.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

// CRLF line ends; after the poller splits a record, lines(id) holds its lines without them.
const QByteArray head = "<?xml version=\"1.0\"?>\r\n<exchanges version=\"3.0\">\r\n";
const QByteArray tail = "</exchanges>\r\n";

QByteArray record(int id) {
    return "<order_exchange>\r\n<orderId>" + QByteArray::number(id) + "</orderId>\r\n</order_exchange>\r\n";
}

QStringList lines(int id) {
    return {QStringLiteral("<order_exchange>"), QStringLiteral("<orderId>%1</orderId>").arg(id),
            QStringLiteral("</order_exchange>")};
}

// Makes a file undeletable, even for root; undone when the guard ends.
class Immutable {
public:
    explicit Immutable(QString path)
        : path_(std::move(path)) {
        // ok_ stays false when chattr fails or the file system has no such attribute, and the test
        // using it then skips.
        ok_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path_}) == 0;
    }
    // The attribute is cleared again so the test folder can be removed.
    ~Immutable() { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_}); }
    bool ok() const { return ok_; }

private:
    QString path_;
    bool ok_ = false;
};

} // namespace

class TestInboxPoller : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void doesNothingWhenProcessingIsOff();
    void quietWithoutFiles_data();
    void quietWithoutFiles();
    void booksEveryRecordInFileOrder();
    void handsTheBookingsAnswerToTheAcknowledgement();
    void identicalRecordsAreBookedOnce();
    void oneLineFileIsCutLikeAnyOther();
    void decodesUtf16Files();
    void refusesFilesThatAreNoOrderExchange_data();
    void refusesFilesThatAreNoOrderExchange();
    void unfinishedRecordDropsTheRestOfTheFile();
    void listsXmlEntriesWhateverTheirCase();
    void aFolderNamedXmlGivesAnErrorEveryScan();
    void pumpsEventsBeforeEachFileOnly();
    void turningProcessingOffDuringAScanLetsItFinish();
    void failedRotationEndsTheTickBeforeTheScan();

    // Nothing may be lost or booked twice.
    void backupHoldsExactlyWhatWasRead();
    void backupOfTheSameNameKeepsBothFiles();
    void withoutBackupTheFileStaysUntilOneCanBeMade();
    void withoutBackupsTheFileIsDeletedAfterReading();
    void fileThatCannotBeClaimedStaysUnbooked();
    void fileStillBeingWrittenIsLeftForLater();
    void withoutOutboxNothingIsTakenIn();

private:
    QString inbox(const QString &name = QString()) const;
    void drop(const QString &name, const QByteArray &content) const;
    QStringList logTexts() const { return f_->logTexts(); }

    std::unique_ptr<CoreFixture> f_;
    std::unique_ptr<RecordingOrders> orders_;
    std::unique_ptr<InboxPoller> poller_;
};

void TestInboxPoller::init() {
    f_ = std::make_unique<CoreFixture>();
    orders_ = std::make_unique<RecordingOrders>();
    // The poller keeps the fixture's settings, log, operator port, folders and clock, and books
    // through orders_.
    poller_ = std::make_unique<InboxPoller>(f_->settings, f_->log, f_->operatorPort, *orders_, f_->folders,
                                            f_->clock);
}

void TestInboxPoller::cleanup() {
    // The poller goes before the fixture whose members it was built on.
    poller_.reset();
    f_.reset();
}

QString TestInboxPoller::inbox(const QString &name) const {
    return name.isEmpty() ? f_->folder.path(QStringLiteral("in"))
                          : f_->folder.path(QStringLiteral("in/") + name);
}

void TestInboxPoller::drop(const QString &name, const QByteArray &content) const {
    f_->folder.write(QStringLiteral("in/") + name, content);
}

void TestInboxPoller::doesNothingWhenProcessingIsOff() {
    // With RVX_Controle off, a tick reads, books and rotates nothing, yet the timer keeps running
    // at 10000 ms.
    f_->settings.setFlag(Setting::RVX_Controle, false);
    drop(QStringLiteral("a.xml"), head + record(1) + tail);
    for (int i = 0; i < 1000; ++i)
        f_->log.append(QStringLiteral(" - x"));
    poller_->RVXControllerTimer();
    QVERIFY(orders_->records.isEmpty());
    QCOMPARE(f_->log.lines().size(), 1000); // not even rotated
    QVERIFY(QFile::exists(inbox(QStringLiteral("a.xml"))));
    QVERIFY(poller_->RVXController().isActive());
    QCOMPARE(poller_->RVXController().interval(), 10000);
}

void TestInboxPoller::quietWithoutFiles_data() {
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("empty inbox") << true;
    QTest::newRow("missing inbox") << false;
}

void TestInboxPoller::quietWithoutFiles() {
    QFETCH(bool, folderExists);
    // Points the inbox setting at a folder that does not exist; that must not put a line in the
    // log either.
    if (!folderExists)
        f_->settings.setText(Setting::xRVXInkomend, f_->folder.path(QStringLiteral("nowhere")));
    // Only .xml names are taken, so this file is passed over.
    drop(QStringLiteral("notes.txt"), head + record(1) + tail);
    poller_->RVXControllerTimer();
    QVERIFY(f_->log.lines().isEmpty());
    QVERIFY(orders_->records.isEmpty());
    QVERIFY(!poller_->RVXBezig());
    QVERIFY(poller_->RVXController().isActive());
}

void TestInboxPoller::booksEveryRecordInFileOrder() {
    drop(QStringLiteral("a.xml"), head + record(7) + record(8) + tail);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, (QList<QStringList>{lines(7), lines(8)}));
    // Default order ids count the records, 1 and 2, and each accepted booking is acknowledged with
    // code 1.
    QCOMPARE(orders_->acknowledgements, (QStringList{QStringLiteral("1:1"), QStringLiteral("2:1")}));
    // The file leaves the inbox once all its records are booked.
    QVERIFY(!QFile::exists(inbox(QStringLiteral("a.xml"))));
    QVERIFY(f_->log.lines().isEmpty());
}

void TestInboxPoller::handsTheBookingsAnswerToTheAcknowledgement() {
    // Refuses the record whose second line holds a '2', that is record(2), and accepts the others
    // as order "A".
    orders_->book = [](const QStringList &record, QString &orderId) {
        if (record.at(1).contains(u'2'))
            return false; // refused before it set the order id
        orderId = QStringLiteral("A");
        return true;
    };
    drop(QStringLiteral("a.xml"), head + record(1) + record(2) + record(3) + tail);
    poller_->RVXControllerTimer();
    // The order id is emptied before each booking, so the refusal does not carry the previous one.
    QCOMPARE(orders_->acknowledgements,
             (QStringList{QStringLiteral("A:1"), QStringLiteral(":2"), QStringLiteral("A:1")}));
}

void TestInboxPoller::identicalRecordsAreBookedOnce() {
    // The third record repeats the first, so it is neither booked nor acknowledged again.
    drop(QStringLiteral("a.xml"), head + record(1) + record(2) + record(1) + tail);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, (QList<QStringList>{lines(1), lines(2)}));
    QCOMPARE(orders_->acknowledgements.size(), 2);
}

void TestInboxPoller::oneLineFileIsCutLikeAnyOther() {
    // Without line breaks the records are still cut at their tags, each kept as a single line.
    drop(QStringLiteral("a.xml"),
         "<exchanges version=\"3.0\"><order_exchange><orderId>1</orderId></order_exchange><order_exchange>"
         "<orderId>2</orderId></order_exchange></exchanges>");
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records,
             (QList<QStringList>{{QStringLiteral("<order_exchange><orderId>1</orderId></order_exchange>")},
                                 {QStringLiteral("<order_exchange><orderId>2</orderId></order_exchange>")}}));
}

void TestInboxPoller::decodesUtf16Files() {
    const QString text =
        QStringLiteral("<exchanges version=\"3.0\">\n<order_exchange>\n<naam>Müller €</naam>\n"
                       "</order_exchange>\n</exchanges>");
    // UTF-16 little-endian with its byte order mark, low byte first, so ü and € must come through
    // the decoding.
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    drop(QStringLiteral("utf16.xml"), bytes);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 1);
    QCOMPARE(orders_->records.first().at(1), QStringLiteral("<naam>Müller €</naam>"));
}

void TestInboxPoller::refusesFilesThatAreNoOrderExchange_data() {
    QTest::addColumn<QByteArray>("content");
    // A version in single quotes, version 2.0 and an empty file are each refused as a whole.
    QTest::newRow("single quotes") << QByteArray("<exchanges version='3.0'>") + record(1) + tail;
    QTest::newRow("other version") << QByteArray("<exchanges version=\"2.0\">") + record(1) + tail;
    QTest::newRow("empty file") << QByteArray();
}

void TestInboxPoller::refusesFilesThatAreNoOrderExchange() {
    QFETCH(QByteArray, content);
    drop(QStringLiteral("a.xml"), content);
    poller_->RVXControllerTimer();
    QVERIFY(orders_->records.isEmpty());
    QCOMPARE(logTexts(), QStringList{QStringLiteral(" - XML: Ongeldig pakket ontvangen - ") + inbox() +
                                     QStringLiteral("/a.xml")});
    QVERIFY(!QFile::exists(inbox(QStringLiteral("a.xml")))); // it left the inbox; the backup holds it
    QCOMPARE(f_->folder.read(QStringLiteral("program/RVX/BACKUPS/IN/a.xml")), content);
}

void TestInboxPoller::unfinishedRecordDropsTheRestOfTheFile() {
    // The second record never closes: the first is booked, the rest of the file is dropped, and
    // one line is logged.
    drop(QStringLiteral("a.xml"), head + record(1) + "<order_exchange>\r\n<orderId>2</orderId>\r\n" + tail);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 1);
    QCOMPARE(orders_->records.first(), lines(1));
    QCOMPARE(logTexts(), QStringList{QStringLiteral(" - XML: Ongeldig pakket record ontvangen - ") + inbox() +
                                     QStringLiteral("/a.xml")});
}

void TestInboxPoller::listsXmlEntriesWhateverTheirCase() {
    // .xml is matched in any case, including a name starting with a dot. c.xml.part and dxml are
    // not taken and stay behind.
    drop(QStringLiteral("B.XML"), head + record(2) + tail);
    drop(QStringLiteral(".a.Xml"), head + record(1) + tail);
    drop(QStringLiteral("c.xml.part"), head + record(3) + tail);
    drop(QStringLiteral("dxml"), head + record(4) + tail);
    poller_->RVXControllerTimer();
    // Booked in name order, so ".a.Xml" comes before "B.XML".
    QCOMPARE(orders_->records, (QList<QStringList>{lines(1), lines(2)}));
    QCOMPARE(QDir(inbox()).entryList(QDir::Files),
             (QStringList{QStringLiteral("c.xml.part"), QStringLiteral("dxml")}));
}

void TestInboxPoller::aFolderNamedXmlGivesAnErrorEveryScan() {
    // A folder cannot be read, is logged on every tick, and is left in place.
    f_->folder.mkdir(QStringLiteral("in/map.xml"));
    poller_->RVXControllerTimer();
    poller_->RVXControllerTimer();
    QCOMPARE(f_->log.lines().size(), 2);
    QVERIFY2(logTexts().at(0).startsWith(QStringLiteral(" - ERR: Kan bestand ")),
             qPrintable(logTexts().at(0)));
    QVERIFY(QFileInfo(inbox(QStringLiteral("map.xml"))).isDir());
}

void TestInboxPoller::pumpsEventsBeforeEachFileOnly() {
    drop(QStringLiteral("a.xml"), head + record(1) + record(2) + tail);
    drop(QStringLiteral("b.xml"), head + record(3) + tail);
    QList<qsizetype> bookedAtPump;
    // Called before each file: with 0 records booked before a.xml and 2 before b.xml, and not
    // after the last file.
    f_->operatorPort.onPendingEvents = [&] {
        QVERIFY(poller_->RVXBezig());
        bookedAtPump.append(orders_->records.size());
    };
    poller_->RVXControllerTimer();
    QCOMPARE(bookedAtPump, (QList<qsizetype>{0, 2}));
    QVERIFY(!poller_->RVXBezig());
}

void TestInboxPoller::turningProcessingOffDuringAScanLetsItFinish() {
    drop(QStringLiteral("a.xml"), head + record(1) + tail);
    drop(QStringLiteral("b.xml"), head + record(2) + tail);
    // Turning processing off mid-scan lets the scan take b.xml too. The next tick sees the flag
    // and books nothing.
    f_->operatorPort.onPendingEvents = [&] {
        f_->settings.setFlag(Setting::RVX_Controle, false);
    };
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 2);
    drop(QStringLiteral("c.xml"), head + record(3) + tail);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 2);
}

void TestInboxPoller::failedRotationEndsTheTickBeforeTheScan() {
    // With a plain file where LOGS should be and 1000 lines, the rotation at the start of the tick
    // fails.
    QDir(f_->folders.logs()).removeRecursively();
    f_->folder.write(QStringLiteral("program/RVX/LOGS"), "not a folder");
    for (int i = 0; i < 1000; ++i)
        f_->log.append(QStringLiteral(" - x"));
    drop(QStringLiteral("a.xml"), head + record(1) + tail);
    poller_->RVXControllerTimer();
    // The failure handler replaced every line with its message, and the tick stopped before the
    // inbox was scanned.
    QCOMPARE(f_->log.lines().size(), 1); // the failure's message alone
    QVERIFY(f_->log.lines().first().startsWith(QStringLiteral("Kan bestand ")));
    QVERIFY(orders_->records.isEmpty());
    QVERIFY(poller_->RVXController().isActive());
}

void TestInboxPoller::backupHoldsExactlyWhatWasRead() {
    const QByteArray content = head + record(1) + tail;
    drop(QStringLiteral("a.xml"), content);
    poller_->RVXControllerTimer();
    QCOMPARE(f_->folder.read(QStringLiteral("program/RVX/BACKUPS/IN/a.xml")), content);
}

void TestInboxPoller::backupOfTheSameNameKeepsBothFiles() {
    const QByteArray older = head + record(1) + tail;
    const QByteArray newer = head + record(2) + tail;
    // An older backup with other content already holds the name a.xml.
    f_->folder.write(QStringLiteral("program/RVX/BACKUPS/IN/a.xml"), older);
    drop(QStringLiteral("a.xml"), newer);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, QList<QStringList>{lines(2)});
    QCOMPARE(f_->folder.read(QStringLiteral("program/RVX/BACKUPS/IN/a.xml")), older);
    // The second backup gets "_" and the clock's time to the millisecond before its extension.
    QCOMPARE(f_->folder.read(QStringLiteral("program/RVX/BACKUPS/IN/a_20261209140531000.xml")), newer);

    // The same content once more needs no third copy.
    drop(QStringLiteral("a.xml"), newer);
    // This time the content matches an existing backup, so no third copy is made, and the file
    // still leaves the inbox.
    poller_->RVXControllerTimer();
    QCOMPARE(f_->folder.list(QStringLiteral("program/RVX/BACKUPS/IN")).size(), 2);
    QVERIFY(!QFile::exists(inbox(QStringLiteral("a.xml"))));
}

void TestInboxPoller::withoutBackupTheFileStaysUntilOneCanBeMade() {
    QDir(f_->folders.incomingBackups()).removeRecursively();
    // With a plain file where the backup folder should be, no backup can be made, and the file
    // must stay unbooked.
    f_->folder.write(QStringLiteral("program/RVX/BACKUPS/IN"), "not a folder");
    const QByteArray content = head + record(1) + tail;
    drop(QStringLiteral("a.xml"), content);
    poller_->RVXControllerTimer();
    poller_->RVXControllerTimer();
    QVERIFY(orders_->records.isEmpty());
    QCOMPARE(f_->folder.read(QStringLiteral("in/a.xml")), content);
    QCOMPARE(f_->log.lines().size(), 1); // said once, not every ten seconds
    QVERIFY2(logTexts().first().startsWith(QStringLiteral(" - ERR: Kan bestand ")),
             qPrintable(logTexts().first()));

    // Once the folder exists again, the next tick backs up the file, books it and takes it out of
    // the inbox.
    QFile::remove(f_->folders.incomingBackups());
    QVERIFY(f_->folders.createMissing());
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, QList<QStringList>{lines(1)});
    QVERIFY(!QFile::exists(inbox(QStringLiteral("a.xml"))));
}

void TestInboxPoller::withoutBackupsTheFileIsDeletedAfterReading() {
    // With RVXBackup off, the file is deleted after reading, so the second tick finds nothing and
    // it is booked once.
    f_->settings.setFlag(Setting::RVXBackup, false);
    drop(QStringLiteral("a.xml"), head + record(1) + tail);
    poller_->RVXControllerTimer();
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 1);
    QVERIFY(!QFile::exists(inbox(QStringLiteral("a.xml"))));
    QVERIFY(f_->folder.list(QStringLiteral("program/RVX/BACKUPS/IN")).isEmpty());
}

void TestInboxPoller::fileThatCannotBeClaimedStaysUnbooked() {
    f_->settings.setFlag(Setting::RVXBackup, false);
    drop(QStringLiteral("a.xml"), head + record(1) + tail);
    {
        // An immutable file cannot be claimed: two ticks book nothing and log one line.
        const Immutable stuck(inbox(QStringLiteral("a.xml")));
        if (!stuck.ok())
            QSKIP("chattr +i is not available on this file system");
        poller_->RVXControllerTimer();
        poller_->RVXControllerTimer();
        QVERIFY(orders_->records.isEmpty());
        QCOMPARE(f_->log.lines().size(), 1);
        QVERIFY2(logTexts().first().contains(QStringLiteral("niet in behandeling nemen")),
                 qPrintable(logTexts().first()));
    }
    // Once it can be taken, it is booked once.
    poller_->RVXControllerTimer();
    // Two ticks after the attribute is cleared, the record has been booked once and the inbox is
    // empty.
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 1);
    QVERIFY(QDir(inbox()).isEmpty());
}

void TestInboxPoller::fileStillBeingWrittenIsLeftForLater() {
    // No tail yet and held open for appending, so the tick passes over the file and logs nothing.
    drop(QStringLiteral("a.xml"), head + record(1));
    QFile writer(inbox(QStringLiteral("a.xml")));
    QVERIFY(writer.open(QIODevice::Append));
    poller_->RVXControllerTimer();
    QVERIFY(orders_->records.isEmpty());
    QVERIFY(f_->log.lines().isEmpty());
    writer.write(record(2) + tail);
    writer.close();
    // Closed with its tail, the whole file is read and both records are booked.
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, (QList<QStringList>{lines(1), lines(2)}));
}

void TestInboxPoller::withoutOutboxNothingIsTakenIn() {
    // With the outbox pointing at a missing folder, two ticks take in neither file and log one
    // error.
    f_->settings.setText(Setting::xRVXUitgaand, f_->folder.path(QStringLiteral("missing-out")));
    const QByteArray content = head + record(1) + tail;
    drop(QStringLiteral("a.xml"), content);
    drop(QStringLiteral("b.xml"), content);
    poller_->RVXControllerTimer();
    poller_->RVXControllerTimer();
    QVERIFY(orders_->records.isEmpty());
    QCOMPARE(f_->folder.read(QStringLiteral("in/a.xml")), content);
    QCOMPARE(f_->log.lines().size(), 1);
    QVERIFY2(logTexts().first().startsWith(QStringLiteral(" - ERR: Uitgaande map ")),
             qPrintable(logTexts().first()));

    // Once the outbox exists, the next tick takes in both files.
    f_->folder.mkdir(QStringLiteral("missing-out"));
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 2); // each file is booked: the same content under two names
    QVERIFY(QDir(inbox()).isEmpty());
}

QTEST_GUILESS_MAIN(TestInboxPoller)
#include "test_inboxpoller.moc"
