/*
 * Puts the booking and the inbox poller together over a TestDatabase, with carrier VORTA01, and
 * helpers that feed in one order and read the results.
 */
#include "bookingbridge.h"

// Members are built in declaration order, so booking exists before the poller takes its rides and
// answer.
BookingBridge::BookingBridge(TestDatabase::Kind kind, ScriptedRandom chosen)
    : database(kind, folder.path(), settings)
    , random(chosen)
    , booking(settings, log, folders, clock, random)
    , poller(settings, log, operatorPort, booking.rides, booking.answer, folders, clock) {
    settings.setText(Setting::RVX_Vervoerder, QStringLiteral("VORTA01"));
}

void BookingBridge::receive(const QByteArray &content) {
    folder.write(QStringLiteral("in/order.xml"), content);
    poller.RVXControllerTimer();
}

QStringList BookingBridge::outbox() const {
    return folder.list(QStringLiteral("out"));
}

// The table name is pasted into the query as it stands, so only fixed names from the tests are
// passed.
int BookingBridge::count(const char *table) {
    return database.scalar(QStringLiteral("select count(*) from ") + QLatin1StringView(table)).toInt();
}
