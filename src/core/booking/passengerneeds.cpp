/*
 * Reads what a transport block says about the passengers into counts, column values and remark
 * lines. Three groups are scanned in turn, amounts, unit specifications and transport indications,
 * and each fills the same PassengerNeeds. After the unit scan, pla_lopers is added once. Each
 * known indication adds its columns through a fixed table, and indication codes not in the table
 * add nothing.
 */
#include "core/booking/passengerneeds.h"

#include "core/booking/tagreader.h"
#include "core/booking/valueconversions.h"
#include "core/settings/settings.h"

#include <limits>
#include <optional>

namespace booking {
namespace {

// Absurd numbers in an order must not overflow: they stop at the ends of the integer range.
int saturatedSum(int a, int b) {
    // Adds in 64 bits and clamps the result, so 2147483647 + 5 stays 2147483647 instead of
    // wrapping.
    constexpr qint64 lowest = std::numeric_limits<int>::min();
    constexpr qint64 highest = std::numeric_limits<int>::max();
    return int(qBound(lowest, qint64(a) + b, highest));
}

enum class Counter { None, PassHolders, Companions };

// Matches the whole code, case-sensitively, against the fixed list; any other code counts towards
// neither total.
Counter counterOf(const QString &unitCode) {
    static const QList<std::pair<QStringView, Counter>> counted = {
        {u"Pashouder", Counter::PassHolders},    {u"Med. Begeleider", Counter::Companions},
        {u"NS Begeleider", Counter::Companions}, {u"Meereizende CVV-er", Counter::Companions},
        {u"Kinderen < 4", Counter::Companions},  {u"Soc. Begeleider", Counter::Companions},
    };
    for (const auto &[code, counter] : counted) {
        if (unitCode == code)
            return counter;
    }
    return Counter::None;
}

// What a transport indication does to the ride besides its remark line.
enum Effect : unsigned {
    RemarkOnly = 0,
    FrontSeat = 1,  // `pla_voorin` 1
    Wheelchair = 2, // `pla_rolstoel` 1, `pla_soortwagen` the wheelchair-bus letter
    Bus = 4,        // `pla_soortwagen` the bus letter
    Taxi = 8,       // `pla_soortwagen` the taxi letter
    NotUrgent = 16, // `pla_spoed` 0
};

struct Indication {
    QStringView code;
    QStringView remark; // empty: no remark line
    unsigned effects;
};

// Built once on first use. Codes are compared whole, so "1" does not match "11".
const QList<Indication> &indications() {
    static const QList<Indication> table = {
        {u"1", u"Individueel", RemarkOnly},
        {u"2", {}, FrontSeat},
        {u"3", u"Rollator", RemarkOnly},
        {u"4", u"Scootmobiel", Wheelchair},
        {u"5", {}, Bus},
        {u"6", {}, Taxi},
        {u"8", u"Opvouwbare rolstoel", RemarkOnly},
        {u"9", u"Lage instap", RemarkOnly},
        {u"11", u"Doof", RemarkOnly},
        {u"12", u"Blind", RemarkOnly},
        {u"13", u"Beenruimte", FrontSeat},
        {u"16", u"Duwrolstoel", Wheelchair},
        {u"18", u"Boven budget", RemarkOnly},
        {u"21", u"Afwijkende rolstoel", RemarkOnly},
        {u"22", u"Gezinstaxi groot", RemarkOnly},
        {u"23", u"Gezinstaxi klein", RemarkOnly},
        {u"24", u"Hoog tarief", RemarkOnly},
        {u"25", u"Verplichte begeleiding", RemarkOnly},
        {u"31", u"Bagage", RemarkOnly},
        {u"32", u"Kinderzitje", RemarkOnly},
        {u"33", u"Sociale/blindegeleidehond", RemarkOnly},
        {u"34", u"Huisdier", RemarkOnly},
        {u"35", u"Hoge zitplaats", RemarkOnly},
        {u"36", u"Transfer", RemarkOnly},
        {u"37", u"Prioriteit", NotUrgent},
        {u"38", u"Afwijkend hulpmiddel", RemarkOnly},
        {u"39", u"Rit naar OV knooppunt", RemarkOnly},
        {u"40", u"Rit vanaf OV knooppunt", RemarkOnly},
        {u"0", {}, Wheelchair},
        {u"KK", u"Kamer tot kamer", RemarkOnly},
        {u"VA", u"AK Garantie", RemarkOnly},
    };
    return table;
}

// Returns at most one vehicle kind, preferring wheelchair bus, then bus, then taxi when several
// bits are set.
std::optional<Setting> vehicleKindOf(unsigned effects) {
    if (effects & Wheelchair)
        return Setting::RVX_Rolstoelbus;
    if (effects & Bus)
        return Setting::RVX_Bus;
    if (effects & Taxi)
        return Setting::RVX_Taxi;
    return std::nullopt;
}

// Linear search that returns the first row whose code is equal, or null for any code not in the
// table.
const Indication *findIndication(QStringView code) {
    for (const Indication &indication : indications()) {
        if (code == indication.code)
            return &indication;
    }
    return nullptr;
}

// Each group is read where it stands in the transport block, as each element is.
void scanGroup(QStringView transportBlock, QStringView groupName, QStringView elementName,
               const ElementViewAction &action) {
    // The group is cut out first, so elements of the same name elsewhere in the block are not
    // read.
    const WorkingText group(transportBlock, CutBlockView(transportBlock, groupName));
    ScanElements(group.text(), elementName, action);
}

void readAmounts(QStringView transportBlock, PassengerNeeds &needs) {
    scanGroup(transportBlock, u"amounts", u"amount", [&](QStringView amount) {
        const QStringView value = TagView(amount, u"value");
        // Only amounts in the unit Rol.plaats that have a value count, and a later one replaces an
        // earlier one instead of adding to it.
        if (TagValue(amount, u"unit_code") == u"Rol.plaats" && !value.isEmpty())
            needs.wheelchairPlaces = ReadInteger(value);
    });
}

void readUnitSpecifications(QStringView transportBlock, PassengerNeeds &needs) {
    scanGroup(transportBlock, u"unitspecifications", u"unitspecification", [&](QStringView unit) {
        const QString code = TagValue(unit, u"code");
        const QStringView number = TagView(unit, u"number");
        int counted = 0;
        const Counter counter = counterOf(code);
        if (counter != Counter::None && !number.isEmpty()) {
            // Counted only for a known unit that has a number; otherwise the remark line below
            // shows 0.
            counted = ReadInteger(number);
            int &total = counter == Counter::PassHolders ? needs.passHolders : needs.companions;
            total = saturatedSum(total, counted);
        }
        // A Huisdier unit with a number gives an extra remark line before its "US:" line.
        if (code == u"Huisdier" && !number.isEmpty())
            needs.remarkLines.append(QStringLiteral("Huisdier"));
        // Every unit specification gives a line, known or not: code Pashouder with number 2 gives
        // "US: Pashouder - 2".
        needs.remarkLines.append(QLatin1StringView("US: ") + code + QLatin1StringView(" - ") +
                                 QString::number(counted));
    });
    // Added once after the scan, even when there are no unit specifications. For example, 2 pass
    // holders and 1 companion give pla_lopers 3, and no units give 0.
    needs.columnValues.append(
        {QStringLiteral("pla_lopers"), saturatedSum(needs.passHolders, needs.companions)});
}

void readTransportIndications(QStringView transportBlock, const Settings &settings, PassengerNeeds &needs) {
    // Each matching indication appends its own entries, so codes 2 and 13 together give pla_voorin
    // 1 twice.
    scanGroup(transportBlock, u"transportindications", u"transportindication", [&](QStringView element) {
        const Indication *indication = findIndication(TagView(element, u"code"));
        if (!indication)
            return;
        if (indication->effects & FrontSeat)
            needs.columnValues.append({QStringLiteral("pla_voorin"), 1});
        if (indication->effects & Wheelchair)
            needs.columnValues.append({QStringLiteral("pla_rolstoel"), 1});
        if (const auto vehicleKind = vehicleKindOf(indication->effects))
            needs.columnValues.append({QStringLiteral("pla_soortwagen"), settings.text(*vehicleKind)});
        if (indication->effects & NotUrgent)
            needs.columnValues.append({QStringLiteral("pla_spoed"), 0});
        if (!indication->remark.isEmpty())
            needs.remarkLines.append(indication->remark.toString());
    });
}

} // namespace

// Reads the text that textOf makes of the lines, the same way the view overload does.
PassengerNeeds readPassengerNeeds(const QStringList &transportBlock, const Settings &settings) {
    return readPassengerNeeds(QStringView(textOf(transportBlock)), settings);
}

// The order of these calls sets the order of the results: pla_lopers comes before the indication
// columns, and the "US:" lines come before the indication remarks.
PassengerNeeds readPassengerNeeds(QStringView transportBlock, const Settings &settings) {
    PassengerNeeds needs;
    readAmounts(transportBlock, needs);
    readUnitSpecifications(transportBlock, needs);
    readTransportIndications(transportBlock, settings, needs);
    return needs;
}

} // namespace booking
