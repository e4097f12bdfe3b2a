#include "gui/update/updaterhandover.h"
#include "testfolder.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {

// Stands in for the updater: writes the number of its arguments and each argument on a line of its own.
const QByteArray standInUpdater = "#!/bin/sh\n"
                                  "here=$(dirname \"$0\")\n"
                                  "printf '%s\\n' \"$#\" \"$@\" > \"$here/started.tmp\"\n"
                                  "mv \"$here/started.tmp\" \"$here/started.txt\"\n";

// Counts the close requests it gets, as the main window would run its closing steps for each.
class MainWindowStandIn : public QWidget {
public:
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent *event) override {
        ++closeRequests;
        QWidget::closeEvent(event);
    }
};

// Runs the application's event loop with a modal window open in it, as the update check has its
// notification window, and asks for the hand-over from inside that window. Gives whether the modal
// window's loop ended too.
bool requestFromModalWindow(UpdaterHandOver &handOver, const QString &downloadedFile) {
    bool modalLoopEnded = false;
    QTimer::singleShot(0, qApp, [&] {
        QDialog notification;
        QTimer::singleShot(0, &notification, [&] { handOver.request(downloadedFile); });
        notification.exec();
        modalLoopEnded = true;
    });
    QApplication::exec();
    return modalLoopEnded;
}

} // namespace

// The way out to the updater: the event loops end without a close request, and the updater starts only
// when main() asks for it afterwards.
class TestUpdaterHandOver : public QObject {
    Q_OBJECT

private slots:
    void endsTheProgramThenStartsTheUpdater();
    void missingUpdaterIsNotReported();
    void nothingStartsWithoutRequest();
};

void TestUpdaterHandOver::endsTheProgramThenStartsTheUpdater() {
    TestFolder folder;
    const QString program = folder.mkdir(QStringLiteral("program folder"));
    const QString updater = folder.write(QStringLiteral("program folder/DravelUpdater"), standInUpdater);
    QVERIFY(QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString downloaded = program + QStringLiteral("/TempDownloads/setup 9.0.0.5.exe");
    // The bridge's own arguments follow the file, so that the new build starts the same way.
    UpdaterHandOver handOver{ProgramFolders(program),
                             {QStringLiteral("--folder"), QStringLiteral("/srv/rvx werk")}};
    MainWindowStandIn mainWindow;
    mainWindow.show();

    QVERIFY(requestFromModalWindow(handOver, downloaded));

    QCOMPARE(mainWindow.closeRequests, 0);
    QVERIFY(handOver.isRequested());
    // Nothing has started yet: the destruction steps run first.
    QTest::qWait(100);
    QVERIFY(!folder.exists(QStringLiteral("program folder/started.txt")));

    QVERIFY(handOver.launchIfRequested());
    QTRY_VERIFY_WITH_TIMEOUT(folder.exists(QStringLiteral("program folder/started.txt")), 10000);
    QCOMPARE(folder.read(QStringLiteral("program folder/started.txt")),
             "3\n'" + downloaded.toUtf8() + "'\n--folder\n/srv/rvx werk\n");
}

void TestUpdaterHandOver::missingUpdaterIsNotReported() {
    TestFolder folder;
    UpdaterHandOver handOver{ProgramFolders(folder.path())};

    QVERIFY(requestFromModalWindow(handOver, folder.path(QStringLiteral("TempDownloads/setup.exe"))));

    QVERIFY(handOver.isRequested());
    QVERIFY(!handOver.launchIfRequested());
}

void TestUpdaterHandOver::nothingStartsWithoutRequest() {
    TestFolder folder;
    const QString updater = folder.write(QStringLiteral("DravelUpdater"), standInUpdater);
    QVERIFY(QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    UpdaterHandOver handOver{ProgramFolders(folder.path())};

    QVERIFY(!handOver.isRequested());
    QVERIFY(!handOver.launchIfRequested());
    QTest::qWait(200);
    QVERIFY(!folder.exists(QStringLiteral("started.txt")));
}

QTEST_MAIN(TestUpdaterHandOver)
#include "test_updaterhandover.moc"
