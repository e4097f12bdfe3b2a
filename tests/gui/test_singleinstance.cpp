/*
 * Checks SingleInstanceLock per program folder. A second lock on the same folder is refused with a
 * reason that names that folder, and a lock on another folder is granted. Where RVX is a file
 * instead of a folder, the lock is still granted.
 */
#include "core/platform/paths.h"
#include "gui/singleinstance.h"
#include "testfolder.h"

#include <QTest>

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void onePerProgramFolder();
    void unlockableFolderDoesNotStopTheBridge();
};

void TestSingleInstance::onePerProgramFolder() {
    TestFolder first;
    TestFolder other;
    // Kept in scope so its lock is held while second tries.
    SingleInstanceLock running{ProgramFolders(first.path())};
    QVERIFY(running.acquire());

    SingleInstanceLock second{ProgramFolders(first.path())};
    QVERIFY(!second.acquire());
    QVERIFY(second.refusal().contains(first.path()));

    SingleInstanceLock elsewhere{ProgramFolders(other.path())};
    QVERIFY(elsewhere.acquire());
}

void TestSingleInstance::unlockableFolderDoesNotStopTheBridge() {
    TestFolder folder;
    folder.write(QStringLiteral("RVX"), "a file where the folder should be");
    SingleInstanceLock lock{ProgramFolders(folder.path())};
    QVERIFY(lock.acquire());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
