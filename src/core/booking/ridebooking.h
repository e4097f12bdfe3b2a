#pragma once

#include "core/booking/transactionjournal.h"
#include "core/inbox/orderhandler.h"

class ActivityLog;
class Clock;
class Settings;
class TemporaryKeys;
struct DispatchDatabase;

namespace booking {

class Acknowledgement;

// `VerwerkRit`: turns one order record into one new ride row of `planning` with its journal row, and
// `AckNackXML`: answers it. Wire it to the poller as its order handler.
class RideBooking final : public OrderHandler {
public:
    RideBooking(Settings &settings, ActivityLog &log, DispatchDatabase &database,
                const Acknowledgement &answer, const Clock &clock, TemporaryKeys &keys);

    bool VerwerkRit(const QStringList &record, QString &huidigeOrderId) override;
    void AckNackXML(const QString &orderId, const QString &code) override;

private:
    // Steps 2 to 8 of a booking; throws RvxError.
    bool book(const QStringList &record, const QString &orderIdentifier, QString &huidigeOrderId);
    void store(const QString &temporaryKey, const QString &orderIdentifier);

    Settings &settings_;
    ActivityLog &log_;
    DispatchDatabase &database_;
    const Acknowledgement &answer_;
    TemporaryKeys &keys_;
    TransactionJournal journal_;
};

} // namespace booking
