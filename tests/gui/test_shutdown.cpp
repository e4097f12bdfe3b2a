/*
 * Drives the bridge's shutdown through BridgeFixture. It covers the three ways of asking to close,
 * the end that the updater's hand-over takes without a close, and how the two steps interact. A
 * close request writes the close-time dump, saves the settings and asks once for quit. end()
 * writes the exit log only when RVXLogboek is on, and it writes the settings file. f.calls records
 * the calls the bridge makes, so the tests clear or filter it to count quit and closeAccepted.
 */
#include "bridgefixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestShutdown : public QObject {
    Q_OBJECT

private slots:
    void closeRequestDumpsSavesAndEnds_data();
    void closeRequestDumpsSavesAndEnds();
    void endWithoutCloseRequest();
    void unwritableDumpDoesNotBlockClosing();
    void closeDuringScanWaitsForScanEnd();
    void secondCloseRequestIsIgnored();
    void settingsSurviveRestart();
    void endSavesAgainOnlyWithoutEarlierSave();
};

namespace {

// The exact files a close and an end write under the program folder. Several tests compare these
// names literally.
const QString closeDump = QStringLiteral("RVX/0912261405311231.TXT");
const QString exitLog = QStringLiteral("RVX/LOGS/RVX20261209140531.LOG");

// Maps each data-row label to one route: SLUITEN clicks Button5, "tray Sluiten" triggers the tray
// action Sluirten1, and any other label closes the window itself, as the title bar would.
void requestClose(BridgeFixture &f, const QString &how) {
    if (how == u"SLUITEN")
        QTest::mouseClick(f.find<QPushButton>(QStringLiteral("Button5")), Qt::LeftButton);
    else if (how == u"tray Sluiten")
        f.window().tray().action(QStringLiteral("Sluirten1"))->trigger();
    else
        f.window().close();
}

} // namespace

void TestShutdown::closeRequestDumpsSavesAndEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("logFiles");

    // Three routes, each with log files on and off, give six rows.
    for (const QString &how : {u"SLUITEN"_qs, u"tray Sluiten"_qs, u"title bar"_qs}) {
        QTest::newRow(qPrintable(how + u", log files on")) << how << true;
        QTest::newRow(qPrintable(how + u", log files off")) << how << false;
    }
}

void TestShutdown::closeRequestDumpsSavesAndEnds() {
    QFETCH(QString, how);
    QFETCH(bool, logFiles);
    BridgeFixture f;
    f.core().settings.setFlag(Setting::RVXLogboek, logFiles);
    f.core().log.append(QStringLiteral(" - order: 12345"));
    // Cleared after setup so that only what the close request causes is counted.
    f.calls.clear();

    requestClose(f, how);

    // The close-time dump is written whatever RVXLogboek says, the settings are saved, and the loop may end.
    QCOMPARE(f.folder.read(closeDump), QByteArray("09-12 14:05:31 - order: 12345\r\n"));
    QVERIFY(f.core().settingsFile.saved());
    QCOMPARE(f.calls.filter(u"quit"_qs).size(), 1);
    QVERIFY(!f.window().isVisible());
    // The close does not write the exit log; only end() does.
    QVERIFY(!f.folder.exists(exitLog));

    f.bridge->end();
    QCOMPARE(f.folder.exists(exitLog), logFiles);
    if (logFiles)
        QCOMPARE(f.folder.read(exitLog), QByteArray("09-12 14:05:31 - order: 12345\r\n"));
    // After end() the front no longer has a window.
    QVERIFY(!f.front->window());
}

// The updater's hand-over ends the program without a close request: only the destruction steps run.
void TestShutdown::endWithoutCloseRequest() {
    BridgeFixture f;
    QVERIFY(!f.core().settingsFile.saved());
    f.bridge->end();
    QVERIFY(f.core().settingsFile.saved());
    QVERIFY(f.folder.exists(exitLog));
    // With no close request, no close-time dump is written.
    QVERIFY(f.folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs).isEmpty());
    // end() also stops the poller's controller timer.
    QVERIFY(!f.core().poller.RVXController().isActive());
}

void TestShutdown::unwritableDumpDoesNotBlockClosing() {
    BridgeFixture f;
    // With a plain file where the RVX folder should be, every write below RVX fails, so the dump
    // cannot be made.
    QVERIFY(QDir(f.folder.path(QStringLiteral("RVX"))).removeRecursively());
    f.folder.write(QStringLiteral("RVX"), "a file where the folder should be");
    f.core().log.append(QStringLiteral(" - order: 1"));

    f.window().close();

    // The failed dump is logged as a second line rather than stopping the close; the settings are
    // still saved and quit is still asked for.
    QCOMPARE(f.core().log.lines().size(), 2);
    QVERIFY(f.core().log.lines().constFirst().contains(u"order: 1"));
    QVERIFY(f.core().log.lines().constLast().contains(u" - ERR: Kan bestand "));
    QVERIFY(f.core().settingsFile.saved());
    QCOMPARE(f.calls.filter(u"quit"_qs).size(), 1);
}

void TestShutdown::closeDuringScanWaitsForScanEnd() {
    BridgeFixture f;
    f.useInboxAndOutbox();
    f.folder.write(QStringLiteral("inbox/a.xml"), orderFile(QStringLiteral("1")));
    f.folder.write(QStringLiteral("inbox/b.xml"), orderFile(QStringLiteral("2")));
    f.clock.advanceMs(5000);

    QStringList seenAtPumps;
    // Runs each time the scan pumps pending events. The first pump asks to close; later pumps
    // double-click the tray icon, which must not bring the window back.
    f.operatorPort.onPendingEvents = [&] {
        seenAtPumps.append(f.calls.join(u','));
        if (f.operatorPort.pendingEventPumps == 1)
            f.window().close();
        else // the operator double-clicks the tray icon while the scan still runs
            f.window().tray().doubleClicked();
    };
    f.calls.clear();
    f.core().poller.RVXControllerTimer();
    QVERIFY(!f.window().isVisible());

    // The close took effect at the first pause: dumped and saved at once, but the end waited for the scan.
    QCOMPARE(seenAtPumps,
             (QStringList{QString(), u"closeAccepted"_qs, u"closeAccepted"_qs, u"closeAccepted"_qs}));
    // quit is asked for only after the scan has finished.
    QCOMPARE(f.calls, (QStringList{u"closeAccepted"_qs, u"quit"_qs}));
    QCOMPARE(f.folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs).size(), 1);
    // Both were taken in; without a booking plugged in they wait, claimed, for one.
    QCOMPARE(f.folder.list(QStringLiteral("inbox")).filter(u".xml."_qs).size(), 2);
    QCOMPARE(f.folder.list(QStringLiteral("RVX/BACKUPS/IN")), (QStringList{u"a.xml"_qs, u"b.xml"_qs}));
}

void TestShutdown::secondCloseRequestIsIgnored() {
    BridgeFixture f;
    f.window().close();
    // The first close's dump is removed, so the file would reappear only if the second request ran
    // the close again.
    QVERIFY(QFile::remove(f.folder.path(closeDump)));
    f.window().tray().action(QStringLiteral("Sluirten1"))->trigger();
    QVERIFY(!f.folder.exists(closeDump));
    QCOMPARE(f.calls.filter(u"quit"_qs).size(), 1);
}

void TestShutdown::settingsSurviveRestart() {
    TestFolder folder;
    FakeClock clock;
    FakeOperator operatorPort;
    const QString inbox = folder.mkdir(QStringLiteral("inbox"));
    {
        // Scoped so that the first bridge ends and is gone before the second reads the same
        // folder.
        RunningBridge first(folder.path(), clock, operatorPort);
        WindowFront firstWindow(first, operatorPort);
        first.start();
        auto *field = firstWindow.window()->findChild<QLineEdit *>(QStringLiteral("xRVXInkomend"));
        field->clear();
        // Typed key by key as the operator would, so the field's own edit handling stores the
        // value.
        QTest::keyClicks(field, inbox);
        firstWindow.window()->findChild<QCheckBox *>(QStringLiteral("Kentekens"))->setChecked(true);
        firstWindow.window()->close();
        first.end();
    }
    QVERIFY(folder.read(QStringLiteral("DravelRVX.xml"))
                .contains(QByteArray("<xRVXInkomend_Text>" + inbox.toUtf8() + "</")));

    RunningBridge second(folder.path(), clock, operatorPort);
    WindowFront secondWindow(second, operatorPort);
    second.start();
    QCOMPARE(secondWindow.window()->findChild<QLineEdit *>(QStringLiteral("xRVXInkomend"))->text(), inbox);
    QVERIFY(secondWindow.window()->findChild<QCheckBox *>(QStringLiteral("Kentekens"))->isChecked());
    // The value reaches the core settings as well as the widget.
    QCOMPARE(second.core().settings.text(Setting::xRVXInkomend), inbox);
}

// The close saved the settings; what changes after it (a scan still running) is not saved again.
void TestShutdown::endSavesAgainOnlyWithoutEarlierSave() {
    BridgeFixture f;
    // 7 is set before the close and 9 after it. Finding 7 in the file shows that end() did not
    // save again after the close.
    f.core().settings.setText(Setting::RVX_BDR, QStringLiteral("7"));
    f.window().close();
    f.core().settings.setText(Setting::RVX_BDR, QStringLiteral("9"));
    f.bridge->end();
    QVERIFY(f.folder.read(QStringLiteral("DravelRVX.xml")).contains("<RVX_BDR_Text>7</RVX_BDR_Text>"));

    // Without a close request (the updater's hand-over) the end is the only save.
    BridgeFixture handOver;
    // With no close, 9 is saved by end() alone.
    handOver.core().settings.setText(Setting::RVX_BDR, QStringLiteral("9"));
    handOver.bridge->end();
    QVERIFY(handOver.folder.read(QStringLiteral("DravelRVX.xml")).contains("<RVX_BDR_Text>9</RVX_BDR_Text>"));
}

QTEST_MAIN(TestShutdown)
#include "test_shutdown.moc"
