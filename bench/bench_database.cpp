// What the database layer costs per booking next to the same statements prepared once and bound directly:
// the ride query's layout, the insert of a ride of realistic width (reporting the ride's identity where
// the database can; elsewhere the look-up by temporary key follows) and the journal row, committed
// together.
// Run: bench_database [--rides N] (default 2000) [--backend sqlite|postgresql|both] (default both).
// PostgreSQL runs when RVX_PG_ODBC, RVX_PG_USER and RVX_PG_PASSWORD name a server (./test.sh sets them).
#include "benchsupport.h"
#include "layerbooking.h"
#include "scratchdatabase.h"

#include "core/database/adocommand.h"
#include "core/database/adoconnection.h"
#include "core/database/lookupquery.h"
#include "core/database/planninglayout.h"
#include "core/database/ridequery.h"
#include "core/database/sqlitefile.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <ctime>
#include <map>
#include <set>
#include <string>
#include <variant>

namespace {

using namespace layerbooking;

// The same work without the layer: the same statements through Qt Sql directly, each prepared once and
// bound anew for every ride, as a program written for this one job would send them.
class DirectStatements {
public:
    // Prepares the insert, the look-up and the journal statement once on the given connection, and
    // later calls of book() only bind and execute them; `returning` decides whether the insert
    // itself reports the ride's identity or the look-up by temporary key follows it.
    DirectStatements(QSqlDatabase database, bool sqlite, bool returning)
        : database_(std::move(database))
        , sqlite_(sqlite)
        , returning_(returning)
        , insert_(database_)
        , lookup_(database_)
        , journal_(database_) {
        // Only the column names of rideValues matter here; each is located in the planning layout,
        // and its position there becomes its index in columnOf_.
        const std::span<const ColumnSpec> columns = planningColumns();
        for (const auto &[column, value] : rideValues(0, QString())) {
            const auto spec = std::find_if(columns.begin(), columns.end(),
                                           [&](const ColumnSpec &c) { return qstrcmp(c.name, column) == 0; });
            columnOf_[column] = int(spec - columns.begin());
        }
        // A set both removes repeated indexes and sorts them, so with columns at indexes 7, 2 and
        // 5 the statement lists 2, 5, 7 and gets "?, ?, ?", one marker per column.
        std::set<int> indexes;
        for (const auto &entry : columnOf_)
            indexes.insert(entry.second);
        QString names;
        QString markers;
        for (const int index : indexes) {
            names +=
                (names.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1StringView(columns[index].name);
            markers += markers.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        }
        insert_.setForwardOnly(true);
        // RETURNING pla_id is added only where the connection reports the identity on insert,
        // matching what the layer does on the same database.
        check(insert_.prepare(
                  QStringLiteral("INSERT INTO PLANNING (%1) VALUES (%2)%3")
                      .arg(names, markers, returning_ ? QStringLiteral(" RETURNING pla_id") : QString())),
              insert_);
        lookup_.setForwardOnly(true);
        check(lookup_.prepare(lookupSql), lookup_);
        check(journal_.prepare(journalSql), journal_);
    }

    // Maps each value of the ride onto its column index, so that binding in ascending index order
    // meets the markers in the order the constructor listed the columns; the number and key come
    // from the caller, and the direct loop passes the same numbers the layer used.
    void book(int number, const QString &key) {
        std::map<int, QVariant> byColumn; // in the order of the column list, the last value standing
        for (const auto &[column, value] : rideValues(number, key))
            byColumn[columnOf_.at(column)] = toVariant(value);
        int marker = 0;
        // Marker 0 takes the smallest column index, marker 1 the next, and so on, which is the
        // order of the names in the prepared insert.
        for (const auto &entry : byColumn)
            insert_.bindValue(marker++, entry.second);
        // The insert, the look-up and the journal row share one transaction and are committed
        // together, as the layer's booking is.
        checkDatabase(database_.transaction());
        check(insert_.exec(), insert_);
        int id = 0;
        // The first returned row carries the new id; the rest are read off and finish() ends the
        // result so the prepared insert can run again for the next ride.
        if (returning_) {
            if (insert_.next())
                id = insert_.value(0).toInt();
            while (insert_.next()) {
            }
            insert_.finish();
        } else {
            // Takes the id from the first row found for the temporary key and reads any further
            // rows to the end; with no row the id stays 0.
            lookup_.bindValue(0, key);
            check(lookup_.exec(), lookup_);
            for (int count = 0; lookup_.next(); ++count) {
                if (count == 0)
                    id = lookup_.value(0).toInt();
            }
            lookup_.finish();
        }
        // The journal row is bound by position, in the order journalValues returns its values.
        const QVariantList journal = journalValues(id, number);
        for (qsizetype i = 0; i < journal.size(); ++i)
            journal_.bindValue(int(i), journal.at(i));
        check(journal_.exec(), journal_);
        checkDatabase(database_.commit());
    }

private:
    // A null string is passed as an empty, non-null one. A moment goes to SQLite as text with
    // milliseconds, and to other drivers as a QDateTime.
    QVariant toVariant(const Value &value) const {
        if (const auto *number = std::get_if<qint32>(&value))
            return *number;
        if (const auto *amount = std::get_if<double>(&value))
            return *amount;
        if (const auto *text = std::get_if<QString>(&value))
            return text->isNull() ? QString(QLatin1StringView("")) : *text;
        const QDateTime moment = std::get<QDateTime>(value);
        return sqlite_ ? QVariant(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                       : QVariant(moment);
    }
    // Any failed prepare or exec becomes an RvxError with the driver's message, which main prints
    // before returning 1.
    static void check(bool ok, const QSqlQuery &query) {
        if (!ok)
            throw RvxError(query.lastError().text());
    }
    void checkDatabase(bool ok) const {
        if (!ok)
            throw RvxError(database_.lastError().text());
    }

    QSqlDatabase database_;
    bool sqlite_;
    bool returning_;
    std::map<std::string, int> columnOf_;
    QSqlQuery insert_;
    QSqlQuery lookup_;
    QSqlQuery journal_;
};

// Rides per second for each path, and process processor microseconds per ride.
struct Rates {
    double layer = 0;
    double direct = 0;
    double layerCpuUs = 0; // this process's processor time per ride, the database engine included for SQLite
    double directCpuUs = 0;
};

// Alternates blocks of layer and direct bookings, so that both meet the same machine load and table size.
Rates measure(Settings &settings, const ProgramFolders &folders, const QString &qtDriver,
              const QString &databaseName, int rides) {
    // The layer's three objects share one AdoConnection; the direct path opens its own named Qt
    // connection to the same database.
    AdoConnection ado(settings, folders);
    RideQuery rit(ado);
    LookupQuery lookup(ado);
    AdoCommand journal(ado);
    const QString directName = QStringLiteral("bench-direct");
    Rates rates;
    {
        QSqlDatabase direct = QSqlDatabase::addDatabase(qtDriver, directName);
        direct.setDatabaseName(databaseName);
        if (!direct.open())
            throw RvxError(direct.lastError().text());
        // The direct SQLite connection gets the layer's journal mode and FULL synchronous writes,
        // so both paths pay the same cost per commit.
        if (qtDriver == QLatin1StringView("QSQLITE")) {
            QSqlQuery pragma(direct);
            // as the layer keeps it
            pragma.exec(QLatin1StringView("PRAGMA journal_mode=") +
                        QLatin1StringView(sqlitefile::journalMode));
            pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        }
        DirectStatements statements(direct, qtDriver == QLatin1StringView("QSQLITE"),
                                    ado.insertReportsIdentity());
        // Blocks of about fifty rides, at least one and at most twenty: 2000 rides give 20 blocks,
        // 120 rides give 2, 30 rides give 1.
        const int blocks = qBound(1, rides / 50, 20);
        qint64 layerNs = 0;
        qint64 directNs = 0;
        qint64 layerCpuNs = 0;
        qint64 directCpuNs = 0;
        int booked = 0;
        for (int block = 0; block < blocks; ++block) {
            // The remainder goes to the first blocks: 2005 rides in 20 blocks give five blocks of
            // 101 and fifteen of 100.
            const int count = rides / blocks + (block < rides % blocks ? 1 : 0);
            QElapsedTimer timer;
            timer.start();
            qint64 cpu = benchsupport::processCpuNs();
            // Each block first books through the layer with keys ending in L, then books the same
            // ride numbers directly with keys ending in D. booked - count + i walks back over the
            // numbers the layer just used.
            for (int i = 0; i < count; ++i, ++booked)
                bookThroughTheLayer(ado, rit, lookup, journal, booked, QStringLiteral("P%1L").arg(booked));
            layerNs += timer.nsecsElapsed();
            layerCpuNs += benchsupport::processCpuNs() - cpu;
            timer.restart();
            cpu = benchsupport::processCpuNs();
            for (int i = 0; i < count; ++i)
                statements.book(booked - count + i, QStringLiteral("P%1D").arg(booked - count + i));
            directNs += timer.nsecsElapsed();
            directCpuNs += benchsupport::processCpuNs() - cpu;
        }
        // Each rate is the total rides over the time summed across all blocks, so the alternation
        // evens out drift in load and table size.
        rates.layer = rides * 1e9 / double(layerNs);
        rates.direct = rides * 1e9 / double(directNs);
        rates.layerCpuUs = double(layerCpuNs) / 1000.0 / rides;
        rates.directCpuUs = double(directCpuNs) / 1000.0 / rides;
        direct.close();
    }
    QSqlDatabase::removeDatabase(directName);
    return rates;
}

// A ratio below 1 means the layer books fewer rides per second than the direct statements.
void report(QTextStream &out, const QString &backend, int rides, const Rates &rates) {
    out << backend << ": " << rides << " rides; layer " << QString::number(rates.layer, 'f', 0)
        << " rides/s, direct " << QString::number(rates.direct, 'f', 0) << " rides/s, ratio "
        << QString::number(rates.layer / rates.direct, 'f', 2) << "; processor time per ride: layer "
        << QString::number(rates.layerCpuUs, 'f', 0) << " us, direct "
        << QString::number(rates.directCpuUs, 'f', 0) << " us" << Qt::endl;
}

// PostgreSQL is reported as skipped, with the reason, when its server settings are missing. The
// scratch database and folder stay alive until the measurement returns.
void run(QTextStream &out, ScratchDatabase::Backend backend, int rides) {
    if (backend == ScratchDatabase::Backend::Postgres && !ScratchDatabase::postgresMissing().isEmpty()) {
        out << "PostgreSQL: skipped, " << ScratchDatabase::postgresMissing() << Qt::endl;
        return;
    }
    ScratchDatabase database(backend);
    QTemporaryDir folder;
    Settings settings;
    ProgramFolders folders(folder.path());
    database.applyTo(settings);
    report(out, ScratchDatabase::nameOf(backend), rides,
           measure(settings, folders, database.directDriver(), database.directConnection(), rides));
}

} // namespace

// Any --backend value other than sqlite or postgresql runs both databases, as does --backend
// without a value.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int rides = benchsupport::intArgument(arguments, QStringLiteral("--rides"), 2000);
    const qsizetype at = arguments.indexOf(QStringLiteral("--backend"));
    const QString backend =
        at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QStringLiteral("both");
    QTextStream out(stdout);
    try {
        if (backend != QLatin1StringView("postgresql"))
            run(out, ScratchDatabase::Backend::Sqlite, rides);
        if (backend != QLatin1StringView("sqlite"))
            run(out, ScratchDatabase::Backend::Postgres, rides);
    } catch (const RvxError &error) {
        QTextStream(stderr) << "bench_database: " << error.message() << Qt::endl;
        return 1;
    }
    return 0;
}
