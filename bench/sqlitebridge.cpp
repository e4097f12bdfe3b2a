/*
 * Sets up the folders, settings, booking and poller as BenchBridge's constructor does, but on a
 * fixed SQLite file b.db in its own temporary folder instead of a ScratchDatabase.
 */
#include "sqlitebridge.h"

#include <QDir>

SqliteBridge::SqliteBridge(const QString &carrier, bool backups)
    : folders(dir.path())
    , inbox(dir.filePath(QStringLiteral("in")))
    , outbox(dir.filePath(QStringLiteral("out")))
    , log(settings, clock, folders)
    , booking(settings, log, folders, clock, random)
    , poller(settings, log, operatorPort, booking.rides, folders, clock) {
    folders.createMissing();
    QDir().mkdir(inbox);
    QDir().mkdir(outbox);
    settings.setFlag(Setting::RVX_Controle, true);
    // The database file lies in dir, so it goes when dir is removed.
    settings.setText(Setting::xLoginServer, QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("b.db")));
    settings.setFlag(Setting::RVXBackup, backups);
    settings.setText(Setting::RVX_Vervoerder, carrier);
    settings.setText(Setting::xRVXInkomend, inbox);
    settings.setText(Setting::xRVXUitgaand, outbox);
    // Opened only after every setting is in place.
    booking.database.ADO.open();
}
