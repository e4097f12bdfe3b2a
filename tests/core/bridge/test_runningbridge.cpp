// The bridge without a window: the common order of start and end steps, and a stop signal during a scan
// ends it only after the scan.
#include "core/bridge/consolefront.h"
#include "core/bridge/runningbridge.h"
#include "fakeclock.h"
#include "fakeoperator.h"
#include "testfolder.h"

#include <QTest>

class TestRunningBridge : public QObject {
    Q_OBJECT

private slots:
    void startRestoresAndEndWrites();
    void closeDuringScanWaitsForScanEnd();
    void settingsOnlyLoadedWritesNothing();
};

namespace {

const QString exitLog = QStringLiteral("RVX/LOGS/RVX20261209140531.LOG");

const QByteArray storedSettings =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Configuration>\r\n  <Hoofdscherm>\r\n"
    "    <NormPos>10,20,772,544</NormPos>\r\n    <RVX_BDR_Text>7</RVX_BDR_Text>\r\n"
    "    <RVXLogboek_Checked>TRUE</RVXLogboek_Checked>\r\n    <Eigen>blijft</Eigen>\r\n"
    "  </Hoofdscherm>\r\n</Configuration>\r\n";

// Accepts every record and answers it under a name of its own; stores nothing.
class AcceptingBooking final : public OrderHandler {
public:
    using OrderHandler::VerwerkRit;
    bool VerwerkRit(const QStringList &, QString &huidigeOrderId, const KeyForRide &) override {
        huidigeOrderId = QString::number(++accepted);
        return true;
    }
    QStringList newTemporaryKeys(int) override { return {}; }
    StoredRide finishStored(const QStringList &, const QString &, QString &) override {
        return StoredRide::NotStored;
    }
    QByteArray acknowledgement(const QString &orderId, const QString &code) override {
        return (orderId + u':' + code).toUtf8();
    }
    QStringList acknowledgementNames(const QString &orderId, const QString &) override {
        return {QStringLiteral("answer_%1.xml").arg(orderId)};
    }
    int accepted = 0;
};

struct Headless {
    Headless() {
        QObject::connect(&bridge, &RunningBridge::quitRequested, [this] { ++quits; });
    }

    TestFolder folder;
    FakeClock clock;
    FakeOperator operatorPort;
    RunningBridge bridge{folder.path(), clock, operatorPort};
    ConsoleFront front{bridge, clock};
    int quits = 0;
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
    QCOMPARE(h.folder.read(exitLog), QByteArray("09-12 14:05:31 - order: 1\r\n"));
    QVERIFY(h.folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs).isEmpty());
    const QByteArray written = h.folder.read(QStringLiteral("DravelRVX.xml"));
    QVERIFY2(written.contains("<RVX_BDR_Text>8</RVX_BDR_Text>"), written.constData());
    // The window's own entries and unknown ones go back as they came.
    QVERIFY2(written.contains("<NormPos>10,20,772,544</NormPos>"), written.constData());
    QVERIFY(written.contains("<Eigen>blijft</Eigen>"));
}

void TestRunningBridge::closeDuringScanWaitsForScanEnd() {
    Headless h;
    h.bridge.start();
    Settings &settings = h.bridge.core().settings;
    settings.setText(Setting::xRVXInkomend, h.folder.mkdir(QStringLiteral("inbox")));
    settings.setText(Setting::xRVXUitgaand, h.folder.mkdir(QStringLiteral("outbox")));
    settings.setFlag(Setting::RVX_Controle, true);
    h.folder.write(QStringLiteral("inbox/a.xml"), fixture(QStringLiteral("orders/full_order.xml")));
    h.folder.write(QStringLiteral("inbox/b.xml"), fixture(QStringLiteral("orders/full_order.xml")));
    h.clock.advanceMs(5000);
    AcceptingBooking booking;
    h.bridge.plugInBooking(booking);

    QList<int> quitsAtPumps;
    h.operatorPort.onPendingEvents = [&] {
        quitsAtPumps.append(h.quits);
        if (h.operatorPort.pendingEventPumps == 1)
            h.front.requestClose(); // the stop signal arrives at the first pause
    };
    h.bridge.core().poller.RVXControllerTimer();

    // Dumped at once, but the loop may end only once the scan has taken both files.
    QCOMPARE(quitsAtPumps, (QList<int>{0, 0, 0, 0}));
    QCOMPARE(h.quits, 1);
    const QStringList dumps = h.folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs);
    QCOMPARE(dumps.size(), 1);
    QVERIFY(h.folder.list(QStringLiteral("inbox")).isEmpty());
    QCOMPARE(h.bridge.tally().bookedToday(), 2);

    // A second stop signal changes nothing.
    QVERIFY(QFile::remove(h.folder.path(u"RVX/"_qs + dumps.first())));
    h.front.requestClose();
    QCOMPARE(h.quits, 1);
    QVERIFY(h.folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs).isEmpty());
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

QTEST_GUILESS_MAIN(TestRunningBridge)
#include "test_runningbridge.moc"
