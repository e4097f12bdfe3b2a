/*
 * Creates and removes the database of one measurement. For SQLite it makes bench.db in the
 * object's temporary folder. For PostgreSQL it creates a uniquely named database through the
 * server's maintenance database, loads the schema script statement by statement through an
 * AdoConnection, and drops the database again in the destructor. applyTo and directConnection
 * derive the bridge's login settings and Qt Sql's connection string from the same backend and
 * name.
 */
#include "scratchdatabase.h"

#include "core/database/adoconnection.h"
#include "core/database/sqlitefile.h"
#include "core/database/sqlscript.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Together with the process id, this keeps the names of one process's scratch databases apart: the
// second one made by process 4242 is rvx_bench_4242_2.
int scratchCount = 0;

QString postgresLogin() {
    // The password is wrapped in braces, the ODBC connection-string form for a value that may hold
    // a semicolon.
    return qEnvironmentVariable("RVX_PG_ODBC") +
           QStringLiteral("UID=%1;PWD={%2};")
               .arg(qEnvironmentVariable("RVX_PG_USER"), qEnvironmentVariable("RVX_PG_PASSWORD"));
}

// Runs a statement on the server's maintenance database, for CREATE and DROP DATABASE.
void onMaintenance(const QString &statement) {
    const QString connection = QStringLiteral("bench-maintenance");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connection);
        db.setDatabaseName(postgresLogin() + QStringLiteral("Database=postgres;"));
        if (!db.open())
            throw RvxError(db.lastError().text());
        QSqlQuery query(db);
        if (!query.exec(statement))
            throw RvxError(statement + QStringLiteral(": ") + query.lastError().text());
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace

QString ScratchDatabase::postgresMissing() {
    return qEnvironmentVariable("RVX_PG_ODBC").isEmpty()
               ? QStringLiteral("RVX_PG_ODBC is not set (./test.sh starts a server)")
               : QString();
}

QString ScratchDatabase::nameOf(Backend backend) {
    return backend == Backend::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

ScratchDatabase::ScratchDatabase(Backend backend)
    : backend_(backend) {
    if (backend_ == Backend::Sqlite) {
        sqlitefile::createIfMissing(folder_.filePath(QStringLiteral("bench.db")));
        return;
    }
    if (!postgresMissing().isEmpty())
        throw RvxError(postgresMissing());
    const QString name =
        QStringLiteral("rvx_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(++scratchCount);
    onMaintenance(QStringLiteral("CREATE DATABASE ") + name);
    // Set before applyTo, which reads it for the login database, and only once the CREATE has
    // succeeded.
    name_ = name;
    Settings settings;
    applyTo(settings);
    const ProgramFolders folders(folder_.path());
    AdoConnection schema(settings, folders);
    QFile script(QStringLiteral(RVX_SCHEMA_DIR "/postgresql.sql"));
    if (!script.open(QIODevice::ReadOnly))
        throw RvxError(QStringLiteral("schema/postgresql.sql is missing"));
    // Each statement of the script runs on its own, with write access.
    for (const QString &statement : splitSqlScript(QString::fromUtf8(script.readAll())))
        schema.execute(statement, {}, AdoConnection::Access::Write);
}

ScratchDatabase::~ScratchDatabase() {
    // Empty for SQLite, whose file goes with the temporary folder.
    if (name_.isEmpty())
        return;
    try {
        // FORCE lets the drop go through while connections to the database are still open.
        onMaintenance(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    } catch (const RvxError &) {
        // A scratch database left behind goes with the throwaway server.
    }
}

void ScratchDatabase::applyTo(Settings &settings) const {
    if (backend_ == Backend::Sqlite) {
        settings.setText(Setting::xLoginServer,
                         QStringLiteral("sqlite:") + folder_.filePath(QStringLiteral("bench.db")));
        return;
    }
    settings.setText(Setting::xLoginServer, QStringLiteral("odbc:") + qEnvironmentVariable("RVX_PG_ODBC"));
    settings.setText(Setting::xLoginDatabase, name_);
    settings.setText(Setting::xLoginSQL, qEnvironmentVariable("RVX_PG_USER"));
    settings.setText(Setting::xPaswoordSQL, qEnvironmentVariable("RVX_PG_PASSWORD"));
}

QString ScratchDatabase::directConnection() const {
    if (backend_ == Backend::Sqlite)
        return folder_.filePath(QStringLiteral("bench.db"));
    return postgresLogin() + QStringLiteral("Database=%1;").arg(name_);
}

QString ScratchDatabase::directDriver() const {
    return backend_ == Backend::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC");
}
