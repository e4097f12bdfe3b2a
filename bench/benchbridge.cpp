/*
 * Builds the bench bridge in its temporary folder, then sets the settings the booking and the
 * poller are given.
 */
#include "benchbridge.h"

#include <QDir>

// Members initialise in the header's order, so dir exists before folders, inbox and outbox take
// its path.
BenchBridge::BenchBridge(const QString &carrier, bool backups, ScratchDatabase::Backend backend)
    : database(backend)
    , folders(dir.path())
    , inbox(dir.filePath(QStringLiteral("in")))
    , outbox(dir.filePath(QStringLiteral("out")))
    , log(settings, clock, folders)
    , booking(settings, log, folders, clock, random)
    , poller(settings, log, operatorPort, booking.rides, booking.answer, folders, clock) {
    folders.createMissing();
    QDir().mkdir(inbox);
    QDir().mkdir(outbox);
    settings.setFlag(Setting::RVX_Controle, true);
    database.applyTo(settings);
    settings.setFlag(Setting::RVXBackup, backups);
    settings.setText(Setting::RVX_Vervoerder, carrier);
    settings.setText(Setting::xRVXInkomend, inbox);
    settings.setText(Setting::xRVXUitgaand, outbox);
    // Opened last, once the login settings point at the scratch database.
    booking.database.ADO.open();
}
