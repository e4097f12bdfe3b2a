#include "core/bridge/singleinstance.h"
#include "core/platform/paths.h"
#include "immutable.h"
#include "testfolder.h"

#include <QTest>

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void onePerProgramFolder();
    void releasedLockLetsTheNextBridgeStart();
    void folderWithoutALockStopsTheBridge_data();
    void folderWithoutALockStopsTheBridge();
};

void TestSingleInstance::onePerProgramFolder() {
    TestFolder first;
    TestFolder other;
    SingleInstanceLock running{ProgramFolders(first.path())};
    QVERIFY(running.acquire());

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
        immutable = std::make_unique<Immutable>(rvx);
        if (!immutable->ok())
            QSKIP("chattr +i is not available on this file system");
    }
    SingleInstanceLock lock{ProgramFolders(folder.path())};
    const bool acquired = lock.acquire();
    immutable.reset();
    QVERIFY(!acquired);
    QVERIFY2(
        lock.refusal().startsWith(QStringLiteral("De RVX koppeling kan haar slotbestand in de map %1 niet "
                                                 "aanmaken (")
                                      .arg(rvx)),
        qPrintable(lock.refusal()));
    QVERIFY(!lock.refusal().contains(QStringLiteral("draait al")));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
