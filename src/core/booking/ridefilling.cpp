/*
 * Copies one order into the appended ride row, reading the transport, pickup and delivery blocks
 * of the order and the fixed values from the settings. Remarks are gathered as views into the
 * order while the columns are set, and are joined into `pla_tekst` once at the end. The passenger
 * needs are applied after the bellen/lopers/rollers defaults, so that their column values replace
 * those defaults.
 */
#include "core/booking/ridefilling.h"

#include "core/booking/orderblocks.h"
#include "core/booking/passengerneeds.h"
#include "core/booking/tagreader.h"
#include "core/booking/valueconversions.h"
#include "core/database/currency.h"
#include "core/database/fieldrules.h"
#include "core/database/ridequery.h"
#include "core/settings/settings.h"

#include <vector>

namespace booking {
namespace {

// The first n characters of a value read from the order, or the whole value when it is shorter.
QString leading(QStringView value, qsizetype n) {
    return value.left(n).toString();
}

// "1234AB" becomes "1234 AB": the first seven characters are stored, read back, and stored again as
// four characters, a blank and the fifth and sixth.
void setPostcode(RideQuery &rit, QStringView column, QStringView zipcode) {
    rit.setText(column, leading(zipcode, 7));
    const QString stored = rit.text(column);
    rit.setText(column, stored.left(4) + QLatin1Char(' ') + stored.mid(4, 2));
}

// Number and postfix joined by a blank, for example "12" and "a" give "12 a". A number with no
// postfix keeps a trailing blank ("12 "), and the result is cut to ten characters.
QString doorNumber(QStringView task) {
    const QString joined =
        TagView(task, u"door_number").toString() + QLatin1Char(' ') + TagView(task, u"door_number_postfix");
    return joined.left(10);
}

// The remark lines of the ride, each a fixed beginning and a value that stays a view into the order until
// the long text is made: a large remark is copied once, into that text, in the form the row holds it.
class RemarkLines {
public:
    // An empty or absent value adds no line, so an order without a comment gets no bare
    // "Opmerking: " line.
    void add(QStringView prefix, QStringView value) {
        if (!value.isEmpty())
            lines_.append({prefix.toString(), value});
    }
    // These lines are complete already and go in whole, with no value part and no check for
    // emptiness.
    void add(const QStringList &lines) {
        for (const QString &line : lines)
            lines_.append({line, {}});
    }
    void prepend(const QString &line) { lines_.prepend({line, {}}); }
    bool isEmpty() const { return lines_.isEmpty(); }
    // Every line followed by CR LF, the last one included; views into the lines and the order.
    std::vector<QStringView> parts() const {
        std::vector<QStringView> parts;
        // Each line takes three parts: head, value and line break.
        parts.reserve(std::size_t(lines_.size()) * 3);
        for (const Line &line : lines_) {
            parts.push_back(line.head);
            parts.push_back(line.value);
            parts.push_back(u"\r\n");
        }
        return parts;
    }

private:
    struct Line {
        QString head;
        QStringView value;
    };
    QList<Line> lines_;
};

// Metres become kilometres, kept as a currency value with four decimals.
Currency kilometres(qint32 metres) {
    // Currency holds four decimals, so units are ten-thousandths: for example 2500 metres become
    // 25000 units, which is 2.5000 km.
    return *Currency::fromUnits(qint64(metres) * 10); // 32-bit metres always fit
}

void applyColumnValues(RideQuery &rit, const QList<ColumnValue> &values) {
    // Values are applied in list order, so a column named twice ends with its last value. Any
    // value that is not a QString is written as an integer.
    for (const ColumnValue &v : values) {
        if (v.value.typeId() == QMetaType::QString)
            rit.setText(v.column, v.value.toString());
        else
            rit.setInteger(v.column, v.value.toInt());
    }
}

} // namespace

void fillRide(RideQuery &rit, const OrderBlocks &order, const Settings &settings, QString &huidigeOrderId) {
    const QStringView transport = order.transport.text();
    const QStringView pickup = order.pickup.text();
    const QStringView delivery = order.delivery.text();
    RemarkLines remarks;

    rit.setInteger(u"pla_bdr_id", ReadInteger(settings.text(Setting::RVX_BDR)));
    rit.setInteger(u"pla_reiziger", ReadInteger(settings.text(Setting::RVX_DEB)));
    rit.setInteger(u"pla_tarief_bedrijf", ReadInteger(settings.text(Setting::RVX_Tarief)));
    const QString orderId = TagValue(transport, u"orderId");
    rit.setText(u"pla_extern", orderId);
    rit.setText(u"pla_extern_projectnummer", TagValue(transport, u"order_line_number"));
    rit.setText(u"pla_extern_ritnummer", orderId);
    remarks.add(u"Opmerking: ", TagView(transport, u"comment"));
    remarks.add(u"Referentie: ", TagView(transport, u"reference"));
    huidigeOrderId = orderId;
    // Only "0" means not urgent: an absent or other priority books the ride as urgent.
    rit.setInteger(u"pla_spoed", TagView(transport, u"priority") == u"0" ? 0 : 1);
    // Only the exact text "True" clears the account flag, so an absent or lower-case value leaves
    // the ride on account (1).
    rit.setInteger(u"pla_rc", TagView(transport, u"CashPayment") == u"True" ? 0 : 1);
    const Currency distance = kilometres(ReadInteger(TagView(transport, u"TariffDistance")));
    rit.setCurrency(u"pla_km_sqr", distance);
    rit.setCurrency(u"pla_km_map", distance);
    rit.setText(u"pla_pasnummer", TagValue(transport, u"PassNumber"));
    rit.setText(u"pla_naam_reiziger", upperCaseAtoZ(leading(TagView(transport, u"PassengerName"), 40)));
    rit.setDateTime(u"pla_datum", ParseInstant(TagView(pickup, u"preferred_instant")).asWritten());
    rit.setDateTime(u"pla_tijdstip", rit.dateTime(u"pla_datum"));
    rit.setText(u"pla_eigenaar", QStringLiteral("004"));
    const QString decimalSign = settings.text(Setting::DecimaalTeken);
    rit.setText(u"pla_bedrag_3", AmountText(TagValue(transport, u"p_TotalCost"), decimalSign));
    rit.setText(u"pla_bedrag_4", AmountText(TagValue(transport, u"s_TotalCost"), decimalSign));
    // Rides on account carry no amounts when the setting asks for it, and both parts are set to
    // zero before the total is made.
    if (settings.flag(Setting::RVX_RittenOpRekening) && rit.integer(u"pla_rc") == 1) {
        rit.setCurrency(u"pla_bedrag_3", Currency::fromInteger(0));
        rit.setCurrency(u"pla_bedrag_4", Currency::fromInteger(0));
    }
    // A column left null by an empty amount counts as zero in the total.
    const auto amountOf = [&rit](QStringView column) {
        return rit.isNull(column) ? Currency::fromInteger(0) : rit.currency(column);
    };
    const Currency part3 = amountOf(u"pla_bedrag_3");
    const Currency part4 = amountOf(u"pla_bedrag_4");
    // The sum is empty when it does not fit a currency value, and the refusal names both parts.
    const std::optional<Currency> total = Currency::sum(part3, part4);
    if (!total)
        fieldrules::refuseOutOfRange(part3.toString() + QLatin1StringView(" + ") + part4.toString(),
                                     QStringLiteral("pla_bedrag"));
    rit.setCurrency(u"pla_bedrag", *total);

    rit.setText(u"pla_ophstraat", leading(TagView(pickup, u"street_name"), 20));
    remarks.add(u"OPH. NAAM: ", TagView(pickup, u"name"));
    remarks.add(u"Oph. memo: ", TagView(pickup, u"comment"));
    rit.setText(u"pla_ophnummer", doorNumber(pickup));
    // An empty zipcode whose column reads back empty is still stored as a single blank.
    setPostcode(rit, u"pla_ophpostcode", TagView(pickup, u"zipcode"));
    rit.setText(u"pla_ophstad", leading(TagView(pickup, u"city"), 20));
    rit.setText(u"pla_besstraat", leading(TagView(delivery, u"street_name"), 20));
    rit.setText(u"pla_bestnummer", doorNumber(delivery));
    setPostcode(rit, u"pla_bestpostcode", TagView(delivery, u"zipcode"));
    rit.setText(u"pla_beststad", leading(TagView(delivery, u"city"), 20));
    remarks.add(u"BST. NAAM: ", TagView(delivery, u"name"));
    remarks.add(u"Best. memo: ", TagView(delivery, u"comment"));

    rit.setInteger(u"pla_zone_van", ReadInteger(TagView(transport, u"TariffStartZone")));
    rit.setInteger(u"pla_zone_naar", ReadInteger(TagView(transport, u"TariffStopZone")));
    const QString phone = leading(TagView(pickup, u"phone"), 20);
    rit.setText(u"pla_telefoon", phone);
    // The flag is compared in lower case, so "True" and "TRUE" both turn SMS on, and the SMS
    // number is the truncated pickup phone.
    const bool sms = lowerCaseAtoZ(TagValue(transport, u"sms")) == u"true";
    rit.setInteger(u"pla_sms", sms ? 1 : 0);
    rit.setText(u"pla_smsnummer", sms ? phone : QString());
    // The rollers, walkers and call flag are set here, before the passenger needs, so that any
    // value the needs carry for these columns replaces them.
    rit.setInteger(u"pla_rollers", 0);
    rit.setInteger(u"pla_lopers", 0);
    rit.setInteger(u"pla_bellen", 1);

    const PassengerNeeds needs = readPassengerNeeds(transport, settings);
    applyColumnValues(rit, needs.columnValues);
    remarks.add(needs.remarkLines);
    rit.setText(u"pla_filter", settings.text(Setting::RVX_FILTER));
    // The wheelchair count goes first among the remarks, above the order's comment line, for
    // example "Aantal rolstoelen: 2".
    if (needs.wheelchairPlaces > 0)
        remarks.prepend(QStringLiteral("Aantal rolstoelen: ") + QString::number(needs.wheelchairPlaces));
    // With no remark lines the row keeps whatever `pla_tekst` already held.
    if (!remarks.isEmpty())
        rit.setJoinedText(u"pla_tekst", remarks.parts());
}

} // namespace booking
