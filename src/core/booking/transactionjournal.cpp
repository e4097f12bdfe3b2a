/*
 * Writes one TRANSACTIES row for each stored ride through a shared command. The user number comes
 * from the settings, and the six ride values are bound to the fixed statement. Passing database
 * faults go on to the caller; any other failure is logged and swallowed.
 */
#include "core/booking/transactionjournal.h"

#include "core/booking/valueconversions.h"
#include "core/database/adocommand.h"
#include "core/database/databasefault.h"
#include "core/log/activitylog.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

namespace booking {

TransactionJournal::TransactionJournal(const Settings &settings, AdoCommand &command, ActivityLog &log)
    : settings_(settings)
    , command_(command)
    , log_(log) {}

QString TransactionJournal::statement() {
    return QStringLiteral("INSERT INTO TRANSACTIES (tra_gebruiker, tra_ritstaat, tra_rit, tra_wagen, "
                          "tra_chauffeur, tra_code, tra_opmerking) VALUES  (?,?,?,?,?,?,?)");
}

void TransactionJournal::LogTransactie(qint32 ritstaat, qint32 rit, qint32 wagen, qint32 chauffeur,
                                       qint32 code, const QString &opmerking) {
    try {
        // ReadInteger gives 0 when the setting holds no leading digits, so a missing user setting
        // still inserts a row, with user 0.
        const qint32 gebruiker = ReadInteger(settings_.text(Setting::RVXGebruiker));
        command_.setSql(statement());
        command_.execute({gebruiker, ritstaat, rit, wagen, chauffeur, code, opmerking});
    } catch (const PassingDatabaseFault &) {
        // The record waits; the ride goes back with the row, or is found again where it was committed.
        throw;
    } catch (const std::exception &e) {
        log_.ApplicationEvents1Exception(messageOf(e));
    }
}

} // namespace booking
