// The notify protocol against a real datagram socket, as systemd listens on it.
#include "core/bridge/servicenotifier.h"
#include "notifysocket.h"
#include "testfolder.h"

#include <QTest>

#include <unistd.h>

class TestServiceNotifier : public QObject {
    Q_OBJECT

private slots:
    // Clearing the three variables before every test keeps one test's environment from reaching
    // the next.
    void init();
    // Running init again after each test also leaves the process environment as it was found.
    void cleanup() { init(); }
    void readyStatusWatchdogStopping_data();
    void readyStatusWatchdogStopping();
    void watchdogInterval_data();
    void watchdogInterval();
    void withoutListenerNothingBreaks_data();
    void withoutListenerNothingBreaks();
    void listenerThatDoesNotReadNeverBlocks();
};

void TestServiceNotifier::init() {
    for (const char *name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
        qunsetenv(name);
}

void TestServiceNotifier::readyStatusWatchdogStopping_data() {
    QTest::addColumn<bool>("abstract");
    QTest::newRow("socket file") << false;
    QTest::newRow("abstract name") << true;
}

void TestServiceNotifier::readyStatusWatchdogStopping() {
    QFETCH(bool, abstract);
    TestFolder folder;
    // An empty path asks NotifySocket for an abstract name. Otherwise the socket file is made in
    // the test folder.
    NotifySocket systemd(abstract ? QString() : folder.path());
    qputenv("NOTIFY_SOCKET", systemd.name());
    // 100000 µs is a 100 ms watchdog. WATCHDOG_PID names this process, so the watchdog applies to
    // it.
    qputenv("WATCHDOG_USEC", "100000");
    qputenv("WATCHDOG_PID", QByteArray::number(::getpid()));

    ServiceNotifier service;
    QVERIFY(service.active());
    service.ready();
    // READY=1 must be the first datagram that arrives.
    QCOMPARE(systemd.messages().value(0), QByteArray("READY=1"));
    // The pings come from the event loop, every 50 ms.
    QTRY_VERIFY(systemd.messages().count("WATCHDOG=1") >= 3);

    service.status(u"Laatste scan 13-12 03:10:05,\nvandaag 2 geboekt; één fout"_qs);
    // The newline becomes a space so the status stays one line, and the non-ASCII letters are sent
    // as UTF-8.
    QCOMPARE(systemd.last("STATUS="),
             u"Laatste scan 13-12 03:10:05, vandaag 2 geboekt; één fout"_qs.toUtf8());

    service.stopping();
    QVERIFY(systemd.received("STOPPING=1"));
    // After STOPPING=1 the pings must stop. The count may not grow during 200 ms, which is four
    // ping intervals.
    const qsizetype pings = systemd.messages().count("WATCHDOG=1");
    QTest::qWait(200);
    QCOMPARE(systemd.messages().count("WATCHDOG=1"), pings);
}

void TestServiceNotifier::watchdogInterval_data() {
    QTest::addColumn<QByteArray>("usec");
    QTest::addColumn<QByteArray>("pid");
    QTest::addColumn<int>("intervalMs");
    const QByteArray own = QByteArray::number(::getpid());
    QTest::newRow("no watchdog") << QByteArray() << QByteArray() << 0;
    // Half of 30000000 µs is 15000 ms. When WATCHDOG_PID is absent, the watchdog counts as meant
    // for this process.
    QTest::newRow("half of 30 s") << QByteArray("30000000") << QByteArray() << 15000;
    QTest::newRow("for this process") << QByteArray("30000000") << own << 15000;
    // A WATCHDOG_PID of another process turns the pings off.
    QTest::newRow("for another process") << QByteArray("30000000") << QByteArray("1") << 0;
    QTest::newRow("zero") << QByteArray("0") << QByteArray() << 0;
    QTest::newRow("not a number") << QByteArray("30s") << QByteArray() << 0;
    // 1 µs halves to less than a millisecond, yet the interval must be 1 ms and not 0, since 0
    // means no watchdog.
    QTest::newRow("below a millisecond still pings") << QByteArray("1") << QByteArray() << 1;
}

void TestServiceNotifier::watchdogInterval() {
    QFETCH(QByteArray, usec);
    QFETCH(QByteArray, pid);
    QFETCH(int, intervalMs);
    if (!usec.isEmpty())
        qputenv("WATCHDOG_USEC", usec);
    if (!pid.isEmpty())
        qputenv("WATCHDOG_PID", pid);
    QCOMPARE(ServiceNotifier::watchdogIntervalMs(), intervalMs);
}

void TestServiceNotifier::withoutListenerNothingBreaks_data() {
    QTest::addColumn<QByteArray>("socket");
    QTest::addColumn<bool>("active");
    QTest::newRow("no variable") << QByteArray() << false;
    // A relative name is rejected, so the notifier stays inactive.
    QTest::newRow("not a path") << QByteArray("notify") << false;
    // 201 bytes do not fit the path field of a Unix socket address, which holds 108 bytes on
    // Linux.
    QTest::newRow("too long") << QByteArray("/") + QByteArray(200, 'x') << false;
    // A well-formed path makes the notifier active even though nothing listens. Each send then
    // fails without stopping the calls that follow.
    QTest::newRow("nobody listens") << QByteArray("/nonexistent/notify") << true;
}

void TestServiceNotifier::withoutListenerNothingBreaks() {
    QFETCH(QByteArray, socket);
    QFETCH(bool, active);
    if (!socket.isEmpty())
        qputenv("NOTIFY_SOCKET", socket);
    qputenv("WATCHDOG_USEC", "20000");
    ServiceNotifier service;
    QCOMPARE(service.active(), active);
    service.ready();
    service.status(u"x"_qs);
    // The wait lets the 20 ms watchdog fire against the missing listener before stopping.
    QTest::qWait(50);
    service.stopping();
}

// A hung systemd fills the socket's queue; the bridge must go on (a blocked send would stop every scan).
void TestServiceNotifier::listenerThatDoesNotReadNeverBlocks() {
    TestFolder folder;
    NotifySocket systemd(folder.path());
    qputenv("NOTIFY_SOCKET", systemd.name());
    ServiceNotifier service;
    // A thousand datagrams that nobody reads fill the receive queue. The loop finishes only if
    // status() returns each time.
    for (int i = 0; i < 1000; ++i)
        service.status(QString::number(i));
    service.stopping();
    // The first status still arrived, so the socket was reachable before its queue filled.
    QVERIFY(systemd.received("STATUS=0"));
}

QTEST_GUILESS_MAIN(TestServiceNotifier)
#include "test_servicenotifier.moc"
