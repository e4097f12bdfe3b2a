/*
 * Books one ride through RideQuery, LookupQuery and AdoCommand on the caller's connection.
 * rideValues lists the column values, setIntoRide writes each one by its variant type, and
 * bookThroughTheLayer posts the ride and then its journal row. The caller keeps the queries and
 * the command across calls, and each call sets their SQL again.
 */
#include "layerbooking.h"

#include "core/database/currency.h"

namespace layerbooking {

// WHERE 1=0 matches no row, so opening gives an empty result with the planning columns, ready for
// append.
const QString emptyRide = QStringLiteral("SELECT * FROM PLANNING WHERE 1=0");
const QString lookupSql = QStringLiteral("select pla_id from planning where pla_temp=?");
const QString journalSql =
    QStringLiteral("INSERT INTO TRANSACTIES (tra_gebruiker, tra_ritstaat, tra_rit, tra_wagen, "
                   "tra_chauffeur, tra_code, tra_opmerking) VALUES  (?,?,?,?,?,?,?)");

// The values follow the column order of journalSql: the ride id is third, the number as text is
// last, and the rest are fixed.
QVariantList journalValues(qint32 rideId, int number) {
    return {0, 0, rideId, 0, 0, 91, QString::number(number)};
}

// A column can appear twice, with its default first and the order's value later, and setIntoRide
// is called in list order, so the order's value is set last.
std::vector<std::pair<const char *, Value>> rideValues(int number, const QString &key) {
    // Read once, so pla_txtext_vanaf and pla_tvtext_verwacht get the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime pickup(QDate(2026, 12, 9), QTime(14, 5));
    std::vector<std::pair<const char *, Value>> values = {
        {"pla_status", QStringLiteral("W")},
        {"pla_spoed", 0},
        {"pla_isretour", 0},
        {"pla_txtext_actief", 0},
        {"pla_proces", 0},
        {"pla_bellen", 0},
        {"pla_voorin", 0},
        {"pla_filter", QString()},
        {"pla_soortvervoer", QStringLiteral("P")},
        {"pla_soortrit", QStringLiteral("S")},
        {"pla_soortwagen", QStringLiteral("T")},
        {"pla_minuten", 0},
        {"pla_hulpstukken", 0},
        {"pla_km_sqr", 0.0},
        {"pla_mut", 1},
        {"pla_km_map", 0.0},
        {"pla_van", 0},
        {"pla_sms", 0},
        {"pla_smsnummer", QString()},
        {"pla_naar", 0},
        {"pla_route", 0},
        {"pla_chauffeur", 0},
        {"pla_wagen", 0},
        {"pla_lopers", 1},
        {"pla_rollers", 0},
        {"pla_combineren", 1},
        {"pla_zone_naar", 0},
        {"pla_zone_van", 0},
        {"pla_ntr", 0},
        {"pla_vektis", 0},
        {"pla_vektis_subnummer", 0},
        {"pla_uzovi", 0},
        {"pla_begeleiding", 0},
        {"pla_temp", key + QStringLiteral("d")},
        {"pla_txtext_vanaf", now},
        {"pla_tvtext_verwacht", now},
        // the order
        {"pla_temp", key},
        {"pla_bdr_id", 1},
        {"pla_reiziger", 1},
        {"pla_tarief_bedrijf", 1},
        {"pla_extern", 100000 + number},
        {"pla_extern_projectnummer", QStringLiteral("1")},
        {"pla_extern_ritnummer", 100000 + number},
        {"pla_spoed", 1},
        {"pla_rc", 1},
        {"pla_km_sqr", 12.34},
        {"pla_km_map", 12.34},
        {"pla_pasnummer", QStringLiteral("PAS%1").arg(number)},
        {"pla_naam_reiziger", QStringLiteral("J. DE VRIES")},
        {"pla_datum", pickup},
        {"pla_tijdstip", pickup},
        {"pla_eigenaar", QStringLiteral("004")},
        {"pla_bedrag_3", 12.5},
        {"pla_bedrag_4", 3.25},
        {"pla_bedrag", 15.75},
        {"pla_ophstraat", QStringLiteral("Stationsplein")},
        {"pla_ophnummer", QStringLiteral("12 A")},
        {"pla_ophpostcode", QStringLiteral("1234 AB")},
        {"pla_ophstad", QStringLiteral("Amsterdam")},
        {"pla_besstraat", QStringLiteral("Ziekenhuisweg")},
        {"pla_bestnummer", QStringLiteral("1 ")},
        {"pla_bestpostcode", QStringLiteral("5678 CD")},
        {"pla_beststad", QStringLiteral("Utrecht")},
        {"pla_zone_van", 3},
        {"pla_zone_naar", 7},
        {"pla_telefoon", QStringLiteral("0612345678")},
        {"pla_sms", 1},
        {"pla_smsnummer", QStringLiteral("0612345678")},
        {"pla_rollers", 0},
        {"pla_lopers", 1},
        {"pla_bellen", 1},
        {"pla_rolstoel", 0},
        {"pla_filter", QStringLiteral("P")},
        {"pla_tekst",
         QStringLiteral("Opmerking: bij de hoofdingang\r\nReferentie: R-%1\r\nOPH. NAAM: Centraal\r\n")
             .arg(number)},
    };
    return values;
}

void setIntoRide(RideQuery &rit, const char *column, const Value &value) {
    const QString field = QString::fromLatin1(column);
    // qint32 goes to setInteger, double goes to setCurrency through Currency, QString goes to
    // setText, and the only other alternative, QDateTime, goes to setDateTime.
    if (const auto *number = std::get_if<qint32>(&value))
        rit.setInteger(field, *number);
    else if (const auto *amount = std::get_if<double>(&value))
        rit.setCurrency(field, Currency::fromDouble(*amount).value());
    else if (const auto *text = std::get_if<QString>(&value))
        rit.setText(field, *text);
    else
        rit.setDateTime(field, std::get<QDateTime>(value));
}

void bookThroughTheLayer(AdoConnection &ado, RideQuery &rit, LookupQuery &lookup, AdoCommand &journal,
                         int number, const QString &key) {
    // The previous ride is closed and the empty-ride query opened again, so every call appends to
    // a fresh result.
    rit.close();
    rit.setSql(emptyRide);
    rit.open();
    rit.append();
    for (const auto &[column, value] : rideValues(number, key))
        setIntoRide(rit, column, value);
    // The transaction starts after the values are set, so only the post and the journal statements
    // fall inside it.
    AdoConnection::Transaction transaction(ado);
    rit.post();
    journal.setSql(journalSql);
    // Where the insert reports no identity, the ride is found again by the pla_temp it was posted
    // with.
    if (const std::optional<qint32> rideId = rit.storedIdentity()) {
        journal.execute(journalValues(*rideId, number));
    } else {
        lookup.setSql(lookupSql);
        lookup.open({rit.text(u"pla_temp")});
        // When no row is found, no journal row is written and the transaction still commits.
        if (lookup.recordCount() > 0)
            journal.execute(journalValues(lookup.integer(u"pla_id"), number));
    }
    transaction.commit();
}

} // namespace layerbooking
