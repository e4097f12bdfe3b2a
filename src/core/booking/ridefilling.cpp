#include "core/booking/ridefilling.h"

#include "core/booking/orderblocks.h"
#include "core/booking/passengerneeds.h"
#include "core/booking/tagreader.h"
#include "core/booking/valueconversions.h"
#include "core/database/currency.h"
#include "core/database/fieldrules.h"
#include "core/database/ridequery.h"
#include "core/settings/settings.h"

namespace booking {
namespace {

// "1234AB" becomes "1234 AB": the first seven characters are stored, read back, and stored again as
// four characters, a blank and the fifth and sixth.
void setPostcode(RideQuery &rit, QStringView column, const QString &zipcode) {
    rit.setText(column, firstChars(zipcode, 7));
    const QString stored = rit.text(column);
    rit.setText(column, stored.left(4) + QLatin1Char(' ') + stored.mid(4, 2));
}

QString doorNumber(const QStringList &task) {
    return firstChars(
        TagValue(task, u"door_number") + QLatin1Char(' ') + TagValue(task, u"door_number_postfix"), 10);
}

void addRemark(QStringList &remarks, const QString &prefix, const QString &value) {
    if (!value.isEmpty())
        remarks.append(prefix + value);
}

// Metres become kilometres, kept as a currency value with four decimals.
Currency kilometres(qint32 metres) {
    return *Currency::fromUnits(qint64(metres) * 10); // 32-bit metres always fit
}

void applyColumnValues(RideQuery &rit, const QList<ColumnValue> &values) {
    for (const ColumnValue &v : values) {
        if (v.value.typeId() == QMetaType::QString)
            rit.setText(v.column, v.value.toString());
        else
            rit.setInteger(v.column, v.value.toInt());
    }
}

} // namespace

void fillRide(RideQuery &rit, const OrderBlocks &order, const Settings &settings, QString &huidigeOrderId) {
    const QStringList &transport = order.transport;
    const QStringList &pickup = order.pickup;
    const QStringList &delivery = order.delivery;
    QStringList remarks;

    rit.setInteger(u"pla_bdr_id", ReadInteger(settings.text(Setting::RVX_BDR)));
    rit.setInteger(u"pla_reiziger", ReadInteger(settings.text(Setting::RVX_DEB)));
    rit.setInteger(u"pla_tarief_bedrijf", ReadInteger(settings.text(Setting::RVX_Tarief)));
    const QString orderId = TagValue(transport, u"orderId");
    rit.setText(u"pla_extern", orderId);
    rit.setText(u"pla_extern_projectnummer", TagValue(transport, u"order_line_number"));
    rit.setText(u"pla_extern_ritnummer", orderId);
    addRemark(remarks, QStringLiteral("Opmerking: "), TagValue(transport, u"comment"));
    addRemark(remarks, QStringLiteral("Referentie: "), TagValue(transport, u"reference"));
    huidigeOrderId = orderId;
    rit.setInteger(u"pla_spoed", TagValue(transport, u"priority") == u"0" ? 0 : 1);
    rit.setInteger(u"pla_rc", TagValue(transport, u"CashPayment") == u"True" ? 0 : 1);
    const Currency distance = kilometres(ReadInteger(TagValue(transport, u"TariffDistance")));
    rit.setCurrency(u"pla_km_sqr", distance);
    rit.setCurrency(u"pla_km_map", distance);
    rit.setText(u"pla_pasnummer", TagValue(transport, u"PassNumber"));
    rit.setText(u"pla_naam_reiziger", upperCaseAtoZ(firstChars(TagValue(transport, u"PassengerName"), 40)));
    rit.setDateTime(u"pla_datum", ParseInstant(TagValue(pickup, u"preferred_instant")).asWritten());
    rit.setDateTime(u"pla_tijdstip", rit.dateTime(u"pla_datum"));
    rit.setText(u"pla_eigenaar", QStringLiteral("004"));
    const QString decimalSign = settings.text(Setting::DecimaalTeken);
    rit.setText(u"pla_bedrag_3", AmountText(TagValue(transport, u"p_TotalCost"), decimalSign));
    rit.setText(u"pla_bedrag_4", AmountText(TagValue(transport, u"s_TotalCost"), decimalSign));
    if (settings.flag(Setting::RVX_RittenOpRekening) && rit.integer(u"pla_rc") == 1) {
        rit.setCurrency(u"pla_bedrag_3", Currency::fromInteger(0));
        rit.setCurrency(u"pla_bedrag_4", Currency::fromInteger(0));
    }
    const auto amountOf = [&rit](QStringView column) {
        return rit.isNull(column) ? Currency::fromInteger(0) : rit.currency(column);
    };
    const Currency part3 = amountOf(u"pla_bedrag_3");
    const Currency part4 = amountOf(u"pla_bedrag_4");
    const std::optional<Currency> total = Currency::sum(part3, part4);
    if (!total)
        fieldrules::refuseOutOfRange(part3.toString() + QLatin1StringView(" + ") + part4.toString(),
                                     QStringLiteral("pla_bedrag"));
    rit.setCurrency(u"pla_bedrag", *total);

    rit.setText(u"pla_ophstraat", firstChars(TagValue(pickup, u"street_name"), 20));
    addRemark(remarks, QStringLiteral("OPH. NAAM: "), TagValue(pickup, u"name"));
    addRemark(remarks, QStringLiteral("Oph. memo: "), TagValue(pickup, u"comment"));
    rit.setText(u"pla_ophnummer", doorNumber(pickup));
    setPostcode(rit, u"pla_ophpostcode", TagValue(pickup, u"zipcode"));
    rit.setText(u"pla_ophstad", firstChars(TagValue(pickup, u"city"), 20));
    rit.setText(u"pla_besstraat", firstChars(TagValue(delivery, u"street_name"), 20));
    rit.setText(u"pla_bestnummer", doorNumber(delivery));
    setPostcode(rit, u"pla_bestpostcode", TagValue(delivery, u"zipcode"));
    rit.setText(u"pla_beststad", firstChars(TagValue(delivery, u"city"), 20));
    addRemark(remarks, QStringLiteral("BST. NAAM: "), TagValue(delivery, u"name"));
    addRemark(remarks, QStringLiteral("Best. memo: "), TagValue(delivery, u"comment"));

    rit.setInteger(u"pla_zone_van", ReadInteger(TagValue(transport, u"TariffStartZone")));
    rit.setInteger(u"pla_zone_naar", ReadInteger(TagValue(transport, u"TariffStopZone")));
    const QString phone = firstChars(TagValue(pickup, u"phone"), 20);
    rit.setText(u"pla_telefoon", phone);
    const bool sms = lowerCaseAtoZ(TagValue(transport, u"sms")) == u"true";
    rit.setInteger(u"pla_sms", sms ? 1 : 0);
    rit.setText(u"pla_smsnummer", sms ? phone : QString());
    rit.setInteger(u"pla_rollers", 0);
    rit.setInteger(u"pla_lopers", 0);
    rit.setInteger(u"pla_bellen", 1);

    const PassengerNeeds needs = readPassengerNeeds(transport, settings);
    applyColumnValues(rit, needs.columnValues);
    remarks += needs.remarkLines;
    rit.setText(u"pla_filter", settings.text(Setting::RVX_FILTER));
    if (needs.wheelchairPlaces > 0)
        remarks.prepend(QStringLiteral("Aantal rolstoelen: ") + QString::number(needs.wheelchairPlaces));
    if (!remarks.isEmpty())
        rit.setText(u"pla_tekst", textOf(remarks));
}

} // namespace booking
