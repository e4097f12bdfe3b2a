// A database address that accepts a link and then never answers (a server that hangs, a firewall that
// swallows everything after the handshake), with orders waiting: the real service program tries one
// connect for all of them, not one per file, and a stop signal still ends it.
#include "bookingfolder.h"
#include "tcpproxy.h"
#include "testfolder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

class TestSilentDatabase : public QObject {
    Q_OBJECT

private slots:
    void oneConnectServesEveryWaitingFile_data();
    void oneConnectServesEveryWaitingFile();
};

void TestSilentDatabase::oneConnectServesEveryWaitingFile_data() {
    QTest::addColumn<QString>("server"); // %1: the silent listener's port
    QTest::addColumn<bool>("throughPostgresDriver");
    QTest::newRow("SQL Server address, FreeTDS") << u"127.0.0.1,%1"_qs << false;
    QTest::newRow("ODBC string, psqlODBC")
        << u"odbc:Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;"_qs << true;
}

void TestSilentDatabase::oneConnectServesEveryWaitingFile() {
    QFETCH(QString, server);
    QFETCH(bool, throughPostgresDriver);
    // The test server's environment registers the driver without its connection log in /tmp.
    if (throughPostgresDriver && qEnvironmentVariableIsEmpty("RVX_PG_ODBC"))
        QSKIP("RVX_PG_ODBC is not set: run ./test.sh, which starts a PostgreSQL test server");
    const TcpProxy silent; // nobody behind it
    TestFolder folder;
    const QString work = folder.path(u"work"_qs);
    prepareBookingFolder(work);
    QByteArray settings = folder.read(u"work/DravelRVX.xml"_qs);
    settings.replace("sqlite:rvx.db", server.arg(silent.port()).toLatin1());
    folder.write(u"work/DravelRVX.xml"_qs, settings);
    const QByteArray order = folder.read(u"work/inbox/order.xml"_qs);
    constexpr int files = 20;
    for (int i = 1; i < files; ++i)
        folder.write(
            u"work/inbox/order%1.xml"_qs.arg(i),
            QByteArray(order).replace("<orderId>4711</orderId>",
                                      QByteArray("<orderId>" + QByteArray::number(4711 + i) + "</orderId>")));

    QProcess bridge;
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(u"RVX_TEST_SCAN_INTERVAL_MS"_qs, u"50"_qs);
    bridge.setProcessEnvironment(environment);
    bridge.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bridge.start(QStringLiteral(RVX_SERVICE_PROGRAM), {u"--folder"_qs, work});
    QVERIFY(bridge.waitForStarted());
    QByteArray out;
    const auto output = [&] {
        return out += bridge.readAllStandardOutput();
    };

    // The second connect comes after a pause behind the first; by then the first one's failure has
    // reached every waiting order (each is named once, when it is first tried).
    QTRY_VERIFY_WITH_TIMEOUT(silent.linksAccepted() >= 2, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(output().count(" - order: "), qsizetype(files), 1000);
    QCOMPARE(silent.linksAccepted(), 2);

    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(bridge.processId()), SIGTERM);
    QVERIFY(bridge.waitForFinished(20000));
    qInfo("stopped %lld ms after SIGTERM", qlonglong(stopping.elapsed()));
    // The connect in flight gives up after its login time-out, and the scan stops between two records:
    // the orderly stop, with its last line.
    QCOMPARE(bridge.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bridge.exitCode(), 0);
    QVERIFY2(output().trimmed().endsWith(" - Gestopt"), out.right(2000).constData());
    // Nothing was refused while the database was away: every order waits in its claimed file.
    QCOMPARE(acknowledgements(work), QStringList());
    QCOMPARE(folder.list(u"work/inbox"_qs).filter(QRegularExpression(u"\\.rvxclaim$"_qs)).size(), files);
}

QTEST_GUILESS_MAIN(TestSilentDatabase)
#include "test_silentdatabase.moc"
