/*
 * Tests the working-folder checks on a fresh CoreFixture that each test first damages: it removes
 * a folder, puts a file or a symlink in a folder's place, makes a folder immutable or loosens its
 * permissions. unwritableWorkingFolders must then report exactly the one damaged folder, with a
 * reason and a consequence text, and leave no probe file behind. checkWorkingFolders must return
 * false, log each unwritable folder and show a single box only when it is given an operator port.
 * Modes are read with lstat so a symlink is seen as itself, and LooseUmask sets umask 022 for as
 * long as it lives.
 */
#include "core/bridge/workingfolders.h"

#include "corefixture.h"
#include "immutable.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

class TestWorkingFolders : public QObject {
    Q_OBJECT

private slots:
    void namesTheFolderThatCannotBeWritten_data();
    void namesTheFolderThatCannotBeWritten();
    void reportsInTheLogAndInABoxWhenThereIsAScreen_data();
    void reportsInTheLogAndInABoxWhenThereIsAScreen();
    void foldersAreTheOwnersAloneWhateverTheUmask();
    void looseFoldersAreTightenedWithOneLine();
};

namespace {

// Keeps the permission and special bits (07777) of the path itself, because lstat does not follow
// a symlink; returns 0 when lstat fails, for example on a missing path.
mode_t modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A desktop's usual umask lets everybody read what is made; the bridge's folders must not follow it.
struct LooseUmask {
    // umask returns the mask it replaces, so one call both loosens the mask and saves the old one
    // for the destructor to put back.
    LooseUmask()
        : previous(::umask(0022)) {}
    ~LooseUmask() { ::umask(previous); }
    mode_t previous;
};

} // namespace

// An empty folder marks the row where nothing is damaged and nothing may be reported. In every
// other row, folder is relative to the program folder, how says how to break it, and consequence
// is a phrase the reported consequence must contain; "." stands for the program folder itself.
void TestWorkingFolders::namesTheFolderThatCannotBeWritten_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("consequence");
    QTest::newRow("all writable") << QString() << QString() << QString();
    QTest::newRow("missing") << QStringLiteral("TempDownloads") << QStringLiteral("missing")
                             << QStringLiteral("updates kunnen niet worden gedownload");
    QTest::newRow("a file in the way")
        << QStringLiteral("RVX/BACKUPS/IN") << QStringLiteral("file") << QStringLiteral("geen enkele order");
    QTest::newRow("immutable") << QStringLiteral("RVX/LOGS") << QStringLiteral("immutable")
                               << QStringLiteral("logboekbestanden worden niet bewaard");
    QTest::newRow("immutable program folder")
        << QStringLiteral(".") << QStringLiteral("immutable") << QStringLiteral("DravelRVX.xml");
}

void TestWorkingFolders::namesTheFolderThatCannotBeWritten() {
    QFETCH(QString, folder);
    QFETCH(QString, how);
    QFETCH(QString, consequence);
    CoreFixture f;
    // cleanPath removes a trailing "/." or "/", so program + "/" + "." and program + "/" + "" both
    // come out as the program folder and match the cleaned path that is reported.
    const QString path = QDir::cleanPath(f.folders.program() + u'/' + folder);
    // Held in a unique_ptr so the immutable state lasts only until the reset right after the
    // probe, or until an early return ends the test.
    std::unique_ptr<Immutable> immutable;
    if (how == u"missing") {
        QVERIFY(QDir(path).removeRecursively());
    } else if (how == u"file") {
        // The folder goes first so that the fixture's write can put an ordinary file at the very
        // path the folder had.
        QVERIFY(QDir(path).removeRecursively());
        f.folder.write(QStringLiteral("program/") + folder, "a file where the folder should be");
    } else if (how == u"immutable") {
        immutable = std::make_unique<Immutable>(path);
        // ok() is false when the flag could not be set, so the row is skipped instead of failing
        // on file systems without it.
        if (!immutable->ok())
            QSKIP("chattr +i is not available on this file system");
    }
    const QList<UnwritableFolder> unwritable = unwritableWorkingFolders(f.folders);
    immutable.reset();

    if (folder.isEmpty()) {
        QVERIFY(unwritable.isEmpty());
        return;
    }
    // Exactly one entry, so breaking one folder must not make its parent or its neighbours look
    // unwritable.
    QCOMPARE(unwritable.size(), 1);
    QCOMPARE(QDir::cleanPath(unwritable.first().folder), path);
    QVERIFY(!unwritable.first().reason.isEmpty());
    // QVERIFY2 prints the actual consequence when the expected phrase is missing from it.
    QVERIFY2(unwritable.first().consequence.contains(consequence),
             qPrintable(unwritable.first().consequence));
    // The probe leaves nothing behind.
    if (how == u"immutable" || folder == u".")
        QCOMPARE(QDir(f.folders.program()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestWorkingFolders::reportsInTheLogAndInABoxWhenThereIsAScreen_data() {
    QTest::addColumn<bool>("screen");
    QTest::newRow("with a screen") << true;
    QTest::newRow("without a screen") << false;
}

void TestWorkingFolders::reportsInTheLogAndInABoxWhenThereIsAScreen() {
    QFETCH(bool, screen);
    CoreFixture f;
    // The fixture starts with every folder in place, so the check passes and adds no log line and
    // no box.
    QVERIFY(checkWorkingFolders(f.folders, f.log, &f.operatorPort));
    QVERIFY(f.log.lines().isEmpty());
    QVERIFY(f.operatorPort.shown.isEmpty());

    // Two folders are removed so the test can tell one box for all of them from one box per
    // folder.
    QVERIFY(QDir(f.folders.logs()).removeRecursively());
    QVERIFY(QDir(f.folders.tempDownloads()).removeRecursively());
    // Without a screen a null port is passed; the check must still log both folders but must show
    // nothing.
    QVERIFY(!checkWorkingFolders(f.folders, f.log, screen ? &f.operatorPort : nullptr));
    const QStringList texts = f.logTexts();
    QCOMPARE(texts.size(), 2);
    // The first line must name the logs folder with native separators, followed by " (".
    QVERIFY2(texts.first().startsWith(QStringLiteral(" - ERR: Map %1 is niet beschrijfbaar (")
                                          .arg(QDir::toNativeSeparators(f.folders.logs()))),
             qPrintable(texts.first()));
    QVERIFY(texts.last().contains(QDir::toNativeSeparators(f.folders.tempDownloads())));
    if (!screen) {
        QVERIFY(f.operatorPort.shown.isEmpty());
        return;
    }
    QCOMPARE(f.operatorPort.shown.size(), 1); // one box for all of them
    QVERIFY(f.operatorPort.shown.first().startsWith(QStringLiteral("error: Map ")));
    // The single box also carries the TempDownloads consequence, so both folders' messages go into
    // that one box.
    QVERIFY(f.operatorPort.shown.first().contains(QStringLiteral("updates kunnen niet worden gedownload")));
}

// Logs, backups and the progress journal name passengers, addresses and phone numbers.
void TestWorkingFolders::foldersAreTheOwnersAloneWhateverTheUmask() {
    // Declared first, so the loose mask is in force while the fixture creates its folders and is
    // restored only after everything else in the test has been destroyed.
    const LooseUmask umask;
    CoreFixture f;
    // Under umask 022 a folder made 0777 would come out 0755, so 0700 on each of these shows the
    // mask is not relied on.
    const QStringList working{
        u"RVX"_s,           u"RVX/LOGS"_s, u"RVX/BACKUPS"_s,  u"RVX/BACKUPS/IN"_s, u"RVX/BACKUPS/UIT"_s,
        u"RVX/VOORTGANG"_s, u"Backups"_s,  u"TempDownloads"_s};
    for (const QString &folder : working)
        QCOMPARE(modeOf(f.folders.program() + u'/' + folder), mode_t(0700));
    // The folders are already 0700, so a passing check has nothing to tighten and logs nothing.
    QVERIFY(checkWorkingFolders(f.folders, f.log, nullptr));
    QVERIFY(f.log.lines().isEmpty()); // nothing to tighten

    // Appending a line and closing the time dump must leave exactly one .TXT file in the RVX
    // folder, with mode 0600.
    f.log.append(u" - order: 4711"_s);
    f.log.closeTimeDump();
    const QStringList dumps = QDir(f.folders.rvx()).entryList({u"*.TXT"_s});
    QCOMPARE(dumps.size(), 1);
    QCOMPARE(modeOf(f.folders.rvx() + u'/' + dumps.first()), mode_t(0600));
}

void TestWorkingFolders::looseFoldersAreTightenedWithOneLine() {
    CoreFixture f;
    // The logs folder becomes 0755 (open to others) and the program backups folder 0770 (open to
    // the group); the check must bring both back to 0700.
    QVERIFY(QFile::setPermissions(f.folders.logs(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ReadGroup | QFile::ExeGroup |
                                                        QFile::ReadOther | QFile::ExeOther));
    QVERIFY(::chmod(QFile::encodeName(f.folders.programBackups()).constData(), 0770) == 0);
    // A link the operator put in place of a folder is left as it is, and so is what it points to.
    const QString elsewhere = f.folder.mkdir(u"elsewhere"_s);
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0755) == 0);
    // TempDownloads is replaced by a symlink to a 0755 folder; the last mode check shows that the
    // target was not changed through the link.
    QVERIFY(QDir(f.folders.tempDownloads()).removeRecursively());
    QVERIFY(QFile::link(elsewhere, f.folders.tempDownloads()));

    checkWorkingFolders(f.folders, f.log, nullptr);
    // One log line names both tightened folders in this order, joined by ", ", and the symlinked
    // folder is not among them.
    QCOMPARE(f.logTexts(),
             QStringList{u" - Werkmappen waren toegankelijk voor andere gebruikers en zijn nu alleen "
                         "voor de eigenaar: %1, %2"_s.arg(f.folders.logs(), f.folders.programBackups())});
    QCOMPARE(modeOf(f.folders.logs()), mode_t(0700));
    QCOMPARE(modeOf(f.folders.programBackups()), mode_t(0700));
    QCOMPARE(modeOf(elsewhere), mode_t(0755));

    // The second run finds nothing loose, so the count stays at the single line from before.
    checkWorkingFolders(f.folders, f.log, nullptr);
    QCOMPARE(f.logTexts().size(), 1); // said once: nothing was loose the second time
}

QTEST_GUILESS_MAIN(TestWorkingFolders)
#include "test_workingfolders.moc"
