#pragma once

#include <QString>
#include <QTemporaryDir>

class Settings;

// The database of one measurement, made for it and gone after it: an SQLite file in a temporary folder,
// or a database of its own on the PostgreSQL server that RVX_PG_ODBC, RVX_PG_USER and RVX_PG_PASSWORD
// name (./test.sh starts one and sets them), with the dispatch schema in it.
class ScratchDatabase {
public:
    enum class Backend { Sqlite, Postgres };

    // Throws RvxError when it cannot be made.
    explicit ScratchDatabase(Backend backend);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    // Why PostgreSQL cannot be measured here; empty when it can.
    static QString postgresMissing();
    static QString nameOf(Backend backend);

    // Points the bridge's login settings at the database.
    void applyTo(Settings &settings) const;
    // The connection string for Qt Sql's own driver, and the driver's name.
    QString directConnection() const;
    QString directDriver() const;

private:
    Backend backend_;
    QTemporaryDir folder_;
    QString name_; // the PostgreSQL database
};
