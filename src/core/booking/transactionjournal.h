#pragma once

#include <QString>

class ActivityLog;
class AdoCommand;
class Settings;

namespace booking {

// The dispatch system's journal: one row in TRANSACTIES for every ride the bridge stores.
class TransactionJournal {
public:
    TransactionJournal(const Settings &settings, AdoCommand &command, ActivityLog &log);

    // Inserts the row. A passing fault of the database (locked, busy, connection lost) leaves it as
    // PassingDatabaseFault, so that the booking's record waits (its ride rolled back with the row); any
    // other failure goes to the application-wide failure handler and the booking carries on.
    void LogTransactie(qint32 ritstaat, qint32 rit, qint32 wagen, qint32 chauffeur, qint32 code,
                       const QString &opmerking);

    // The statement as sent, the same for every row, so that it is prepared once: the values travel
    // bound, and no quote in the remark can change the statement.
    static QString statement();

private:
    const Settings &settings_;
    AdoCommand &command_;
    ActivityLog &log_;
};

} // namespace booking
