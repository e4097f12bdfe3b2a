/*
 * Checks the lock that lets one bridge run per program folder. A second lock on the same folder is
 * refused with a message that names the folder, while a lock on another folder, or after release,
 * succeeds. Stale content left in the lock file never blocks the next start; instead it is
 * rewritten with the new holder's process id. A folder where the lock file cannot be created
 * refuses with a message of its own, distinct from the already-running one.
 */
#include "core/bridge/singleinstance.h"
#include "core/platform/paths.h"
#include "immutable.h"
#include "testfolder.h"

#include <QCoreApplication>
#include <QTest>

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void onePerProgramFolder();
    void releasedLockLetsTheNextBridgeStart();
    void fileLeftBehindNeverBlocks_data();
    void fileLeftBehindNeverBlocks();
    void folderWithoutALockStopsTheBridge_data();
    void folderWithoutALockStopsTheBridge();
};

void TestSingleInstance::onePerProgramFolder() {
    TestFolder first;
    TestFolder other;
    SingleInstanceLock running{ProgramFolders(first.path())};
    QVERIFY(running.acquire());

    // A second lock in the same process on the same folder is still refused, so the lock also
    // holds within one process.
    SingleInstanceLock second{ProgramFolders(first.path())};
    QVERIFY(!second.acquire());
    QVERIFY(second.refusal().contains(first.path()));

    SingleInstanceLock elsewhere{ProgramFolders(other.path())};
    QVERIFY(elsewhere.acquire());
}

void TestSingleInstance::releasedLockLetsTheNextBridgeStart() {
    TestFolder folder;
    SingleInstanceLock ending{ProgramFolders(folder.path())};
    QVERIFY(ending.acquire());
    ending.release();
    SingleInstanceLock next{ProgramFolders(folder.path())};
    QVERIFY(next.acquire());
}

void TestSingleInstance::fileLeftBehindNeverBlocks_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty, as a power cut right after creating it leaves it") << QByteArray();
    // This content looks like a process id and host line from a bridge that no longer runs.
    QTest::newRow("a dead bridge's") << QByteArray("999999\nelsewhere\n");
    QTest::newRow("not text") << QByteArray("\0\0\xff", 3);
}

// Only a running bridge holds the lock: what a stopped one left in the file cannot keep the next from
// starting, and the file then names the new holder.
void TestSingleInstance::fileLeftBehindNeverBlocks() {
    QFETCH(QByteArray, content);
    TestFolder folder;
    folder.write(QStringLiteral("RVX/DravelRVX.lock"), content);
    SingleInstanceLock lock{ProgramFolders(folder.path())};
    QVERIFY(lock.acquire());
    // Acquiring rewrites the file so it starts with this process's id and a newline.
    QVERIFY(folder.read(QStringLiteral("RVX/DravelRVX.lock"))
                .startsWith(QByteArray(QByteArray::number(QCoreApplication::applicationPid()) + '\n')));
    SingleInstanceLock second{ProgramFolders(folder.path())};
    // The freshly written lock then blocks the next one.
    QVERIFY(!second.acquire());
}

void TestSingleInstance::folderWithoutALockStopsTheBridge_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("a file in the way") << QStringLiteral("file");
    QTest::newRow("immutable RVX folder") << QStringLiteral("immutable");
}

void TestSingleInstance::folderWithoutALockStopsTheBridge() {
    QFETCH(QString, how);
    TestFolder folder;
    const QString rvx = folder.path(QStringLiteral("RVX"));
    std::unique_ptr<Immutable> immutable;
    if (how == u"file") {
        folder.write(QStringLiteral("RVX"), "a file where the folder should be");
    } else {
        folder.mkdir(QStringLiteral("RVX"));
        // Immutable marks the folder with chattr +i, so nothing can be created inside it.
        immutable = std::make_unique<Immutable>(rvx);
        if (!immutable->ok())
            QSKIP("chattr +i is not available on this file system");
    }
    SingleInstanceLock lock{ProgramFolders(folder.path())};
    const bool acquired = lock.acquire();
    // Clearing the flag before the checks means it is cleared even if a check fails and returns
    // early, so TestFolder can still delete the folder.
    immutable.reset();
    QVERIFY(!acquired);
    QVERIFY2(
        lock.refusal().startsWith(QStringLiteral("De RVX koppeling kan haar slotbestand in de map %1 niet "
                                                 "aanmaken (")
                                      .arg(rvx)),
        qPrintable(lock.refusal()));
    // The refusal must not use the wording for a bridge that is already running.
    QVERIFY(!lock.refusal().contains(QStringLiteral("draait al")));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
