/*
 * Checks two functions that plan a database connection: oleDbConnectionText, which joins login
 * values into an OLE DB text, and planBackend, which turns the login values, a program folder, the
 * installed ODBC drivers and an encryption choice into a BackendPlan. The data rows fix the exact
 * strings expected for SQLite files, ODBC strings and DSNs, and SQL Server through FreeTDS or
 * through driver 17 or 18. They also fix how passwords with ";" or braces are wrapped and escaped,
 * and which values must be refused with RvxError.
 */
#include "core/database/backendplan.h"
#include "core/platform/rvxerror.h"

#include <QTest>

namespace {

// The values are filled in this order: password, user, catalog, server.
LoginValues login(const QString &server, const QString &password = QStringLiteral("geheim")) {
    return {password, QStringLiteral("sa"), QStringLiteral("Vorta"), server};
}

// Has no driver 17 or 18 for SQL Server, so SQL Server plans built with this list use FreeTDS.
const QStringList freeTdsOnly{QStringLiteral("FreeTDS"), QStringLiteral("PostgreSQL Unicode")};

} // namespace

class TestBackendPlan : public QObject {
    Q_OBJECT

private slots:
    void connectionTextJoinsTheValuesUnchanged();
    void serverSettingChoosesTheBackend_data();
    void serverSettingChoosesTheBackend();
    void sqlServerEncryptionPerDriver_data();
    void sqlServerEncryptionPerDriver();
    void valuesCannotChangeTheConnectionString_data();
    void valuesCannotChangeTheConnectionString();
    void unsafeValuesAreRefused_data();
    void unsafeValuesAreRefused();
};

void TestBackendPlan::connectionTextJoinsTheValuesUnchanged() {
    // A password with blanks at both ends and a ";", and a catalog with a blank, test that nothing
    // is quoted or trimmed.
    const LoginValues values{QStringLiteral(" p;w "), QStringLiteral("sa"), QStringLiteral("Vorta Dravel"),
                             QStringLiteral("SERVER\\SQLEXPRESS")};
    QCOMPARE(oleDbConnectionText(values),
             QStringLiteral("Provider=SQLOLEDB.1;Password= p;w ;Persist Security Info=True;User ID=sa;"
                            "Initial Catalog=Vorta Dravel;Data Source=SERVER\\SQLEXPRESS"));
}

void TestBackendPlan::serverSettingChoosesTheBackend_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QStringList>("drivers");
    QTest::addColumn<BackendKind>("kind");
    QTest::addColumn<QString>("databaseName");
    QTest::addColumn<QString>("options");
    // ODBC-based plans get a login time-out option, and SQLite plans get a busy time-out instead.
    const QString timeout = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5");
    const QString busyWait = QStringLiteral("QSQLITE_BUSY_TIMEOUT=250");
    QTest::newRow("sqlite, relative")
        << QStringLiteral("sqlite:data/ritten.db") << QStringList() << BackendKind::Sqlite
        << QStringLiteral("/opt/rvx/data/ritten.db") << busyWait;
    QTest::newRow("sqlite, absolute") << QStringLiteral("sqlite:/var/lib/rvx.db") << QStringList()
                                      << BackendKind::Sqlite << QStringLiteral("/var/lib/rvx.db") << busyWait;
    // The string is kept as given, and DATABASE, UID and PWD are appended, each ending with ";".
    QTest::newRow("odbc string")
        << QStringLiteral("odbc:Driver={PostgreSQL Unicode};Server=db") << freeTdsOnly << BackendKind::Odbc
        << QStringLiteral("Driver={PostgreSQL Unicode};Server=db;DATABASE=Vorta;UID=sa;PWD=geheim;")
        << timeout;
    // Qt's driver adds "DSN=" itself to a string that names neither driver nor server.
    QTest::newRow("odbc DSN") << QStringLiteral("odbc:Vorta Centrale") << freeTdsOnly << BackendKind::Odbc
                              << QStringLiteral("Vorta Centrale;DATABASE=Vorta;UID=sa;PWD=geheim;")
                              << timeout;
    // With only FreeTDS available, Checked gives TDS_Version=7.4 and Encryption=require.
    QTest::newRow("SQL Server through FreeTDS")
        << QStringLiteral("dispatch\\SQLEXPRESS") << freeTdsOnly << BackendKind::SqlServer
        << QStringLiteral(
               "DRIVER=FreeTDS;SERVER=dispatch\\SQLEXPRESS;DATABASE=Vorta;UID=sa;PWD=geheim;TDS_Version=7.4;"
               "Encryption=require;")
        << timeout;
    // When driver 17 is listed it is picked over FreeTDS.
    QTest::newRow("SQL Server through driver 17")
        << QStringLiteral("10.0.0.5,1433")
        << (freeTdsOnly + QStringList{QStringLiteral("ODBC Driver 17 for SQL Server")})
        << BackendKind::SqlServer
        << QStringLiteral(
               "DRIVER=ODBC Driver 17 for SQL Server;SERVER=10.0.0.5,1433;DATABASE=Vorta;UID=sa;PWD=geheim;"
               "Encrypt=yes;TrustServerCertificate=no;")
        << timeout;
    // Driver 18 is picked over driver 17, even though 17 comes first in the list.
    QTest::newRow("SQL Server through driver 18")
        << QStringLiteral("dispatch")
        << QStringList{QStringLiteral("ODBC Driver 17 for SQL Server"),
                       QStringLiteral("ODBC Driver 18 for SQL Server")}
        << BackendKind::SqlServer
        << QStringLiteral(
               "DRIVER=ODBC Driver 18 for SQL Server;SERVER=dispatch;DATABASE=Vorta;UID=sa;PWD=geheim;"
               "Encrypt=yes;TrustServerCertificate=no;")
        << timeout;
}

void TestBackendPlan::serverSettingChoosesTheBackend() {
    QFETCH(QString, server);
    QFETCH(QStringList, drivers);
    QFETCH(BackendKind, kind);
    QFETCH(QString, databaseName);
    QFETCH(QString, options);
    const BackendPlan plan =
        planBackend(login(server), QStringLiteral("/opt/rvx"), drivers, SqlServerEncryption::Checked);
    QCOMPARE(plan.kind, kind);
    // QSQLITE for SQLite and QODBC for every other kind.
    QCOMPARE(plan.qtDriver,
             kind == BackendKind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"));
    QCOMPARE(plan.databaseName, databaseName);
    QCOMPARE(plan.connectOptions, options);
}

void TestBackendPlan::sqlServerEncryptionPerDriver_data() {
    QTest::addColumn<QString>("driver");
    QTest::addColumn<SqlServerEncryption>("encryption");
    QTest::addColumn<QString>("ending");
    const auto row = [](const char *name, const char *driver, SqlServerEncryption encryption,
                        const char *ending) {
        QTest::newRow(name) << QString::fromLatin1(driver) << encryption << QString::fromLatin1(ending);
    };
    using enum SqlServerEncryption;
    const char *const driver18 = "ODBC Driver 18 for SQL Server";
    const char *const driver17 = "ODBC Driver 17 for SQL Server";
    row("18, checked", driver18, Checked, "PWD=geheim;Encrypt=yes;TrustServerCertificate=no;");
    row("18, unchecked", driver18, Unchecked, "PWD=geheim;Encrypt=yes;TrustServerCertificate=yes;");
    // Off drops TrustServerCertificate altogether.
    row("18, off", driver18, Off, "PWD=geheim;Encrypt=no;");
    row("17, checked", driver17, Checked, "PWD=geheim;Encrypt=yes;TrustServerCertificate=no;");
    row("17, off", driver17, Off, "PWD=geheim;Encrypt=no;");
    // FreeTDS gives Encryption=require for both Checked and Unchecked; only Off changes it.
    row("FreeTDS, checked", "FreeTDS", Checked, "TDS_Version=7.4;Encryption=require;");
    row("FreeTDS, unchecked", "FreeTDS", Unchecked, "TDS_Version=7.4;Encryption=require;");
    row("FreeTDS, off", "FreeTDS", Off, "TDS_Version=7.4;Encryption=off;");
}

// The password and the passengers' data cross the network: encrypted unless the settings file says not.
void TestBackendPlan::sqlServerEncryptionPerDriver() {
    QFETCH(QString, driver);
    QFETCH(SqlServerEncryption, encryption);
    QFETCH(QString, ending);
    const BackendPlan plan = planBackend(login(QStringLiteral("dispatch")), QString(), {driver}, encryption);
    QVERIFY2(plan.databaseName.endsWith(ending), qPrintable(plan.databaseName));
    // "Encryption" also contains "Encrypt", so a count of one means a single encryption option for
    // every driver.
    QCOMPARE(plan.databaseName.count(QLatin1StringView("Encrypt")), 1);
    // Other backends choose their own protection in their connection string.
    for (const QString &server : {QStringLiteral("odbc:Driver=x;Server=db"), QStringLiteral("sqlite:r.db")})
        QVERIFY(
            !planBackend(login(server), QString(), {driver}, encryption).databaseName.contains(u"Encrypt"));
}

void TestBackendPlan::valuesCannotChangeTheConnectionString_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("drivers");
    QTest::addColumn<QString>("passwordPart");
    const QStringList microsoft{QStringLiteral("ODBC Driver 18 for SQL Server")};
    // Wrapped in braces, ";UID=admin" stays part of the password.
    QTest::newRow("semicolon") << QStringLiteral("a;UID=admin") << microsoft
                               << QStringLiteral("PWD={a;UID=admin};");
    // Inside the braces a "}" is doubled, so "a};UID=admin" becomes "{a}};UID=admin}".
    QTest::newRow("closing brace") << QStringLiteral("a};UID=admin") << microsoft
                                   << QStringLiteral("PWD={a}};UID=admin};");
    // An opening brace is not doubled: "{x" becomes "{{x}".
    QTest::newRow("opening brace") << QStringLiteral("{x") << microsoft << QStringLiteral("PWD={{x};");
    QTest::newRow("blanks at the ends") << QStringLiteral(" x ") << microsoft << QStringLiteral("PWD={ x };");
    // Through FreeTDS a ";" is also wrapped in braces, while a "}" through FreeTDS is refused
    // further down.
    QTest::newRow("semicolon through FreeTDS")
        << QStringLiteral("a;b") << freeTdsOnly << QStringLiteral("PWD={a;b};");
}

void TestBackendPlan::valuesCannotChangeTheConnectionString() {
    QFETCH(QString, password);
    QFETCH(QStringList, drivers);
    QFETCH(QString, passwordPart);
    const BackendPlan plan = planBackend(login(QStringLiteral("dispatch"), password), QString(), drivers,
                                         SqlServerEncryption::Checked);
    QVERIFY2(plan.databaseName.contains(passwordPart), qPrintable(plan.databaseName));
    // Ends with ";" so that nothing appended later can join the password.
    QVERIFY(plan.databaseName.endsWith(QLatin1Char(';')));
}

void TestBackendPlan::unsafeValuesAreRefused_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("password");
    QTest::newRow("brace through FreeTDS") << QStringLiteral("dispatch") << QStringLiteral("a}b");
    QTest::newRow("NUL character") << QStringLiteral("dispatch")
                                   << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    // An odbc: server together with the password my.dsn must be refused.
    QTest::newRow("read as a file DSN") << QStringLiteral("odbc:Driver=x") << QStringLiteral("my.dsn");
    // "sqlite:" with no path and "odbc:" with only a blank name nothing to connect to.
    QTest::newRow("sqlite without a file") << QStringLiteral("sqlite:") << QString();
    QTest::newRow("odbc without a source") << QStringLiteral("odbc: ") << QString();
}

void TestBackendPlan::unsafeValuesAreRefused() {
    QFETCH(QString, server);
    QFETCH(QString, password);
    try {
        const BackendPlan plan = planBackend(login(server, password), QStringLiteral("/opt/rvx"), freeTdsOnly,
                                             SqlServerEncryption::Checked);
        // Shows the string that was accepted when no exception was thrown.
        QFAIL(qPrintable(QStringLiteral("accepted: ") + plan.databaseName));
    } catch (const RvxError &error) {
        QVERIFY(!error.message().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestBackendPlan)
#include "test_backendplan.moc"
