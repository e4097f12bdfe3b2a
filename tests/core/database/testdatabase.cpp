/*
 * Provides a database for each test on either backend. A TestDatabase creates a fresh SQLite file,
 * or a uniquely named PostgreSQL database reached through ODBC and loaded with the schema script.
 * It then writes the login settings so the code under test connects to it. Setup problems are
 * stored in problem_ instead of being thrown. A separate inspector connection, opened on first
 * use, serves the test's own exec, scalar, row and lock helpers. The destructor removes that
 * connection and drops the PostgreSQL database.
 */
#include "testdatabase.h"

#include "core/database/sqlitefile.h"
#include "core/database/sqlscript.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <atomic>

namespace {

// One atomic counter numbers connection names, files and databases, so none repeat within the
// process.
int nextNumber() {
    static std::atomic<int> counter{0};
    return ++counter;
}

QString environment(const char *name) {
    return qEnvironmentVariable(name);
}

QString describe(const QString &what, const QSqlError &error) {
    return what + QStringLiteral(": ") + error.text();
}

// The connection stays registered under connectionName even when open fails; the failure is only
// warned about.
QSqlDatabase openOdbc(const QString &connectionName, const QString &database) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
    db.setDatabaseName(TestDatabase::postgresConnectionString(database, environment("RVX_PG_USER"),
                                                              environment("RVX_PG_PASSWORD")));
    if (!db.open())
        qWarning("%s", qPrintable(describe(QStringLiteral("cannot reach the PostgreSQL test server"),
                                           db.lastError())));
    return db;
}

// CREATE and DROP DATABASE run on the server's maintenance database. Returns what went wrong.
QString onMaintenanceDatabase(const QString &statement) {
    // A fresh connection name for each call, removed again before returning.
    const QString connectionName = QStringLiteral("rvx-test-maintenance-%1").arg(nextNumber());
    QString problem;
    {
        QSqlDatabase db = openOdbc(connectionName, QStringLiteral("postgres"));
        QSqlQuery query(db);
        if (!query.exec(statement))
            problem = describe(statement, query.lastError());
    }
    QSqlDatabase::removeDatabase(connectionName);
    return problem;
}

QString postgresSchema() {
    QFile file(QStringLiteral(RVX_SCHEMA_DIR "/postgresql.sql"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TestDatabase::TestDatabase(Kind kind, const QString &folder, Settings &settings)
    : kind_(kind)
    , inspectorName_(QStringLiteral("rvx-test-inspector-%1").arg(nextNumber())) {
    if (kind_ == Kind::Sqlite) {
        // For example, folder/rides-3.db; a failed create is kept in problem_ and the settings
        // still point at the path.
        name_ = folder + QStringLiteral("/rides-%1.db").arg(nextNumber());
        try {
            sqlitefile::createIfMissing(name_);
        } catch (const RvxError &error) {
            problem_ = error.message();
        }
        settings.setText(Setting::xLoginServer, QStringLiteral("sqlite:") + name_);
        settings.setText(Setting::xLoginDatabase, QString());
        settings.setText(Setting::xLoginSQL, QString());
        settings.setText(Setting::xPaswoordSQL, QString());
        return;
    }
    // The application name in lower case, the process id and a counter make a database name unique
    // on a shared server.
    name_ = QStringLiteral("rvx_%1_%2_%3")
                .arg(QCoreApplication::applicationName().toLower())
                .arg(QCoreApplication::applicationPid())
                .arg(nextNumber());
    problem_ = onMaintenanceDatabase(QStringLiteral("CREATE DATABASE ") + name_);
    const QStringList schema = splitSqlScript(postgresSchema());
    if (schema.isEmpty())
        problem_ = QStringLiteral("schema/postgresql.sql is missing");
    for (const QString &statement : schema) {
        // Statements run only while problem_ is empty, so a failed CREATE DATABASE or statement
        // stops the rest.
        if (problem_.isEmpty() && !exec(statement))
            problem_ = QStringLiteral("schema/postgresql.sql does not load");
    }
    settings.setText(Setting::xLoginServer, QStringLiteral("odbc:") + environment("RVX_PG_ODBC"));
    settings.setText(Setting::xLoginDatabase, name_);
    settings.setText(Setting::xLoginSQL, environment("RVX_PG_USER"));
    settings.setText(Setting::xPaswoordSQL, environment("RVX_PG_PASSWORD"));
}

TestDatabase::~TestDatabase() {
    if (inspector_.isValid()) {
        inspector_.close();
        // The handle is dropped before removeDatabase so the connection has no user left.
        inspector_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(inspectorName_);
    }
    if (kind_ == Kind::Postgres) {
        const QString problem =
            onMaintenanceDatabase(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
        if (!problem.isEmpty())
            qWarning("%s", qPrintable(problem));
    }
}

QString TestDatabase::postgresMissingReason() {
    // An empty result means the PostgreSQL row can run.
    if (environment("RVX_PG_ODBC").isEmpty())
        return QStringLiteral("RVX_PG_ODBC is not set: run ./test.sh, which starts a PostgreSQL test server");
    return {};
}

QString TestDatabase::postgresConnectionString(const QString &database, const QString &user,
                                               const QString &password) {
    // The password is wrapped in braces, so a ';' inside it does not end the ODBC field.
    return environment("RVX_PG_ODBC") +
           QStringLiteral("Database=%1;UID=%2;PWD={%3};").arg(database, user, password);
}

// Opened on first use and reused afterwards; a failed SQLite open is only warned about, and the
// closed connection is still returned.
QSqlDatabase &TestDatabase::inspector() {
    if (inspector_.isValid())
        return inspector_;
    if (kind_ == Kind::Postgres) {
        inspector_ = openOdbc(inspectorName_, name_);
    } else {
        inspector_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), inspectorName_);
        inspector_.setDatabaseName(name_);
        if (!inspector_.open())
            qWarning("%s", qPrintable(describe(name_, inspector_.lastError())));
    }
    return inspector_;
}

// SQLite's BEGIN IMMEDIATE takes the file's write lock and ignores the table. On PostgreSQL,
// EXCLUSIVE mode inside a transaction lets others read the table but blocks their writes until
// releaseWriteLock.
bool TestDatabase::holdWriteLock(const QString &table) {
    if (kind_ == Kind::Sqlite)
        return exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!inspector().transaction()) {
        qWarning("%s", qPrintable(describe(QStringLiteral("transaction"), inspector().lastError())));
        return false;
    }
    return exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(table));
}

// Rolling back ends the transaction and with it the lock that holdWriteLock took.
bool TestDatabase::releaseWriteLock() {
    if (kind_ == Kind::Sqlite)
        return exec(QStringLiteral("ROLLBACK"));
    if (inspector().rollback())
        return true;
    qWarning("%s", qPrintable(describe(QStringLiteral("rollback"), inspector().lastError())));
    return false;
}

bool TestDatabase::exec(const QString &sql) {
    QSqlQuery query(inspector());
    if (query.exec(sql))
        return true;
    qWarning("%s", qPrintable(describe(sql, query.lastError())));
    return false;
}

// Returns the first column of the first row, or a null QVariant when the query fails or returns no
// row.
QVariant TestDatabase::scalar(const QString &sql) {
    QSqlQuery query(inspector());
    if (!query.exec(sql))
        qWarning("%s", qPrintable(describe(sql, query.lastError())));
    return query.next() ? query.value(0) : QVariant();
}

QVariantMap TestDatabase::row(const QString &sql) {
    QSqlQuery query(inspector());
    if (!query.exec(sql))
        qWarning("%s", qPrintable(describe(sql, query.lastError())));
    QVariantMap values;
    if (query.next()) {
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            values.insert(record.fieldName(i).toLower(), query.value(i));
    }
    return values;
}

// Only RvxError is caught; any other exception passes through.
QString thrownMessage(const std::function<void()> &action) {
    try {
        action();
    } catch (const RvxError &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

// Used as initTestCase_data, so that every test function of a test case runs once per backend.
void addBackendRows() {
    QTest::addColumn<TestDatabase::Kind>("backend");
    QTest::newRow("sqlite") << TestDatabase::Kind::Sqlite;
    QTest::newRow("postgresql") << TestDatabase::Kind::Postgres;
}
