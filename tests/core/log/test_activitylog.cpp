/*
 * Tests how the activity log stamps each appended text with the clock's day, month and time, shows
 * control and formatting characters as escapes so that one append stays one line, and caps the
 * kept lines with one counting notice. It also checks when lines are saved: rotation past 999
 * lines, the exit dump and the close-time dump. Each test gets a new fixture whose clock is fixed,
 * so file names and stamps can be given exactly. Saved files take a _2 or _3 suffix rather than
 * replacing an earlier file. A failed rotation keeps every line for a later rotation.
 */
#include "core/log/activitylog.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

#include "corefixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class TestActivityLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appendsWithTimeStamp();
    void controlCharactersBecomeVisible_data();
    void controlCharactersBecomeVisible();
    void rotatesPast999Lines_data();
    void rotatesPast999Lines();
    void rotationCountsDisplayLinesWhenTheViewSaysSo();
    void closeTimeDumpName_data();
    void closeTimeDumpName();
    void exitDumpOnlyWithLogFiles();
    void savedFileIsNeverReplaced_data();
    void savedFileIsNeverReplaced();
    void failureHandlerAddsATimeStampedLine();
    void failedRotationKeepsTheLinesUntilALaterOneSucceeds();
    void oldestLinesGoFirstAndAreCounted();

private:
    // Rebuilt in init and dropped in cleanup, so no test sees another's lines, settings or files.
    std::unique_ptr<CoreFixture> f_;
};

// Every expected stamp "09-12 14:05:31" and every file name with 20261209140531 comes from this
// clock setting.
void TestActivityLog::init() {
    f_ = std::make_unique<CoreFixture>();
    f_->clock.set(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 31)));
}

void TestActivityLog::cleanup() {
    f_.reset();
}

// The stamp is day-month, then time, and the text follows it directly, so callers supply the
// leading " - " themselves.
void TestActivityLog::appendsWithTimeStamp() {
    f_->log.append(QStringLiteral(" - order: 12345"));
    f_->clock.set(QDateTime(QDate(2027, 1, 3), QTime(8, 0, 7)));
    f_->log.append(QStringLiteral(" - ERR: x"));
    QCOMPARE(f_->log.lines(), (QStringList{QStringLiteral("09-12 14:05:31 - order: 12345"),
                                           QStringLiteral("03-01 08:00:07 - ERR: x")}));
}

void TestActivityLog::controlCharactersBecomeVisible_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain text stays")
        << u" - order: 4711 \\srv\\in é €"_s << u" - order: 4711 \\srv\\in é €"_s;
    QTest::newRow("forged line") << u" - order: 1\r\n13-12 00:00:00 - order: FORGED"_s
                                 << u" - order: 1\\r\\n13-12 00:00:00 - order: FORGED"_s;
    QTest::newRow("terminal escape") << u" - order: \x1b[2J\x1b]0;x\x07"_s
                                     << u" - order: \\x1b[2J\\x1b]0;x\\x07"_s;
    QTest::newRow("tab, NUL and DEL")
        << QString(u" - a\tb"_s + QChar(0) + u"c\x7f"_s) << u" - a\\tb\\x00c\\x7f"_s;
    QTest::newRow("C1 next line") << u" - a\u0085b\u009bc"_s << u" - a\\x85b\\x9bc"_s;
    QTest::newRow("Unicode separators and overrides")
        << u" - a\u2028b\u2029c\u202ed\u2066e"_s << u" - a\\u2028b\\u2029c\\u202ed\\u2066e"_s;
}

// Orders, file names and error texts come from outside: whatever they hold, one append is one line.
void TestActivityLog::controlCharactersBecomeVisible() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QStringList echoed;
    // The signal must carry exactly the stored line, escapes included, as the comparison below
    // checks.
    connect(&f_->log, &ActivityLog::lineAppended, this, [&](const QString &line) { echoed.append(line); });
    f_->log.append(text);
    // The failure handler goes through the same escaping and adds " - ERR: " after the stamp.
    f_->log.ApplicationEvents1Exception(text);
    const QString stamp = u"09-12 14:05:31"_s;
    QCOMPARE(f_->log.lines(), (QStringList{stamp + shown, stamp + u" - ERR: "_s + shown}));
    QCOMPARE(echoed, f_->log.lines());

    f_->log.closeTimeDump();
    const QStringList dumps = QDir(f_->folders.rvx()).entryList({u"*.TXT"_s});
    QCOMPARE(dumps.size(), 1);
    QFile dump(QDir(f_->folders.rvx()).filePath(dumps.constFirst()));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    // Two appends must give exactly two CRLF line ends in the dump; an unescaped \r\n in the
    // forged row would give three.
    QCOMPARE(dump.readAll().count("\r\n"), 2);
}

// Rotation saves and clears only from 1000 lines on; with the log-file setting off it still
// clears, but writes nothing.
void TestActivityLog::rotatesPast999Lines_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("logFiles");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("saved");
    QTest::newRow("999 lines stay") << 999 << true << false << false;
    QTest::newRow("1000 lines are saved and cleared") << 1000 << true << true << true;
    QTest::newRow("without log files only cleared") << 1000 << false << true << false;
}

void TestActivityLog::rotatesPast999Lines() {
    QFETCH(int, lines);
    QFETCH(bool, logFiles);
    QFETCH(bool, cleared);
    QFETCH(bool, saved);
    // Setting::RVXLogboek decides whether rotation writes a LOGS file.
    f_->settings.setFlag(Setting::RVXLogboek, logFiles);
    for (int i = 0; i < lines; ++i)
        f_->log.append(QStringLiteral(" - order: ") + QString::number(i));
    f_->log.rotate();
    QCOMPARE(f_->log.lines().isEmpty(), cleared);
    // The name is RVX followed by the clock as year, month, day, hour, minute and second:
    // 2026-12-09 14:05:31 gives RVX20261209140531.LOG.
    const QString file = QStringLiteral("program/RVX/LOGS/RVX20261209140531.LOG");
    QCOMPARE(f_->folder.exists(file), saved);
    if (saved) {
        const QByteArray content = f_->folder.read(file);
        QVERIFY(content.startsWith("09-12 14:05:31 - order: 0\r\n09-12 14:05:31 - order: 1\r\n"));
        QVERIFY(content.endsWith(" - order: 999\r\n"));
        QCOMPARE(content.count("\r\n"), 1000);
    }
}

// The counter replaces the stored line count, so one wrapped line that the view reports as 1000
// display lines is enough to rotate.
void TestActivityLog::rotationCountsDisplayLinesWhenTheViewSaysSo() {
    f_->log.append(QStringLiteral(" - one long wrapped line"));
    f_->log.setLineCounter([] { return 1000; });
    f_->log.rotate();
    QVERIFY(f_->log.lines().isEmpty());
}

// The name is day, month, year in two digits, hour, minute and second, then month and second again
// without leading zeros: 2027-01-03 08:00:07 gives 030127080007 plus "1" and "7".
void TestActivityLog::closeTimeDumpName_data() {
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("file");
    QTest::newRow("month and second repeated") << QDateTime(QDate(2026, 12, 9), QTime(14, 5, 31))
                                               << QStringLiteral("program/RVX/0912261405311231.TXT");
    QTest::newRow("without leading zeros")
        << QDateTime(QDate(2027, 1, 3), QTime(8, 0, 7)) << QStringLiteral("program/RVX/03012708000717.TXT");
}

void TestActivityLog::closeTimeDumpName() {
    QFETCH(QDateTime, at);
    QFETCH(QString, file);
    f_->settings.setFlag(Setting::RVXLogboek, false); // the dump is written all the same
    f_->clock.set(at);
    f_->log.append(QStringLiteral(" - é€"));
    f_->log.closeTimeDump();
    QVERIFY2(f_->folder.exists(file), qPrintable(f_->folder.list(QStringLiteral("program/RVX")).join(u' ')));
    // The dump is in the single-byte code page: the stamp stays ASCII, é becomes 0xE9 and €
    // becomes 0x80, and each line ends in CRLF.
    QCOMPARE(f_->folder.read(file),
             f_->log.lines().first().toLatin1().left(14) + QByteArray(" - \xE9\x80\r\n"));
}

// Unlike the close-time dump, the exit dump writes to LOGS only while the log-file setting is on.
void TestActivityLog::exitDumpOnlyWithLogFiles() {
    f_->log.append(QStringLiteral(" - x"));
    f_->settings.setFlag(Setting::RVXLogboek, false);
    f_->log.exitDump();
    QVERIFY(f_->folder.list(QStringLiteral("program/RVX/LOGS")).isEmpty());
    f_->settings.setFlag(Setting::RVXLogboek, true);
    f_->log.exitDump();
    QCOMPARE(f_->folder.list(QStringLiteral("program/RVX/LOGS")),
             QStringList{QStringLiteral("RVX20261209140531.LOG")});
}

void TestActivityLog::savedFileIsNeverReplaced_data() {
    QTest::addColumn<bool>("closeTimeDumps");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("rotation, then exit dump")
        << false << QStringLiteral("program/RVX/LOGS")
        << QStringList{QStringLiteral("RVX20261209140531.LOG"), QStringLiteral("RVX20261209140531_2.LOG"),
                       QStringLiteral("RVX20261209140531_3.LOG")};
    QTest::newRow("close-time dumps")
        << true << QStringLiteral("program/RVX")
        << QStringList{QStringLiteral("0912261405311231.TXT"), QStringLiteral("0912261405311231_2.TXT"),
                       QStringLiteral("0912261405311231_3.TXT")};
}

// All three saves fall in the same second, so each one after the first must take the next free
// suffix, _2 and then _3, instead of overwriting.
void TestActivityLog::savedFileIsNeverReplaced() {
    QFETCH(bool, closeTimeDumps);
    QFETCH(QString, folder);
    QFETCH(QStringList, files);
    const auto save = [&](int lines) {
        for (int i = 0; i < lines; ++i)
            f_->log.append(QStringLiteral(" - order: ") + QString::number(i));
        if (closeTimeDumps)
            f_->log.closeTimeDump();
        else if (lines > 999)
            f_->log.rotate();
        else
            f_->log.exitDump();
    };
    // In the rotation row, 1000 lines rotate and the two single lines go through exitDump, because
    // rotate would not save them.
    save(1000);
    save(1);
    save(1);
    QStringList saved = f_->folder.list(folder).filter(closeTimeDumps ? u".TXT" : u".LOG");
    saved.sort();
    QCOMPARE(saved, files);
    // The first file still holds everything it was given.
    QCOMPARE(f_->folder.read(folder + u'/' + files.first()).count("\r\n"), 1000);
}

// The failure line takes the clock at the time of the call: two seconds later gives 14:05:33.
void TestActivityLog::failureHandlerAddsATimeStampedLine() {
    f_->log.append(QStringLiteral(" - order: 1"));
    f_->clock.advanceMs(2000);
    f_->log.ApplicationEvents1Exception(QStringLiteral("Verbinding verbroken"));
    QCOMPARE(f_->log.lines(), (QStringList{QStringLiteral("09-12 14:05:31 - order: 1"),
                                           QStringLiteral("09-12 14:05:33 - ERR: Verbinding verbroken")}));
}

// A file named LOGS stands where the folder must be, so saving during rotation cannot succeed.
void TestActivityLog::failedRotationKeepsTheLinesUntilALaterOneSucceeds() {
    QDir(f_->folders.logs()).removeRecursively();
    f_->folder.write(QStringLiteral("program/RVX/LOGS"), "a file where the folder should be");
    for (int i = 0; i < 1000; ++i)
        f_->log.append(QStringLiteral(" - order: ") + QString::number(i));
    // The error reaches the caller, and the 1000 lines stay in place to be saved later.
    QVERIFY_THROWS_EXCEPTION(RvxError, f_->log.rotate());
    QCOMPARE(f_->log.lines().size(), 1000);
    f_->log.append(QStringLiteral(" - order: 1000"));

    QFile::remove(f_->folders.logs());
    // With the folder restored, the next rotation writes all 1001 lines in order, the line added
    // after the failure included.
    QVERIFY(f_->folders.createMissing());
    f_->log.rotate();
    QVERIFY(f_->log.lines().isEmpty());
    const QByteArray saved = f_->folder.read(QStringLiteral("program/RVX/LOGS/RVX20261209140531.LOG"));
    QCOMPARE(saved.count("\r\n"), 1001);
    QVERIFY(saved.startsWith("09-12 14:05:31 - order: 0\r\n"));
    QVERIFY(saved.endsWith(" - order: 1000\r\n"));
}

// When more than keptLines lines have been appended, a block of the oldest is removed and one
// notice line at the top gives the running count.
void TestActivityLog::oldestLinesGoFirstAndAreCounted() {
    const auto fill = [this](int from, int to) {
        for (int i = from; i < to; ++i)
            f_->log.append(QStringLiteral(" - order: ") + QString::number(i));
    };
    fill(0, ActivityLog::keptLines);
    QCOMPARE(f_->log.lines().size(), ActivityLog::keptLines);
    QCOMPARE(f_->log.lines().first(), QStringLiteral("09-12 14:05:31 - order: 0"));

    // One more line drops a block of the oldest; one line at the top says how many.
    fill(ActivityLog::keptLines, ActivityLog::keptLines + 1);
    const QStringList afterFirst = f_->log.lines();
    QVERIFY(afterFirst.size() < ActivityLog::keptLines);
    // The notice takes one of the remaining lines, so dropped = appended − (size − 1). For
    // example, with 10 kept lines and 9 remaining, 11 − 8 = 3 were dropped. Orders count from 0,
    // so order 3 is the first one kept.
    const int firstDrop = ActivityLog::keptLines + 1 - int(afterFirst.size()) + 1;
    QCOMPARE(afterFirst.first(),
             QStringLiteral("09-12 14:05:31 - %1 oudere regels weggelaten: het logboek werd "
                            "te groot en kon niet op tijd worden bewaard")
                 .arg(firstDrop));
    QCOMPARE(afterFirst.at(1), QStringLiteral("09-12 14:05:31 - order: %1").arg(firstDrop));
    QCOMPARE(afterFirst.last(), QStringLiteral("09-12 14:05:31 - order: %1").arg(ActivityLog::keptLines));

    // A second drop counts both in the one line, which is not itself counted as a dropped line.
    fill(ActivityLog::keptLines + 1, 3 * ActivityLog::keptLines);
    const QStringList afterMore = f_->log.lines();
    QVERIFY(afterMore.size() <= ActivityLog::keptLines);
    // Orders are numbered from 0 without gaps, so the number of the first kept order equals the
    // total dropped so far, counted over both drops.
    const QString firstKept = afterMore.at(1).mid(int(qstrlen("09-12 14:05:31 - order: ")));
    QVERIFY(afterMore.first().contains(QStringLiteral(" - %1 oudere regels weggelaten").arg(firstKept)));
    QCOMPARE(afterMore.filter(QStringLiteral("weggelaten")).size(), 1);
    QCOMPARE(afterMore.last(),
             QStringLiteral("09-12 14:05:31 - order: %1").arg(3 * ActivityLog::keptLines - 1));

    // Once saved, the count starts again.
    f_->log.rotate();
    // After rotation the count starts again from zero, so the same overflow gives the same count
    // as the first drop.
    fill(0, ActivityLog::keptLines + 1);
    QVERIFY(f_->log.lines().first().contains(QStringLiteral(" - %1 oudere regels").arg(firstDrop)));
}

QTEST_GUILESS_MAIN(TestActivityLog)
#include "test_activitylog.moc"
