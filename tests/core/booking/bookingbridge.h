#pragma once

#include "core/booking/orderbooking.h"
#include "core/delivery/inboxpoller.h"
#include "core/platform/randomsource.h"

#include "corefixture.h"
#include "testdatabase.h"

// Random numbers the test chooses: always `first`, or counting up from it.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(int first, bool counting = false)
        : next_(first)
        , counting_(counting) {}
    int below1000() override { return counting_ ? next_++ % 1000 : next_; }

private:
    int next_;
    bool counting_;
};

// The bridge as the program puts it together on a real database, in a temporary program folder: the
// booking for carrier "VORTA01" behind the poller.
struct BookingBridge : CoreFixture {
    explicit BookingBridge(TestDatabase::Kind kind, ScriptedRandom chosen = ScriptedRandom(42));

    // Drops the file into the inbox and lets one tick of the poller take it.
    void receive(const QByteArray &content);
    // The answers in the outbox.
    QStringList outbox() const;
    int count(const char *table);

    TestDatabase database;
    ScriptedRandom random;
    booking::OrderBooking booking;
    InboxPoller poller;
};
