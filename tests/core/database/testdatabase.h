#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>

class Settings;

// Where a database test runs: a new SQLite file, or a new database on the PostgreSQL test server
// (scripts/postgres.sh, environment RVX_PG_ODBC, RVX_PG_USER, RVX_PG_PASSWORD). Each instance has a
// database of its own, so test programs can run in parallel.
class TestDatabase {
public:
    enum class Kind { Sqlite, Postgres };

    // Makes the database with the bridge's schema and points the four login settings at it.
    TestDatabase(Kind kind, const QString &folder, Settings &settings);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Why PostgreSQL tests cannot run here; empty when they can.
    static QString postgresMissingReason();
    // The test server's ODBC connection string with database, login and password added.
    static QString postgresConnectionString(const QString &database, const QString &user,
                                            const QString &password);

    Kind kind() const { return kind_; }
    const QString &name() const { return name_; }

    // Why the database could not be made; empty when it is ready.
    const QString &problem() const { return problem_; }

    // Statements on a connection of the fixture's own, beside the layer under test. A failure is printed
    // as a warning; exec() then returns false, scalar() and row() give nothing.
    bool exec(const QString &sql);
    QVariant scalar(const QString &sql);
    // The first row of the result as column name (lower case) to value.
    QVariantMap row(const QString &sql);

    // The fixture's connection opens a write transaction and holds it, as another program may: on SQLite
    // the file's write lock, on PostgreSQL an EXCLUSIVE lock on `table` (reads pass, as on SQLite). Every
    // write of the layer (to that table) waits for it until releaseWriteLock(). False, with a warning,
    // when it fails.
    bool holdWriteLock(const QString &table = QStringLiteral("planning"));
    bool releaseWriteLock();

private:
    QSqlDatabase &inspector();

    Kind kind_;
    QString name_; // the file for SQLite, the database name for PostgreSQL
    QString problem_;
    QString inspectorName_;
    QSqlDatabase inspector_;
};

Q_DECLARE_METATYPE(TestDatabase::Kind)

// The two backends as global test data: every test function runs once on each.
void addBackendRows();

// The message of the RvxError that the action throws, or "(no error)".
QString thrownMessage(const std::function<void()> &action);

#include "core/database/adoconnection.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"
#include "testfolder.h"

#include <memory>

// What most database tests need: a folder, the settings, a database of the backend under test and the
// connection `ADO` to it.
struct LayerFixture {
    explicit LayerFixture(TestDatabase::Kind kind)
        : folders(folder.path())
        , database(kind, folder.path(), settings)
        , connection(settings, folders) {}

    TestFolder folder;
    Settings settings;
    ProgramFolders folders;
    TestDatabase database;
    AdoConnection connection;
};

// For init(): the fixture of the current backend row, or a skip when its server is not available.
#define RVX_START_BACKEND(fixture)                                                                           \
    do {                                                                                                     \
        QFETCH_GLOBAL(TestDatabase::Kind, backend);                                                          \
        if (backend == TestDatabase::Kind::Postgres && !TestDatabase::postgresMissingReason().isEmpty())     \
            QSKIP(qPrintable(TestDatabase::postgresMissingReason()));                                        \
        fixture = std::make_unique<LayerFixture>(backend);                                                   \
        QVERIFY2(fixture->database.problem().isEmpty(), qPrintable(fixture->database.problem()));            \
    } while (false)

// Runs a step of the layer that must succeed; its error fails the test with the error's message.
#define RVX_TRY(step)                                                                                        \
    do {                                                                                                     \
        try {                                                                                                \
            step;                                                                                            \
        } catch (const RvxError &rvxTryError) {                                                              \
            QFAIL(qPrintable(rvxTryError.message()));                                                        \
        }                                                                                                    \
    } while (false)
