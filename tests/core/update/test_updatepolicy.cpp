/*
 * Checks the two rules that limit updating: which update addresses are accepted and which program
 * locations count as a packaged install. An address is used only with the https scheme, in any
 * letter case, and a host. Plain http, other schemes, a missing host, a missing scheme and the
 * empty string are all refused.
 */
#include "core/update/updatepolicy.h"
#include "testfolder.h"

#include <QFile>
#include <QTest>

class TestUpdatePolicy : public QObject {
    Q_OBJECT

private slots:
    void httpsAddress_data();
    void httpsAddress();
    void packagedInstall();
};

void TestUpdatePolicy::httpsAddress_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("used");
    QTest::newRow("https") << "https://update.example.org/DravelRVX" << true;
    QTest::newRow("https with port, upper case") << "HTTPS://update.example.org:8443/x" << true;
    QTest::newRow("http") << "http://update.example.org/DravelRVX" << false;
    QTest::newRow("local file") << "file:///etc/shadow" << false;
    QTest::newRow("other scheme") << "ftp://update.example.org/x" << false;
    // Three slashes leave the host empty, so the address is refused even though the scheme is
    // right.
    QTest::newRow("no host") << "https:///etc/shadow" << false;
    QTest::newRow("no scheme") << "update.example.org/x" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdatePolicy::httpsAddress() {
    QFETCH(QString, url);
    QFETCH(bool, used);
    QCOMPARE(isHttpsAddress(url), used);
}

void TestUpdatePolicy::packagedInstall() {
    TestFolder folder;
    const QString program = folder.write(QStringLiteral("DravelRVX"), "program");
    // A program written into a test folder does not count as packaged, while /usr/bin and /usr/lib
    // do.
    QVERIFY(!isPackagedInstall(program));
    // The package's places belong to apt, whoever may write there; /usr/local is the administrator's.
    QVERIFY(isPackagedInstall(QStringLiteral("/usr/bin/DravelRVX")));
    QVERIFY(isPackagedInstall(QStringLiteral("/usr/lib/dravelrvx/DravelRVX")));
}

QTEST_GUILESS_MAIN(TestUpdatePolicy)
#include "test_updatepolicy.moc"
