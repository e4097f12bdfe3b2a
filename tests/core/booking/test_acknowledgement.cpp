/*
 * Tests how an answer file for an order is written: its name, its bytes in the single-byte code
 * page, the copy under RVX/BACKUPS/UIT, and which failures leave nothing behind. init builds a
 * fresh program folder, outbox and clock before each test, and answerAsTheBridgeDoes drives the
 * write with them, while Acknowledgement is used directly for its list of names and its bytes.
 * Each case reads the outbox and the backup folder back to check what was written.
 */
#include "answering.h"
#include "core/booking/acknowledgement.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"
#include "fakeclock.h"
#include "testfolder.h"

#include <QDir>
#include <QTest>

#include <algorithm>
#include <utility>

using namespace booking;
using namespace Qt::StringLiterals;

namespace {

// The bytes one answer file must hold, with CRLF line ends; orderId and stamp are spliced in as
// raw bytes, so a caller passes them already in the file's code page.
QByteArray expectedFile(const QByteArray &orderId, const QByteArray &code, const QByteArray &stamp) {
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\r\n"
           "<exchanges version=\"3.0\">\r\n"
           "<order_exchange>\r\n"
           "<actor>VORTA</actor>\r\n"
           "<orderId>" +
           orderId +
           "</orderId>\r\n"
           "<taskevents>\r\n"
           "<taskevent>\r\n"
           "<taskevent_DateTime>" +
           stamp +
           "</taskevent_DateTime>\r\n"
           "<TaskEventKindCode>" +
           code +
           "</TaskEventKindCode>\r\n"
           "</taskevent>\r\n"
           "</taskevents>\r\n"
           "</order_exchange>\r\n"
           "</exchanges>\r\n";
}

// A clock that moves on by one step at every reading.
class SteppingClock final : public Clock {
public:
    // Readings are handed out in order; once the list is used up, the last reading is repeated.
    explicit SteppingClock(QList<QDateTime> readings)
        : readings_(std::move(readings)) {}
    // std::min clamps the index to the last element, so reading more often than there are readings
    // never goes out of range; an empty list still would.
    QDateTime now() const override { return readings_.at(std::min(next_++, readings_.size() - 1)); }

private:
    QList<QDateTime> readings_;
    // Mutable because now() is const and must still move on at every call.
    mutable qsizetype next_ = 0;
};

} // namespace

class TestAcknowledgement : public QObject {
    Q_OBJECT

private slots:
    void init();
    void writesTheFileAndItsBackup_data();
    void writesTheFileAndItsBackup();
    void noBackupWhenSwitchedOff();
    void takenNameGoesToTheNextSecond();
    void missingOutboxFailsWithoutBackup();
    void missingBackupFolderFails();
    void identifierUnfitForAFileNameIsRefused_data();
    void identifierUnfitForAFileNameIsRefused();
    void outboxEndingInASeparator();
    void namesCoverEverySecondOfTheMonth();
    void oneInstantAcrossMidnight();

private:
    std::unique_ptr<TestFolder> folder_;
    std::unique_ptr<ProgramFolders> program_;
    Settings settings_;
    FakeClock clock_;
};

// Runs before every test function, so each starts with empty folders, backups switched on and the
// clock at 2026-12-09 14:05:07.
void TestAcknowledgement::init() {
    folder_ = std::make_unique<TestFolder>();
    program_ = std::make_unique<ProgramFolders>(folder_->mkdir(u"program"_s));
    // The backup folder program/RVX/BACKUPS/UIT only exists after createMissing;
    // missingBackupFolderFails relies on a ProgramFolders that skipped it.
    QVERIFY(program_->createMissing());
    settings_.setText(Setting::xRVXUitgaand, folder_->mkdir(u"outbox"_s));
    settings_.setFlag(Setting::RVXBackup, true);
    clock_.set(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7)));
}

void TestAcknowledgement::writesTheFileAndItsBackup_data() {
    QTest::addColumn<QString>("orderId");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // The name ends in second, month, second without leading zeros: at 14:05:07 in December that
    // is 7, 12, 7, giving 7127.
    QTest::newRow("accepted") << u"123456"_s << u"1"_s << QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7))
                              << u"Vorta_1_123456_7127.xml"_s
                              << expectedFile("123456", "1", "2026-12-09T14:05:07");
    QTest::newRow("refused without identifier")
        << QString() << u"2"_s << QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7)) << u"Vorta_2__7127.xml"_s
        << expectedFile("", "2", "2026-12-09T14:05:07");
    // At 09:03:02 in March the name part is 2, 3, 2, or 232, while the stamp inside keeps 09:03:02
    // with its zeros.
    QTest::newRow("leading zeros dropped in the name only")
        << u"77"_s << u"1"_s << QDateTime(QDate(2027, 3, 5), QTime(9, 3, 2)) << u"Vorta_1_77_232.xml"_s
        << expectedFile("77", "1", "2027-03-05T09:03:02");
    // Second 0 in January gives 0, 1, 0, or 010.
    QTest::newRow("midnight, second 0")
        << u"1"_s << u"1"_s << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)) << u"Vorta_1_1_010.xml"_s
        << expectedFile("1", "1", "2027-01-01T00:00:00");
    // The milliseconds are dropped from the stamp and do not round up: 23:59:59.999 stays second
    // 59, and October makes 591059.
    QTest::newRow("second 59 in October")
        << u"9"_s << u"2"_s << QDateTime(QDate(2027, 10, 31), QTime(23, 59, 59, 999))
        << u"Vorta_2_9_591059.xml"_s << expectedFile("9", "2", "2027-10-31T23:59:59");
    // Carried over as it came, markup included; non-Windows-1252 characters become "?".
    QTest::newRow("identifier not escaped, code page")
        << u"a&b é€ 中"_s << u"1"_s << QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7))
        << u"Vorta_1_a&b é€ 中_7127.xml"_s << expectedFile("a&b \xe9\x80 ?", "1", "2026-12-09T14:05:07");
}

void TestAcknowledgement::writesTheFileAndItsBackup() {
    QFETCH(QString, orderId);
    QFETCH(QString, code);
    QFETCH(QDateTime, at);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    clock_.set(at);

    // Every row must leave exactly one file in the outbox and the same name, with the same bytes,
    // in the backup folder.
    answerAsTheBridgeDoes(settings_, clock_, *program_, orderId, code);

    QCOMPARE(folder_->list(u"outbox"_s), QStringList{name});
    QCOMPARE(folder_->read(u"outbox/"_s + name), content);
    QCOMPARE(folder_->list(u"program/RVX/BACKUPS/UIT"_s), QStringList{name});
    QCOMPARE(folder_->read(u"program/RVX/BACKUPS/UIT/"_s + name), content);
}

void TestAcknowledgement::noBackupWhenSwitchedOff() {
    settings_.setFlag(Setting::RVXBackup, false);
    answerAsTheBridgeDoes(settings_, clock_, *program_, u"1"_s, u"1"_s);
    QCOMPARE(folder_->list(u"outbox"_s), QStringList{u"Vorta_1_1_7127.xml"_s});
    QCOMPARE(folder_->list(u"program/RVX/BACKUPS/UIT"_s), QStringList());
}

// Same code and identifier in the same second of a later minute: the earlier answer stands, untouched, and
// the later one takes the next second's name of the form.
void TestAcknowledgement::takenNameGoesToTheNextSecond() {
    // First answer at the fixture time 14:05:07 in December, named Vorta_2_5_7127.xml.
    answerAsTheBridgeDoes(settings_, clock_, *program_, u"5"_s, u"2"_s);
    clock_.set(QDateTime(QDate(2026, 12, 20), QTime(8, 40, 7)));
    answerAsTheBridgeDoes(settings_, clock_, *program_, u"5"_s, u"2"_s);
    // The second answer, again at second 7 of December, would also be named 7127; that name is
    // taken, so it moves to second 8, or 8128, while its stamp keeps 08:40:07.
    QCOMPARE(folder_->list(u"outbox"_s), (QStringList{u"Vorta_2_5_7127.xml"_s, u"Vorta_2_5_8128.xml"_s}));
    QCOMPARE(folder_->read(u"outbox/Vorta_2_5_7127.xml"_s), expectedFile("5", "2", "2026-12-09T14:05:07"));
    QCOMPARE(folder_->read(u"outbox/Vorta_2_5_8128.xml"_s), expectedFile("5", "2", "2026-12-20T08:40:07"));
    QCOMPARE(folder_->read(u"program/RVX/BACKUPS/UIT/Vorta_2_5_8128.xml"_s),
             expectedFile("5", "2", "2026-12-20T08:40:07"));
}

void TestAcknowledgement::missingOutboxFailsWithoutBackup() {
    settings_.setText(Setting::xRVXUitgaand, folder_->path(u"no such folder"_s));
    // The outbox is missing, so the write throws, and the backup folder must hold no file, hidden
    // ones included: the backup is not written ahead of the answer.
    QVERIFY_THROWS_EXCEPTION(RvxError, answerAsTheBridgeDoes(settings_, clock_, *program_, u"1"_s, u"1"_s));
    QCOMPARE(QDir(folder_->path(u"program/RVX/BACKUPS/UIT"_s)).entryList(QDir::Files | QDir::Hidden),
             QStringList());
}

// An answer goes out only with its backup copy: nothing of it reaches the outbox.
void TestAcknowledgement::missingBackupFolderFails() {
    // A program folder whose RVX folders were never created, so the backup copy cannot be written.
    const ProgramFolders elsewhere(folder_->path(u"not created"_s));
    QVERIFY_THROWS_EXCEPTION(RvxError, answerAsTheBridgeDoes(settings_, clock_, elsewhere, u"1"_s, u"1"_s));
    QCOMPARE(QDir(folder_->path(u"outbox"_s)).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestAcknowledgement::identifierUnfitForAFileNameIsRefused_data() {
    QTest::addColumn<QString>("orderId");
    QTest::newRow("path upwards") << u"../../x"_s;
    QTest::newRow("slash") << u"a/b"_s;
    QTest::newRow("backslash") << u"a\\b"_s;
    QTest::newRow("colon") << u"a:b"_s;
    QTest::newRow("wildcards") << u"a*?"_s;
    QTest::newRow("quote and angle brackets") << u"\"<x>\""_s;
    QTest::newRow("pipe") << u"a|b"_s;
    QTest::newRow("line break") << u"12\r\n"_s;
    QTest::newRow("NUL") << QString(QChar(0));
    // 300 characters is longer than most file systems allow for a single file name component.
    QTest::newRow("too long for a file name") << QString(300, u'7');
}

void TestAcknowledgement::identifierUnfitForAFileNameIsRefused() {
    QFETCH(QString, orderId);
    try {
        answerAsTheBridgeDoes(settings_, clock_, *program_, orderId, u"1"_s);
        QFAIL("written");
    } catch (const RvxError &error) {
        QVERIFY2(error.message().startsWith(u"Bevestiging niet geschreven"), qPrintable(error.message()));
    }
    // Beyond the outbox and the backup folder, nothing new may appear anywhere in the test folder,
    // such as a file reached through ../ in the identifier.
    QCOMPARE(folder_->list(QString()), (QStringList{u"outbox"_s, u"program"_s}));
    QCOMPARE(folder_->list(u"outbox"_s), QStringList());
    QCOMPARE(folder_->list(u"program/RVX/BACKUPS/UIT"_s), QStringList());
}

void TestAcknowledgement::outboxEndingInASeparator() {
    // A trailing slash on the outbox setting must not turn into a doubled separator or a different
    // folder.
    settings_.setText(Setting::xRVXUitgaand, folder_->path(u"outbox"_s) + u'/');
    answerAsTheBridgeDoes(settings_, clock_, *program_, u"1"_s, u"1"_s);
    QCOMPARE(folder_->list(u"outbox"_s), QStringList{u"Vorta_1_1_7127.xml"_s});
}

void TestAcknowledgement::namesCoverEverySecondOfTheMonth() {
    // The list starts with the current second's name; the rest, checked after sorting, covers all
    // 60 seconds of the current month, December here.
    const QStringList names = Acknowledgement(clock_).names(u"12"_s, u"1"_s);
    QCOMPARE(names.first(), u"Vorta_1_12_7127.xml"_s);
    QStringList expected;
    // For each second s the name ends in s, 12, s, for example 0120 for second 0 and 591259 for
    // second 59.
    for (int second = 0; second < 60; ++second)
        expected.append(u"Vorta_1_12_"_s + QString::number(second) + u"12"_s + QString::number(second) +
                        u".xml"_s);
    QStringList sorted = names;
    sorted.sort();
    expected.sort();
    QCOMPARE(sorted, expected);
}

// The date and the time come from one reading of the clock: the last moment of a day, never that day
// with the next day's midnight.
void TestAcknowledgement::oneInstantAcrossMidnight() {
    // The first reading is the last millisecond of 2026 and the second is midnight of 2027; mixing
    // them would give either date with the wrong time.
    const SteppingClock clock({QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)),
                               QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0))});
    // The stamp must match the first reading only, with its milliseconds dropped.
    QCOMPARE(Acknowledgement(clock).bytes(u"8"_s, u"1"_s), expectedFile("8", "1", "2026-12-31T23:59:59"));
}

QTEST_GUILESS_MAIN(TestAcknowledgement)
#include "test_acknowledgement.moc"
