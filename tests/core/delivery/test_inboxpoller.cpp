/*
 * Drives InboxPoller through whole scans by calling RVXControllerTimer directly, one scan per
 * call, against a fresh CoreFixture whose clock moves only when a test advances it. Each test
 * drops files built from head, record and tail into the fixture's in folder. It then checks what
 * RecordingOrders saw booked and acknowledged, which log texts appeared, and what is left in the
 * inbox and in program/RVX/BACKUPS/IN. Failures are staged by replacing a folder with a plain
 * file, pointing a setting at a missing folder, holding a file open or making it Immutable, so the
 * same file can be scanned again once the cause is gone.
 */
#include "core/delivery/inboxpoller.h"
#include "core/log/activitylog.h"
#include "core/platform/paths.h"
#include "core/settings/settings.h"

#include "corefixture.h"
#include "immutable.h"
#include "recordingorders.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Every well-formed test file starts with head and ends with tail.
// refusesFilesThatAreNoOrderExchange shows that the double quotes and version 3.0 in the opening
// tag are both required.
const QByteArray head = "<?xml version=\"1.0\"?>\r\n<exchanges version=\"3.0\">\r\n";
const QByteArray tail = "</exchanges>\r\n";

// One complete order_exchange record with CRLF line ends. Only its orderId tells records apart, so
// the same id gives byte-identical records, which identicalRecordsAreBookedOnce relies on.
QByteArray record(int id) {
    return "<order_exchange>\r\n<orderId>" + QByteArray::number(id) + "</orderId>\r\n</order_exchange>\r\n";
}

// The lines a booking receives for record(id): the three record lines without their CRLF, from the
// opening to the closing order_exchange tag, with head and tail left out.
QStringList lines(int id) {
    return {QStringLiteral("<order_exchange>"), QStringLiteral("<orderId>%1</orderId>").arg(id),
            QStringLiteral("</order_exchange>")};
}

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
    void fileWrittenInRoundsIsTakenWhole();
    void unfinishedRecordDoesNotSwallowTheNext();
    void listsXmlEntriesWhateverTheirCase();
    void aFolderNamedXmlGivesAnErrorEveryScan();
    void pumpsEventsBeforeEachFileOnly();
    void turningProcessingOffDuringAScanLetsItFinish();
    void failedRotationKeepsTheLogAndStillScans();
    void logRotatesBetweenRecords_data();
    void logRotatesBetweenRecords();

    // Nothing may be lost or booked twice.
    void backupHoldsExactlyWhatWasRead();
    void backupOfTheSameNameKeepsBothFiles();
    void withoutBackupTheFileStaysUntilOneCanBeMade();
    void withoutBackupsTheFileIsDeletedAfterReading();
    void fileThatCannotBeClaimedStaysUnbooked();
    void fileStillBeingWrittenIsLeftForLater();
    void hungWriterIsNamedOnce();
    void withoutOutboxNothingIsTakenIn();
    void fileOverTheSizeLimitStaysUnread_data();
    void fileOverTheSizeLimitStaysUnread();
    void onlyRegularFilesAreTakenIn_data();
    void onlyRegularFilesAreTakenIn();
    void backupIsNoMoreReadableThanTheFile_data();
    void backupIsNoMoreReadableThanTheFile();
    void lastingCauseIsRepeatedHourly_data();
    void lastingCauseIsRepeatedHourly();

private:
    QString inbox(const QString &name = QString()) const;
    void drop(const QString &name, const QByteArray &content) const;
    QStringList logTexts() const { return f_->logTexts(); }

    // Rebuilt for every test in init, so files, settings, log and clock never carry over from one
    // test to the next.
    std::unique_ptr<CoreFixture> f_;
    // Serves as both the booking and the acknowledgement side of the poller. Its book hook can be
    // replaced per test to shape each booking's answer and what it logs.
    std::unique_ptr<RecordingOrders> orders_;
    std::unique_ptr<InboxPoller> poller_;
};

void TestInboxPoller::init() {
    f_ = std::make_unique<CoreFixture>();
    orders_ = std::make_unique<RecordingOrders>();
    // orders_ is passed twice, once for each role. The poller is built on the fixture's settings,
    // log, operator port, folders and clock.
    poller_ = std::make_unique<InboxPoller>(f_->settings, f_->log, f_->operatorPort, *orders_, *orders_,
                                            f_->folders, f_->clock);
}

void TestInboxPoller::cleanup() {
    // The poller goes first because it was built on the fixture's members.
    poller_.reset();
    f_.reset();
}

// An empty name gives the inbox folder itself, which the expected log texts print in front of a
// file name.
QString TestInboxPoller::inbox(const QString &name) const {
    return name.isEmpty() ? f_->folder.path(QStringLiteral("in"))
                          : f_->folder.path(QStringLiteral("in/") + name);
}

void TestInboxPoller::drop(const QString &name, const QByteArray &content) const {
    f_->folder.write(QStringLiteral("in/") + name, content);
}

void TestInboxPoller::doesNothingWhenProcessingIsOff() {
    // With RVX_Controle off, a tick must leave the file, the records and even an overfull
    // 1000-line log alone, while the timer keeps running at its 10000 ms interval.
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
    // Pointing xRVXInkomend at a folder that does not exist must be as quiet as an empty inbox.
    // notes.txt in the real inbox is ignored either way because it has no xml suffix.
    if (!folderExists)
        f_->settings.setText(Setting::xRVXInkomend, f_->folder.path(QStringLiteral("nowhere")));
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
    // The first part of each acknowledgement comes from the booking's answer. The second part
    // reads 1 for each booked record here, while handsTheBookingsAnswerToTheAcknowledgement shows
    // a refusal giving 2.
    QCOMPARE(orders_->acknowledgements, (QStringList{QStringLiteral("1:1"), QStringLiteral("2:1")}));
    QVERIFY(!QFile::exists(inbox(QStringLiteral("a.xml"))));
    QVERIFY(f_->log.lines().isEmpty());
}

void TestInboxPoller::handsTheBookingsAnswerToTheAcknowledgement() {
    // Refuses the record whose orderId line holds a 2 and answers A for the others, so the middle
    // acknowledgement shows exactly what a refusal passes on.
    orders_->book = [](const QStringList &record) -> Booked {
        if (record.at(1).contains(u'2'))
            return {false, {}}; // refused before it set the order id
        return {true, QStringLiteral("A")};
    };
    drop(QStringLiteral("a.xml"), head + record(1) + record(2) + record(3) + tail);
    poller_->RVXControllerTimer();
    // The order id is emptied before each booking, so the refusal does not carry the previous one.
    QCOMPARE(orders_->acknowledgements,
             (QStringList{QStringLiteral("A:1"), QStringLiteral(":2"), QStringLiteral("A:1")}));
}

void TestInboxPoller::identicalRecordsAreBookedOnce() {
    // record(1) appears twice in one file. The second copy is neither booked nor acknowledged,
    // leaving two bookings and two acknowledgements.
    drop(QStringLiteral("a.xml"), head + record(1) + record(2) + record(1) + tail);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, (QList<QStringList>{lines(1), lines(2)}));
    QCOMPARE(orders_->acknowledgements.size(), 2);
}

void TestInboxPoller::oneLineFileIsCutLikeAnyOther() {
    // No line breaks at all: each record is still cut out at its tags and handed on as a single
    // line holding the whole record.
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
    // FF FE is the UTF-16 little-endian byte order mark. Each character then follows low byte
    // first; the euro sign lies above 0xFF, so its high byte is not zero.
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    drop(QStringLiteral("utf16.xml"), bytes);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 1);
    // Index 1 is the naam line, so one comparison proves that both the Latin-1 and the non-Latin-1
    // characters survived decoding.
    QCOMPARE(orders_->records.first().at(1), QStringLiteral("<naam>Müller €</naam>"));
}

void TestInboxPoller::refusesFilesThatAreNoOrderExchange_data() {
    QTest::addColumn<QByteArray>("content");
    // Single quotes around the version, another version, and no text at all are each refused with
    // one log line.
    QTest::newRow("single quotes") << QByteArray("<exchanges version='3.0'>") + record(1) + tail;
    QTest::newRow("other version") << QByteArray("<exchanges version=\"2.0\">") + record(1) + tail;
    QTest::newRow("empty file") << QByteArray();
}

void TestInboxPoller::refusesFilesThatAreNoOrderExchange() {
    QFETCH(QByteArray, content);
    drop(QStringLiteral("a.xml"), content);
    poller_->RVXControllerTimer();
    // A text that is not closed (the empty file) may still be written: it is taken once left alone.
    f_->clock.advanceMs(InboxFileReader::unfinishedForMs);
    poller_->RVXControllerTimer();
    QVERIFY(orders_->records.isEmpty());
    QCOMPARE(logTexts(), QStringList{QStringLiteral(" - XML: Ongeldig pakket ontvangen - ") + inbox() +
                                     QStringLiteral("/a.xml")});
    QVERIFY(!QFile::exists(inbox(QStringLiteral("a.xml")))); // it left the inbox; the backup holds it
    // The refused content is still backed up byte for byte.
    QCOMPARE(f_->folder.read(QStringLiteral("program/RVX/BACKUPS/IN/a.xml")), content);
}

// A writer that opens, appends and closes its file in rounds: the first round is not taken for the file.
void TestInboxPoller::fileWrittenInRoundsIsTakenWhole() {
    // head + record(1) without tail is a complete record in an unclosed text, and the first scan
    // does not book it.
    drop(QStringLiteral("a.xml"), head + record(1));
    poller_->RVXControllerTimer();
    QVERIFY(orders_->records.isEmpty());
    QFile file(inbox(QStringLiteral("a.xml")));
    QVERIFY(file.open(QIODevice::Append));
    file.write(record(2) + tail);
    file.close();
    // After the append, the clock moves 10000 ms before the next scan. Both records then come out
    // of the one file, with no log line.
    f_->clock.advanceMs(10000);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, (QList<QStringList>{lines(1), lines(2)}));
    QCOMPARE(logTexts(), QStringList());
}

void TestInboxPoller::unfinishedRecordDropsTheRestOfTheFile() {
    // Record 2 lacks its closing tag and only tail follows it. Record 1 alone is booked, and one
    // line names the file.
    drop(QStringLiteral("a.xml"), head + record(1) + "<order_exchange>\r\n<orderId>2</orderId>\r\n" + tail);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 1);
    QCOMPARE(orders_->records.first(), lines(1));
    QCOMPARE(logTexts(), QStringList{QStringLiteral(" - XML: Ongeldig pakket record ontvangen - ") + inbox() +
                                     QStringLiteral("/a.xml")});
}

// Without its end marker a record would run on to the next record's end: that order would be neither
// booked, answered nor logged.
void TestInboxPoller::unfinishedRecordDoesNotSwallowTheNext() {
    drop(QStringLiteral("a.xml"),
         head + record(1) + "<order_exchange>\r\n<orderId>2</orderId>\r\n" + record(3) + tail);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, (QList<QStringList>{lines(1), lines(3)}));
    // Records 1 and 3 are the two acknowledged, numbered 1 and 2 by the booking, so the damaged
    // record gets no acknowledgement.
    QCOMPARE(orders_->acknowledgements, (QStringList{QStringLiteral("1:1"), QStringLiteral("2:1")}));
    QCOMPARE(logTexts(), QStringList{QStringLiteral(" - XML: Ongeldig pakket record ontvangen - ") + inbox() +
                                     QStringLiteral("/a.xml")});
}

void TestInboxPoller::listsXmlEntriesWhateverTheirCase() {
    // The xml suffix matches in any case, and a leading dot does not hide a file. .xml.part and a
    // name merely ending in xml stay untouched. .a.Xml is booked before B.XML.
    drop(QStringLiteral("B.XML"), head + record(2) + tail);
    drop(QStringLiteral(".a.Xml"), head + record(1) + tail);
    drop(QStringLiteral("c.xml.part"), head + record(3) + tail);
    drop(QStringLiteral("dxml"), head + record(4) + tail);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, (QList<QStringList>{lines(1), lines(2)}));
    QCOMPARE(QDir(inbox()).entryList(QDir::Files),
             (QStringList{QStringLiteral("c.xml.part"), QStringLiteral("dxml")}));
}

void TestInboxPoller::aFolderNamedXmlGivesAnErrorEveryScan() {
    // A folder whose name ends in .xml is listed like a file. Each scan logs an error for it and
    // leaves it in place.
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
    // Notes how many bookings existed at each event pump and checks that the poller reports itself
    // busy at every pump.
    f_->operatorPort.onPendingEvents = [&] {
        QVERIFY(poller_->RVXBezig());
        bookedAtPump.append(orders_->records.size());
    };
    poller_->RVXControllerTimer();
    // Before each file is looked at, and again before each file of the group is processed.
    QCOMPARE(bookedAtPump, (QList<qsizetype>{0, 0, 0, 2}));
    QVERIFY(!poller_->RVXBezig());
}

void TestInboxPoller::turningProcessingOffDuringAScanLetsItFinish() {
    drop(QStringLiteral("a.xml"), head + record(1) + tail);
    drop(QStringLiteral("b.xml"), head + record(2) + tail);
    f_->operatorPort.onPendingEvents = [&] {
        // Switching RVX_Controle off from inside the first pump must not stop the scan already
        // running. Both files are booked, and only the next tick sees the flag.
        f_->settings.setFlag(Setting::RVX_Controle, false);
    };
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 2);
    drop(QStringLiteral("c.xml"), head + record(3) + tail);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 2);
}

void TestInboxPoller::failedRotationKeepsTheLogAndStillScans() {
    // With a plain file in place of the logs folder, rotating the 1000-line log fails. The log
    // keeps all its lines plus one error, and the file is still booked.
    QDir(f_->folders.logs()).removeRecursively();
    f_->folder.write(QStringLiteral("program/RVX/LOGS"), "not a folder");
    for (int i = 0; i < 1000; ++i)
        f_->log.append(QStringLiteral(" - x"));
    drop(QStringLiteral("a.xml"), head + record(1) + tail);
    poller_->RVXControllerTimer();
    QCOMPARE(f_->log.lines().size(), 1001);
    QVERIFY2(logTexts().last().startsWith(QStringLiteral(" - ERR: Kan bestand ")),
             qPrintable(logTexts().last()));
    QCOMPARE(orders_->records, QList<QStringList>{lines(1)});
    QVERIFY(poller_->RVXController().isActive());
}

void TestInboxPoller::logRotatesBetweenRecords_data() {
    QTest::addColumn<bool>("logsWritable");
    QTest::newRow("saved to RVX/LOGS") << true;
    QTest::newRow("RVX/LOGS cannot be written") << false;
}

// One file of many orders must not hold every line it logs until the next tick; and once the file has
// left the inbox, a rotation that fails must not cost its remaining orders.
void TestInboxPoller::logRotatesBetweenRecords() {
    QFETCH(bool, logsWritable);
    // With a plain file where RVX/LOGS belongs, every rotation fails, yet all 150 orders must
    // still be booked.
    if (!logsWritable) {
        QDir(f_->folders.logs()).removeRecursively();
        f_->folder.write(QStringLiteral("program/RVX/LOGS"), "not a folder");
    }
    // Ten lines a booking, so that few orders (each costs its synced progress and answer files) fill the log.
    orders_->book = [this](const QStringList &record) -> Booked {
        // Nine detail lines and one order line make ten per booking. 150 orders therefore log 1500
        // lines, which the bound of 1000 checked below allows only if the log rotates between
        // records.
        for (int line = 1; line < 10; ++line)
            f_->log.append(QStringLiteral(" - detail ") + QString::number(line));
        f_->log.append(QStringLiteral(" - order: ") + record.at(1));
        return {true, QString::number(orders_->records.size())};
    };
    QByteArray content = head;
    for (int id = 1; id <= 150; ++id)
        content += record(id);
    drop(QStringLiteral("a.xml"), content + tail);
    poller_->RVXControllerTimer();

    QCOMPARE(orders_->records.size(), 150);
    // The last booking's order line is the newest log line, so no rotation lost it.
    QVERIFY(f_->log.lines().last().endsWith(QStringLiteral("<orderId>150</orderId>")));
    if (!logsWritable) {
        // Handed to the failure handler; what the log keeps besides is that handler's business.
        QVERIFY(!f_->log.lines().filter(QStringLiteral("Kan bestand ")).isEmpty());
        return;
    }
    QVERIFY2(f_->log.lines().size() <= 1000, qPrintable(QString::number(f_->log.lines().size())));
    // The rotations made during the one file leave exactly one saved file in RVX/LOGS.
    QCOMPARE(QDir(f_->folders.logs()).entryList(QDir::Files).size(), 1);
}

void TestInboxPoller::backupHoldsExactlyWhatWasRead() {
    const QByteArray content = head + record(1) + tail;
    drop(QStringLiteral("a.xml"), content);
    poller_->RVXControllerTimer();
    // The backup equals the dropped bytes exactly.
    QCOMPARE(f_->folder.read(QStringLiteral("program/RVX/BACKUPS/IN/a.xml")), content);
}

void TestInboxPoller::backupOfTheSameNameKeepsBothFiles() {
    const QByteArray older = head + record(1) + tail;
    const QByteArray newer = head + record(2) + tail;
    // An older backup already holds the name a.xml. The new copy goes beside it, under a name with
    // a suffix taken from the fixture clock, instead of replacing it.
    f_->folder.write(QStringLiteral("program/RVX/BACKUPS/IN/a.xml"), older);
    drop(QStringLiteral("a.xml"), newer);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, QList<QStringList>{lines(2)});
    QCOMPARE(f_->folder.read(QStringLiteral("program/RVX/BACKUPS/IN/a.xml")), older);
    QCOMPARE(f_->folder.read(QStringLiteral("program/RVX/BACKUPS/IN/a_20261209140531000.xml")), newer);

    // The same content once more needs no third copy.
    drop(QStringLiteral("a.xml"), newer);
    poller_->RVXControllerTimer();
    QCOMPARE(f_->folder.list(QStringLiteral("program/RVX/BACKUPS/IN")).size(), 2);
    QVERIFY(!QFile::exists(inbox(QStringLiteral("a.xml"))));
}

void TestInboxPoller::withoutBackupTheFileStaysUntilOneCanBeMade() {
    // With a plain file where the backup folder belongs, the file must stay in the inbox unread.
    // Two scans book nothing, leave its bytes unchanged and log one error.
    QDir(f_->folders.incomingBackups()).removeRecursively();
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

    // Once the folder can be made again, the very next scan books the waiting file and removes it
    // from the inbox.
    QFile::remove(f_->folders.incomingBackups());
    QVERIFY(f_->folders.createMissing());
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, QList<QStringList>{lines(1)});
    QVERIFY(!QFile::exists(inbox(QStringLiteral("a.xml"))));
}

void TestInboxPoller::withoutBackupsTheFileIsDeletedAfterReading() {
    // With RVXBackup off, the file is deleted after reading, and a second scan finds nothing left
    // to book.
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
        // While stuck lives, two scans book nothing and log one line. The closing brace ends it
        // before the file is scanned again.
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
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 1);
    QVERIFY(QDir(inbox()).isEmpty());
}

void TestInboxPoller::fileStillBeingWrittenIsLeftForLater() {
    drop(QStringLiteral("a.xml"), head + record(1));
    // While writer holds the file open for append, a scan leaves it alone without a log line. Once
    // tail is written and the file closed, the next scan books both records with no clock advance.
    QFile writer(inbox(QStringLiteral("a.xml")));
    QVERIFY(writer.open(QIODevice::Append));
    poller_->RVXControllerTimer();
    QVERIFY(orders_->records.isEmpty());
    QVERIFY(f_->log.lines().isEmpty());
    writer.write(record(2) + tail);
    writer.close();
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, (QList<QStringList>{lines(1), lines(2)}));
}

void TestInboxPoller::hungWriterIsNamedOnce() {
    drop(QStringLiteral("a.xml"), head + record(1));
    QFile writer(inbox(QStringLiteral("a.xml")));
    QVERIFY(writer.open(QIODevice::Append));
    // Twenty ticks, each followed by one poll interval on the clock, keep the writer open
    // throughout. The hung writer must be named in exactly one log line.
    for (int tick = 0; tick < 20; ++tick) {
        poller_->RVXControllerTimer();
        f_->clock.advanceMs(InboxPoller::intervalMs);
    }
    QCOMPARE(logTexts(),
             QStringList{QStringLiteral(" - ERR: Bestand %1 wordt al meer dan een minuut door een ander "
                                        "programma geschreven; het wacht op de schrijver en wordt "
                                        "verwerkt zodra die klaar is")
                             .arg(inbox(QStringLiteral("a.xml")))});
    // Finishing the text and closing the file lets the next scan book record 1.
    writer.write(tail);
    writer.close();
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, QList<QStringList>{lines(1)});
}

void TestInboxPoller::withoutOutboxNothingIsTakenIn() {
    // With the outbox setting pointing at a missing folder, nothing is taken in. Both files stay,
    // and two scans give one error line.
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

    f_->folder.mkdir(QStringLiteral("missing-out"));
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 2); // each file is booked: the same content under two names
    QVERIFY(QDir(inbox()).isEmpty());
}

void TestInboxPoller::lastingCauseIsRepeatedHourly_data() {
    // Each row names a cause that stays in place and a fragment its warning must contain. The
    // branches below set up each cause.
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("warning");
    QTest::newRow("outbox missing") << QStringLiteral("outbox") << QStringLiteral(" - ERR: Uitgaande map ");
    QTest::newRow("backup cannot be made")
        << QStringLiteral("backup") << QStringLiteral("het bestand blijft in");
    QTest::newRow("file cannot be taken in")
        << QStringLiteral("delete") << QStringLiteral("niet in behandeling nemen");
    QTest::newRow("log cannot be saved") << QStringLiteral("rotation") << QStringLiteral("RVX20261209");
    QTest::newRow("file over the size limit")
        << QStringLiteral("size") << QStringLiteral("groter dan de grens");
}

void TestInboxPoller::lastingCauseIsRepeatedHourly() {
    QFETCH(QString, cause);
    QFETCH(QString, warning);
    drop(QStringLiteral("a.xml"), head + record(1) + tail);
    std::unique_ptr<Immutable> stuck;
    if (cause == u"outbox") {
        f_->settings.setText(Setting::xRVXUitgaand, f_->folder.path(QStringLiteral("missing-out")));
    } else if (cause == u"backup") {
        QDir(f_->folders.incomingBackups()).removeRecursively();
        f_->folder.write(QStringLiteral("program/RVX/BACKUPS/IN"), "not a folder");
    } else if (cause == u"delete") {
        f_->settings.setFlag(Setting::RVXBackup, false);
        stuck = std::make_unique<Immutable>(inbox(QStringLiteral("a.xml")));
        if (!stuck->ok())
            QSKIP("chattr +i is not available on this file system");
    } else if (cause == u"size") {
        // A 100-byte limit is smaller than the dropped file: head, one record and tail come to
        // more than 100 bytes.
        f_->settings.setFileOnly({.inboxFileLimit = 100});
    } else {
        // The remaining row is the rotation cause. The logs folder becomes a plain file, and the
        // log is filled to 1000 lines so that a scan rotates it.
        QDir(f_->folders.logs()).removeRecursively();
        f_->folder.write(QStringLiteral("program/RVX/LOGS"), "not a folder");
        for (int i = 0; i < 1000; ++i)
            f_->log.append(QStringLiteral(" - x"));
    }
    const auto warnings = [&] {
        return logTexts().filter(warning).size();
    };

    // One warning on the first scan, none more 59 minutes later, a second once 60 minutes have
    // passed, and no third on the tick right after.
    poller_->RVXControllerTimer();
    QCOMPARE(warnings(), 1);
    f_->clock.advanceMs(59 * 60 * 1000);
    poller_->RVXControllerTimer();
    QCOMPARE(warnings(), 1);
    f_->clock.advanceMs(60 * 1000);
    poller_->RVXControllerTimer();
    QCOMPARE(warnings(), 2);
    poller_->RVXControllerTimer();
    QCOMPARE(warnings(), 2);
    // The file that waits is never booked twice meanwhile.
    QVERIFY(orders_->records.size() <= 1);
}

void TestInboxPoller::fileOverTheSizeLimitStaysUnread_data() {
    QTest::addColumn<qint64>("overLimit");
    QTest::newRow("at the limit") << qint64(0);
    QTest::newRow("one byte over") << qint64(1);
}

void TestInboxPoller::fileOverTheSizeLimitStaysUnread() {
    QFETCH(qint64, overLimit);
    // 100 trailing spaces make a.xml larger than b.xml, so one limit can refuse a.xml and still
    // admit b.xml.
    const QByteArray content = head + record(1) + tail + QByteArray(100, ' '); // larger than b.xml
    // The limit equals the size in the at the limit row and is one byte less in the other, so a
    // file exactly at the limit is read.
    f_->settings.setFileOnly({.inboxFileLimit = content.size() - overLimit});
    drop(QStringLiteral("a.xml"), content);
    drop(QStringLiteral("b.xml"), head + record(2) + tail);

    poller_->RVXControllerTimer();
    if (overLimit == 0) {
        QCOMPARE(orders_->records.size(), 2);
        QVERIFY(logTexts().isEmpty());
        return;
    }
    QCOMPARE(orders_->records, QList<QStringList>{lines(2)}); // the file beside it goes on
    // Sizes this small print as 0.0 MB for both the file and the limit, so only the byte count
    // tells them apart.
    QCOMPARE(
        logTexts(),
        QStringList{QStringLiteral(" - ERR: Bestand %1 is 0.0 MB groot (%2 bytes), groter dan de grens van "
                                   "0.0 MB voor inkomende bestanden; het wordt niet ingelezen en blijft in "
                                   "de inkomende map staan. De grens staat als RVXMaxBestandMB_Text in "
                                   "DravelRVX.xml")
                        .arg(inbox(QStringLiteral("a.xml")))
                        .arg(content.size())});
    QVERIFY(QFileInfo::exists(inbox(QStringLiteral("a.xml"))));
}

void TestInboxPoller::onlyRegularFilesAreTakenIn_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("link to a file elsewhere")
        << QStringLiteral("link") << QStringLiteral("symbolische koppeling");
    QTest::newRow("link to nothing") << QStringLiteral("dangling") << QStringLiteral("symbolische koppeling");
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("FIFO");
    QTest::newRow("device") << QStringLiteral("device") << QStringLiteral("apparaatbestand");
}

void TestInboxPoller::onlyRegularFilesAreTakenIn() {
    QFETCH(QString, kind);
    QFETCH(QString, said);
    // secret.xml lies outside the inbox and is readable by its owner only. s.xml is then made a
    // link to it, a dangling link, a FIFO or a character device.
    const QString secret = f_->folder.write(QStringLiteral("secret.xml"), head + record(7) + tail);
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray entry = QFile::encodeName(inbox(QStringLiteral("s.xml")));
    if (kind == u"link")
        QVERIFY(QFile::link(secret, inbox(QStringLiteral("s.xml"))));
    else if (kind == u"dangling")
        QVERIFY(QFile::link(f_->folder.path(QStringLiteral("nothing.xml")), inbox(QStringLiteral("s.xml"))));
    else if (kind == u"fifo")
        QCOMPARE(::mkfifo(entry.constData(), 0644), 0);
    else if (::mknod(entry.constData(), S_IFCHR | 0644, makedev(1, 3)) != 0)
        QSKIP("no devices can be made here");
    drop(QStringLiteral("t.xml"), head + record(1) + tail);

    poller_->RVXControllerTimer();
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records, QList<QStringList>{lines(1)}); // the regular file beside it goes on
    QCOMPARE(logTexts().size(), 1);
    QVERIFY2(
        logTexts().first().startsWith(QStringLiteral(" - ERR: %1 is ").arg(inbox(QStringLiteral("s.xml")))),
        qPrintable(logTexts().first()));
    QVERIFY2(logTexts().first().contains(said), qPrintable(logTexts().first()));
    // A dangling link does not exist to QFileInfo, so isSymLink is what shows it was left in
    // place.
    QVERIFY(QFileInfo(inbox(QStringLiteral("s.xml"))).exists() ||
            QFileInfo(inbox(QStringLiteral("s.xml"))).isSymLink());
    // Only t.xml was backed up, so nothing was read through s.xml.
    QCOMPARE(f_->folder.list(QStringLiteral("program/RVX/BACKUPS/IN")), QStringList{QStringLiteral("t.xml")});
}

// The order's names, addresses and phone numbers are the bridge's user's alone in its backup, however
// readable the file was in the inbox.
void TestInboxPoller::backupIsNoMoreReadableThanTheFile_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("backupMode");
    // Every row expects 0600, the read-only 0400 row included, so the backup is readable and
    // writable by its owner whatever the inbox mode.
    QTest::newRow("owner only") << 0600 << 0600;
    QTest::newRow("group may read") << 0640 << 0600;
    QTest::newRow("everyone may read") << 0644 << 0600;
    QTest::newRow("everyone may write") << 0666 << 0600;
    QTest::newRow("read only") << 0400 << 0600;
}

void TestInboxPoller::backupIsNoMoreReadableThanTheFile() {
    QFETCH(int, mode);
    QFETCH(int, backupMode);
    drop(QStringLiteral("a.xml"), head + record(1) + tail);
    const QByteArray path = QFile::encodeName(inbox(QStringLiteral("a.xml")));
    // The mode is set after drop, so the file has exactly the row's mode when it is scanned.
    QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
    poller_->RVXControllerTimer();
    QCOMPARE(orders_->records.size(), 1);
    struct stat info {};
    const QByteArray backup = QFile::encodeName(f_->folders.incomingBackups() + QStringLiteral("/a.xml"));
    QCOMPARE(::stat(backup.constData(), &info), 0);
    // Only the permission bits are compared; the file type bits are masked off.
    QCOMPARE(int(info.st_mode & 0777), backupMode);
}

QTEST_GUILESS_MAIN(TestInboxPoller)
#include "test_inboxpoller.moc"
