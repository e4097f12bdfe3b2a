/*
 * Tests the atomic writer that every file passes through. A write either replaces the whole file
 * or, on failure, throws an RvxError and leaves the folder exactly as it was. A writer that is
 * dropped before commit leaves nothing behind, and streamed bytes appear only after commit.
 * Private files are made 0600 whatever the umask, and other files 0644. A FileBatch writes none of
 * its files until commit and rolls all of them back if one fails. It also replaces a staged name
 * rather than writing into a file that another name shares.
 */
#include "core/platform/atomicfile.h"
#include "core/platform/rvxerror.h"

#include "testfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>

#include <unistd.h>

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
    void batchWritesEveryFileOnlyWhenCommitted();
    void batchNeverWritesIntoAnotherNameOfAFile();
    void failedBatchLeavesNoneOfItsFiles();
};

// The rows cover a new file, a shorter replacement that must not keep the old tail, and an empty
// replacement.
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
    // Only the target may remain, so no temporary file may be left beside it.
    QCOMPARE(folder.list(QString()), QStringList{QStringLiteral("f.xml")});
}

void TestAtomicFile::failureLeavesTheFolderAsItWas_data() {
    QTest::addColumn<QString>("target");
    // One row lacks the parent folder; in the other a folder holds the target's name, and that
    // folder must stay empty.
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
    // Hidden entries are included so that a leftover dot-named temporary file would fail the
    // comparison.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("other.xml"), QStringLiteral("taken")}));
    QCOMPARE(folder.list(QStringLiteral("taken")), QStringList());
    QCOMPARE(folder.read(QStringLiteral("other.xml")), QByteArray("kept"));
}

// The writer goes out of scope without commit, so the partial bytes must be discarded and the old
// content kept.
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
    // device() reports every byte as written, yet the target does not exist until commit.
    QCOMPARE(file.device().write("part one, "), 10);
    QCOMPARE(file.device().write("part two"), 8);
    QVERIFY(!folder.exists(QStringLiteral("setup.exe")));
    file.commit();
    QCOMPARE(folder.read(QStringLiteral("setup.exe")), QByteArray("part one, part two"));
}

// Whatever the umask: a desktop's lets everybody read what is made.
void TestAtomicFile::privateFileIsTheOwnersOnly() {
    // A 0022 umask would make files 0644, so private mode must set 0600 explicitly; the guard
    // restores the process umask.
    const mode_t umask = ::umask(0022);
    const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
    TestFolder folder;
    writePrivateFileAtomically(folder.path(QStringLiteral("DravelRVX.xml")), "<Configuration/>");
    FileBatch batch;
    batch.add(folder.path(QStringLiteral("answer.xml")), "<a/>");
    batch.add(folder.path(QStringLiteral("backup.xml")), "<a/>", FileBatch::privateMode);
    batch.commit();
    const auto mode = [&](const char *name) {
        struct stat info {};
        return ::stat(QFile::encodeName(folder.path(QString::fromLatin1(name))).constData(), &info) == 0
                   ? info.st_mode & 0777
                   : 0;
    };
    QCOMPARE(mode("DravelRVX.xml"), mode_t(0600));
    QCOMPARE(mode("backup.xml"), mode_t(0600));
    QCOMPARE(mode("answer.xml"), mode_t(0644)); // RVX reads the answers as another user
}

// The abandoned batch must leave neither file, not even in the subfolder.
void TestAtomicFile::batchWritesEveryFileOnlyWhenCommitted() {
    TestFolder folder;
    folder.mkdir(QStringLiteral("backup"));
    {
        FileBatch abandoned;
        abandoned.add(folder.path(QStringLiteral("a.tmp")), "first");
        abandoned.add(folder.path(QStringLiteral("backup/a.tmp")), "first");
    }
    QCOMPARE(folder.list(QString()), QStringList{QStringLiteral("backup")});
    QCOMPARE(folder.list(QStringLiteral("backup")), QStringList());

    FileBatch batch;
    batch.add(folder.path(QStringLiteral("a.tmp")), "answer");
    // Empty content is still a file to write: committing it creates an empty backup/a.tmp.
    batch.add(folder.path(QStringLiteral("backup/a.tmp")), QByteArray());
    batch.commit();
    QCOMPARE(folder.read(QStringLiteral("a.tmp")), QByteArray("answer"));
    QCOMPARE(folder.read(QStringLiteral("backup/a.tmp")), QByteArray());
}

// A staged file left by an interrupted run may already carry the published name as a second link:
// writing into it would change the acknowledgement RVX is about to read.
void TestAtomicFile::batchNeverWritesIntoAnotherNameOfAFile() {
    // The hard link makes staged.tmp and the published file one inode, so writing in place would
    // change both; the batch must give staged.tmp a new file.
    TestFolder folder;
    folder.write(QStringLiteral("Vorta_1_7_010.xml"), "published");
    QVERIFY(::link(QFile::encodeName(folder.path(QStringLiteral("Vorta_1_7_010.xml"))).constData(),
                   QFile::encodeName(folder.path(QStringLiteral("staged.tmp"))).constData()) == 0);
    FileBatch batch;
    batch.add(folder.path(QStringLiteral("staged.tmp")), "new");
    batch.commit();
    QCOMPARE(folder.read(QStringLiteral("staged.tmp")), QByteArray("new"));
    QCOMPARE(folder.read(QStringLiteral("Vorta_1_7_010.xml")), QByteArray("published"));
}

// The second path fails, and the first file, though valid, must not survive the failed commit.
void TestAtomicFile::failedBatchLeavesNoneOfItsFiles() {
    TestFolder folder;
    folder.write(QStringLiteral("other.xml"), "kept");
    try {
        FileBatch batch;
        batch.add(folder.path(QStringLiteral("a.tmp")), "answer");
        batch.add(folder.path(QStringLiteral("missing/a.tmp")), "answer");
        batch.commit();
        QFAIL("the batch was reported as written");
    } catch (const RvxError &error) {
        QVERIFY2(error.message().startsWith(u"Kan bestand ") && error.message().contains(u"missing"),
                 qPrintable(error.message()));
    }
    QCOMPARE(folder.list(QString()), QStringList{QStringLiteral("other.xml")});
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomicfile.moc"
