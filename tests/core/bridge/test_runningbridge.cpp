// The bridge without a window: the common order of start and end steps, and a stop signal during a scan
// ends it only after the scan.
#include "core/bridge/consolefront.h"
#include "core/bridge/runningbridge.h"
#include "core/bridge/terminationsignals.h"
#include "fakeclock.h"
#include "fakeoperator.h"
#include "testfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <functional>

class TestRunningBridge : public QObject {
    Q_OBJECT

private slots:
    void startRestoresAndEndWrites();
    void stopSignalEndsTheScanBetweenRecords();
    void settingsOnlyLoadedWritesNothing();
    void tallyCountsAnswersThatWentOut();
    void frontStepsComeInTheirPlace();
};

namespace {

const QString exitLog = QStringLiteral("RVX/LOGS/RVX20261209140531.LOG");

const QByteArray storedSettings =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Configuration>\r\n  <Hoofdscherm>\r\n"
    "    <NormPos>10,20,772,544</NormPos>\r\n    <RVX_BDR_Text>7</RVX_BDR_Text>\r\n"
    "    <RVXLogboek_Checked>TRUE</RVXLogboek_Checked>\r\n    <Eigen>blijft</Eigen>\r\n"
    "  </Hoofdscherm>\r\n</Configuration>\r\n";

// Accepts every record and answers it under a name of its own; stores nothing.
class AcceptingBooking final : public BookingPort, public AnswerForm {
public:
    Booked VerwerkRit(QString, const KeyForRide &) override {
        if (onBooking)
            onBooking();
        return {true, QString::number(++accepted)};
    }
    QStringList newTemporaryKeys(int) override { return {}; }
    StoredRide finishStored(QStringView, const QString &) override { return {}; }
    QByteArray bytes(const QString &orderId, const QString &code) const override {
        return (orderId + u':' + code).toUtf8();
    }
    QStringList names(const QString &orderId, const QString &) const override {
        return {QStringLiteral("answer_%1.xml").arg(orderId)};
    }
    int accepted = 0;
    std::function<void()> onBooking;
};

struct Headless {
    Headless() {
        QObject::connect(&bridge, &RunningBridge::quitRequested, [this] { ++quits; });
    }
    // Started, with processing on between an inbox and an outbox of its own.
    void startProcessing() {
        bridge.start();
        Settings &settings = bridge.core().settings;
        settings.setText(Setting::xRVXInkomend, folder.mkdir(QStringLiteral("inbox")));
        settings.setText(Setting::xRVXUitgaand, folder.mkdir(QStringLiteral("outbox")));
        settings.setFlag(Setting::RVX_Controle, true);
    }

    TestFolder folder;
    FakeClock clock;
    FakeOperator operatorPort;
    RunningBridge bridge{folder.path(), clock, operatorPort};
    ConsoleFront front{bridge, clock};
    int quits = 0;
};

// Notes what the bridge had done by each of its calls, and stands where a window would.
class RecordingFront final : public BridgeFront {
public:
    RecordingFront(RunningBridge &bridge, const QString &folder, FakeOperator &screen)
        : bridge_(bridge)
        , folder_(folder)
        , screen_(screen) {
        bridge_.setFront(this);
    }
    ~RecordingFront() override { bridge_.setFront(nullptr); }

    void restored() override { note(u"restored"_qs); }
    void shown() override { note(u"shown"_qs); }
    OperatorPort *screen() override { return &screen_; }
    void running() override { note(u"running"_qs); }
    void requestClose() override { bridge_.close(); }
    std::optional<WindowPlacement> placement() const override {
        WindowPlacement here;
        here.normPos = {5, 6, 7, 8};
        return here;
    }
    void ending() override { note(u"ending"_qs); }

    QStringList steps;

private:
    void note(const QString &step) {
        BridgeCore &core = bridge_.core();
        QFile settingsFile(folder_ + u"/DravelRVX.xml"_qs);
        const bool written =
            settingsFile.open(QIODevice::ReadOnly) && settingsFile.readAll() != storedSettings;
        steps.append(QStringLiteral("%1: timer %2, RVX_BDR %3, %4 boxes, exit log %5, file %6")
                         .arg(step, core.poller.RVXController().isActive() ? u"on"_qs : u"off"_qs,
                              core.settings.text(Setting::RVX_BDR))
                         .arg(screen_.shown.size())
                         .arg(QFile::exists(folder_ + u'/' + exitLog) ? u"yes"_qs : u"no"_qs,
                              written ? u"written"_qs : u"as stored"_qs));
    }

    RunningBridge &bridge_;
    QString folder_;
    FakeOperator &screen_;
};

} // namespace

void TestRunningBridge::startRestoresAndEndWrites() {
    Headless h;
    h.folder.write(QStringLiteral("DravelRVX.xml"), storedSettings);
    h.bridge.start();
    QVERIFY(h.bridge.core().poller.RVXController().isActive());
    QCOMPARE(h.bridge.core().settings.text(Setting::RVX_BDR), u"7"_qs);
    for (const auto *made : {"RVX/LOGS", "RVX/BACKUPS/IN", "RVX/BACKUPS/UIT", "Backups", "TempDownloads"})
        QVERIFY2(h.folder.exists(QString::fromLatin1(made)), made);

    h.bridge.core().log.append(QStringLiteral(" - order: 1"));
    h.bridge.core().settings.setText(Setting::RVX_BDR, QStringLiteral("8"));
    // No close request (the event loop ended otherwise): the end saves, dumps the log and writes the file.
    h.bridge.end();
    h.bridge.end();
    QVERIFY(!h.bridge.core().poller.RVXController().isActive());
    // The console's start line first, then what happened.
    const QByteArray logged = h.folder.read(exitLog);
    QVERIFY2(logged.startsWith("09-12 14:05:31 - Gestart: DravelRVX ") &&
                 logged.endsWith("\r\n09-12 14:05:31 - order: 1\r\n"),
             logged.constData());
    QVERIFY(h.folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs).isEmpty());
    const QByteArray written = h.folder.read(QStringLiteral("DravelRVX.xml"));
    QVERIFY2(written.contains("<RVX_BDR_Text>8</RVX_BDR_Text>"), written.constData());
    // The window's own entries and unknown ones go back as they came.
    QVERIFY2(written.contains("<NormPos>10,20,772,544</NormPos>"), written.constData());
    QVERIFY(written.contains("<Eigen>blijft</Eigen>"));
}

// A stop signal that arrives while a scan books ends the scan after the record being booked, though the
// event loop does not run meanwhile: what is left stays claimed for the next start.
void TestRunningBridge::stopSignalEndsTheScanBetweenRecords() {
    Headless h;
    TerminationSignals stopSignals;
    QObject::connect(&stopSignals, &TerminationSignals::closeRequested, [&] { h.front.requestClose(); });
    h.startProcessing();
    h.folder.write(QStringLiteral("inbox/a.xml"), fixture(QStringLiteral("orders/two_records.xml")));
    h.folder.write(QStringLiteral("inbox/b.xml"), fixture(QStringLiteral("orders/full_order.xml")));
    h.clock.advanceMs(5000);
    AcceptingBooking booking;
    h.bridge.plugInBooking(booking, booking);
    booking.onBooking = [&] {
        if (booking.accepted == 0)
            ::raise(SIGTERM); // systemctl stop, while the first record is booked
    };
    h.bridge.core().poller.RVXControllerTimer();
    QCoreApplication::processEvents(); // the loop takes the signal once the scan is over

    QCOMPARE(h.quits, 1);
    QCOMPARE(booking.accepted, 1);
    QCOMPARE(h.folder.list(QStringLiteral("outbox")), QStringList{QStringLiteral("answer_1.xml")});
    // Both were claimed together; their progress is on record for the next start.
    const QStringList inbox = h.folder.list(QStringLiteral("inbox"));
    QVERIFY2(inbox.filter(QStringLiteral(".rvxclaim")).size() == 2, qPrintable(inbox.join(u' ')));
    QVERIFY(h.folder.exists(QStringLiteral("RVX/VOORTGANG/voortgang.jsonl")));
    QCOMPARE(h.folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs).size(), 1);

    // A second stop request changes nothing.
    h.front.requestClose();
    QCOMPARE(h.quits, 1);
}

// The database test reads the settings and must leave the working folder as it found it.
void TestRunningBridge::settingsOnlyLoadedWritesNothing() {
    Headless h;
    h.folder.write(QStringLiteral("DravelRVX.xml"), storedSettings);
    h.bridge.loadSettings();
    QCOMPARE(h.bridge.core().settings.text(Setting::RVX_BDR), u"7"_qs);
    QVERIFY(!h.bridge.core().poller.RVXController().isActive());
    h.bridge.end();
    QCOMPARE(h.folder.list(QString()), QStringList{u"DravelRVX.xml"_qs});
    QCOMPARE(h.folder.read(QStringLiteral("DravelRVX.xml")), storedSettings);
}

// An answer that had to be made again (its backup copy could not be written at first) is counted once,
// when it goes out.
void TestRunningBridge::tallyCountsAnswersThatWentOut() {
    Headless h;
    h.startProcessing();
    h.bridge.core().settings.setFlag(Setting::RVXBackup, true);
    AcceptingBooking booking;
    h.bridge.plugInBooking(booking, booking);
    QVERIFY(QDir(h.folder.path(QStringLiteral("RVX/BACKUPS/UIT"))).removeRecursively());
    h.folder.write(QStringLiteral("RVX/BACKUPS/UIT"), "not a folder");
    h.folder.write(QStringLiteral("inbox/a.xml"), fixture(QStringLiteral("orders/two_records.xml")));
    h.folder.write(QStringLiteral("inbox/b.xml"), fixture(QStringLiteral("orders/full_order.xml")));
    h.clock.advanceMs(5000);

    h.bridge.core().poller.RVXControllerTimer();
    QVERIFY(h.folder.list(QStringLiteral("outbox")).isEmpty());
    QCOMPARE(h.bridge.tally().bookedToday(), 0);

    QVERIFY(QFile::remove(h.folder.path(QStringLiteral("RVX/BACKUPS/UIT"))));
    h.folder.mkdir(QStringLiteral("RVX/BACKUPS/UIT"));
    h.bridge.core().poller.RVXControllerTimer();
    QCOMPARE(h.folder.list(QStringLiteral("outbox")).size(), 3);
    QCOMPARE(h.bridge.tally().bookedToday(), 3);
    QCOMPARE(h.bridge.tally().refusedToday(), 0);
}

// The front's steps come after the settings are restored; the working folders are checked once it has
// shown itself; it goes after the settings file (which holds the place the front reported) and the exit
// dump are written.
void TestRunningBridge::frontStepsComeInTheirPlace() {
    TestFolder folder;
    FakeClock clock;
    FakeOperator screen;
    folder.write(QStringLiteral("DravelRVX.xml"), storedSettings);
    folder.write(QStringLiteral("TempDownloads"), "a file where the folder should be");
    RunningBridge bridge(folder.path(), clock, screen);
    RecordingFront front(bridge, folder.path(), screen);

    bridge.start();
    bridge.end();

    QCOMPARE(front.steps, (QStringList{
                              u"restored: timer on, RVX_BDR 7, 0 boxes, exit log no, file as stored"_qs,
                              u"shown: timer on, RVX_BDR 7, 0 boxes, exit log no, file as stored"_qs,
                              u"running: timer on, RVX_BDR 7, 1 boxes, exit log no, file as stored"_qs,
                              u"ending: timer off, RVX_BDR 7, 1 boxes, exit log yes, file written"_qs,
                          }));
    QVERIFY(screen.shown.constFirst().contains(u"TempDownloads"));
    const QByteArray written = folder.read(QStringLiteral("DravelRVX.xml"));
    QVERIFY2(written.contains("<NormPos>5,6,7,8</NormPos>"), written.constData());
}

QTEST_GUILESS_MAIN(TestRunningBridge)
#include "test_runningbridge.moc"
