#include "core/bridge/workingfolders.h"

#include "corefixture.h"
#include "immutable.h"

#include <QDir>
#include <QTest>

class TestWorkingFolders : public QObject {
    Q_OBJECT

private slots:
    void namesTheFolderThatCannotBeWritten_data();
    void namesTheFolderThatCannotBeWritten();
    void reportsInTheLogAndInABoxWhenThereIsAScreen_data();
    void reportsInTheLogAndInABoxWhenThereIsAScreen();
};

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
    const QString path = QDir::cleanPath(f.folders.program() + u'/' + folder);
    std::unique_ptr<Immutable> immutable;
    if (how == u"missing") {
        QVERIFY(QDir(path).removeRecursively());
    } else if (how == u"file") {
        QVERIFY(QDir(path).removeRecursively());
        f.folder.write(QStringLiteral("program/") + folder, "a file where the folder should be");
    } else if (how == u"immutable") {
        immutable = std::make_unique<Immutable>(path);
        if (!immutable->ok())
            QSKIP("chattr +i is not available on this file system");
    }
    const QList<UnwritableFolder> unwritable = unwritableWorkingFolders(f.folders);
    immutable.reset();

    if (folder.isEmpty()) {
        QVERIFY(unwritable.isEmpty());
        return;
    }
    QCOMPARE(unwritable.size(), 1);
    QCOMPARE(QDir::cleanPath(unwritable.first().folder), path);
    QVERIFY(!unwritable.first().reason.isEmpty());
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
    QVERIFY(checkWorkingFolders(f.folders, f.log, &f.operatorPort));
    QVERIFY(f.log.lines().isEmpty());
    QVERIFY(f.operatorPort.shown.isEmpty());

    QVERIFY(QDir(f.folders.logs()).removeRecursively());
    QVERIFY(QDir(f.folders.tempDownloads()).removeRecursively());
    QVERIFY(!checkWorkingFolders(f.folders, f.log, screen ? &f.operatorPort : nullptr));
    const QStringList texts = f.logTexts();
    QCOMPARE(texts.size(), 2);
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
    QVERIFY(f.operatorPort.shown.first().contains(QStringLiteral("updates kunnen niet worden gedownload")));
}

QTEST_GUILESS_MAIN(TestWorkingFolders)
#include "test_workingfolders.moc"
