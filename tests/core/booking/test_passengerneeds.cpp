/*
 * Tests readPassengerNeeds, which reads one transport_order block, given as the list that
 * workingCopy makes of it, together with the Settings, and returns the wheelchair places, pass
 * holders, companions, remark lines and database column values for a ride. Each data-driven test
 * builds one XML group into a minimal block whose orderId is 1, so a row checks a single group on
 * its own. The fixture tests cut the transport_order block out of whole order files with CutBlock
 * and check the combined result. init gives the three vehicle-kind settings one-letter values
 * before each row. transportIndications replaces them with two-letter values to show that they are
 * read.
 */
#include "core/booking/passengerneeds.h"
#include "core/booking/tagreader.h"
#include "core/settings/settings.h"
#include "testfolder.h"

#include <QTest>

using namespace booking;
using namespace Qt::StringLiterals;

namespace {

using Pairs = QList<std::pair<QString, QString>>;

// Puts the groups inside a transport_order that carries only orderId 1. workingCopy turns the text
// into the list that readPassengerNeeds takes. An empty `groups` gives a block with no groups at
// all, which the "no group" row uses.
QStringList transportBlock(const QString &groups) {
    return workingCopy(
        QString(u"<transport_order>\n<orderId>1</orderId>\n"_s + groups + u"</transport_order>\n"_s));
}

// Writes one amount element for each pair, in list order, so a row can repeat a unit to test which
// value wins. An empty list still gives the amounts wrapper, with nothing inside it.
QString amountsGroup(const Pairs &unitsAndValues) {
    QString text = u"<amounts>\n"_s;
    for (const auto &[unit, value] : unitsAndValues)
        text += u"<amount>\n<unit_code>%1</unit_code>\n<value>%2</value>\n</amount>\n"_s.arg(unit, value);
    return text + u"</amounts>\n"_s;
}

// A null QString number becomes an empty number element, which the "empty number" and "pet without
// number" rows rely on.
QString unitSpecificationsGroup(const Pairs &codesAndNumbers) {
    QString text = u"<unitspecifications>\n"_s;
    for (const auto &[code, number] : codesAndNumbers)
        text += u"<unitspecification>\n<code>%1</code>\n<number>%2</number>\n</unitspecification>\n"_s.arg(
            code, number);
    return text + u"</unitspecifications>\n"_s;
}

// Writes one transportindication for each code, in list order. A null code gives an empty code
// element, and a code with a leading blank keeps the blank, because the text is inserted exactly
// as given.
QString indicationsGroup(const QStringList &codes) {
    QString text = u"<transportindications>\n"_s;
    for (const QString &code : codes)
        text += u"<transportindication>\n<code>%1</code>\n</transportindication>\n"_s.arg(code);
    return text + u"</transportindications>\n"_s;
}

// "column=value" lines, so that a failing comparison shows what was set.
QStringList describe(const QList<ColumnValue> &values) {
    QStringList lines;
    for (const ColumnValue &value : values)
        lines.append(value.column + u'=' + value.value.toString());
    return lines;
}

// Only the transport_order block is cut from the fixture, so groups elsewhere in the file play no
// part in the result. The fixture bytes are read as Latin-1.
QStringList transportBlockOfFixture(const QString &name) {
    const QString file = QString::fromLatin1(fixture(name));
    return workingCopy(CutBlock(file, u"transport_order"));
}

} // namespace

class TestPassengerNeeds : public QObject {
    Q_OBJECT

private slots:
    void init();
    void wheelchairPlaces_data();
    void wheelchairPlaces();
    void unitSpecifications_data();
    void unitSpecifications();
    void transportIndications_data();
    void transportIndications();
    void groupsOutsideTheTransportBlockAreNotRead();
    void everyUnitCodeOfTheFixture();
    void everyIndicationOfTheFixture();
    void fullOrderInGroupOrder();

private:
    // Shared by every test. transportIndications overwrites the three letters, and init sets them
    // back before each test function and each data row.
    Settings settings_;
};

// The one-letter values T, B and R are the ones the fixture tests expect in pla_soortwagen.
void TestPassengerNeeds::init() {
    settings_.setText(Setting::RVX_Taxi, u"T"_s);
    settings_.setText(Setting::RVX_Bus, u"B"_s);
    settings_.setText(Setting::RVX_Rolstoelbus, u"R"_s);
}

// Only amounts whose unit is exactly "Rol.plaats" count, and the match is case-sensitive. The last
// non-empty value wins, so 2 then 1 gives 1, not 3. Only leading digits are read, so "3 stuks"
// gives 3, and text without digits gives 0.
void TestPassengerNeeds::wheelchairPlaces_data() {
    QTest::addColumn<Pairs>("unitsAndValues");
    QTest::addColumn<int>("places");
    const QString places = u"Rol.plaats"_s;
    QTest::newRow("one") << Pairs{{places, u"2"_s}} << 2;
    QTest::newRow("last one counts, no sum") << Pairs{{places, u"2"_s}, {places, u"1"_s}} << 1;
    QTest::newRow("empty value skipped") << Pairs{{places, u"2"_s}, {places, QString()}} << 2;
    QTest::newRow("other units ignored") << Pairs{{u"Km"_s, u"5"_s}, {u"rol.plaats"_s, u"3"_s}} << 0;
    QTest::newRow("leading digits") << Pairs{{places, u"3 stuks"_s}} << 3;
    QTest::newRow("unreadable is zero") << Pairs{{places, u"twee"_s}} << 0;
    QTest::newRow("no amounts") << Pairs{} << 0;
}

void TestPassengerNeeds::wheelchairPlaces() {
    QFETCH(Pairs, unitsAndValues);
    QFETCH(int, places);
    // Wheelchair places only fill the number; no row expects a remark line from an amount.
    const PassengerNeeds needs = readPassengerNeeds(transportBlock(amountsGroup(unitsAndValues)), settings_);
    QCOMPARE(needs.wheelchairPlaces, places);
    QCOMPARE(needs.remarkLines, QStringList());
}

// Each row gives one unitspecifications group, with the remark lines, pass holders and companions
// it should produce. A remark reads "US: code - n", where n is the number that was counted for
// that code. Codes that count toward nothing show 0 whatever their number, as the pet, unknown,
// lower-case and escaped rows show.
void TestPassengerNeeds::unitSpecifications_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("remarks");
    QTest::addColumn<int>("passHolders");
    QTest::addColumn<int>("companions");
    auto row = [](const char *name, const Pairs &pairs, const QStringList &remarks, int pass,
                  int companions) {
        QTest::newRow(name) << unitSpecificationsGroup(pairs) << remarks << pass << companions;
    };
    row("pass holder", {{u"Pashouder"_s, u"1"_s}}, {u"US: Pashouder - 1"_s}, 1, 0);
    row("med companion", {{u"Med. Begeleider"_s, u"2"_s}}, {u"US: Med. Begeleider - 2"_s}, 0, 2);
    row("NS companion", {{u"NS Begeleider"_s, u"2"_s}}, {u"US: NS Begeleider - 2"_s}, 0, 2);
    row("CVV traveller", {{u"Meereizende CVV-er"_s, u"2"_s}}, {u"US: Meereizende CVV-er - 2"_s}, 0, 2);
    row("children", {{u"Kinderen < 4"_s, u"2"_s}}, {u"US: Kinderen < 4 - 2"_s}, 0, 2);
    row("social companion", {{u"Soc. Begeleider"_s, u"2"_s}}, {u"US: Soc. Begeleider - 2"_s}, 0, 2);
    // A pet adds a plain "Huisdier" line, ahead of its US line, only when a number is given.
    row("pet with number", {{u"Huisdier"_s, u"1"_s}}, {u"Huisdier"_s, u"US: Huisdier - 0"_s}, 0, 0);
    row("pet without number", {{u"Huisdier"_s, QString()}}, {u"US: Huisdier - 0"_s}, 0, 0);
    row("unknown code", {{u"Rolstoel"_s, u"3"_s}}, {u"US: Rolstoel - 0"_s}, 0, 0);
    row("code case-sensitive", {{u"pashouder"_s, u"1"_s}}, {u"US: pashouder - 0"_s}, 0, 0);
    // The escaped form is not unescaped before the codes are compared, so it matches no code and
    // counts 0.
    row("escaped children code", {{u"Kinderen &lt; 4"_s, u"1"_s}}, {u"US: Kinderen &lt; 4 - 0"_s}, 0, 0);
    row("empty number", {{u"Pashouder"_s, QString()}}, {u"US: Pashouder - 0"_s}, 0, 0);
    // As with amounts, only the leading digits of the number are read.
    row("number leading digits", {{u"Pashouder"_s, u"2x"_s}}, {u"US: Pashouder - 2"_s}, 2, 0);
    // A negative number is counted as it stands, and it also lowers the walkers total below.
    row("negative number", {{u"Pashouder"_s, u"-1"_s}}, {u"US: Pashouder - -1"_s}, -1, 0);
    // An element identical to one already read is skipped, so it neither adds a second remark line
    // nor doubles the count.
    row("identical elements once", {{u"Pashouder"_s, u"1"_s}, {u"Pashouder"_s, u"1"_s}},
        {u"US: Pashouder - 1"_s}, 1, 0);
    row("pass holder and companions add up", {{u"Pashouder"_s, u"1"_s}, {u"Med. Begeleider"_s, u"2"_s}},
        {u"US: Pashouder - 1"_s, u"US: Med. Begeleider - 2"_s}, 1, 2);
    // The total saturates at 2147483647 instead of overflowing: 2147483647 plus 5 stays at
    // 2147483647. Each element still gets its remark line with its own number, and the NS
    // companion still counts separately.
    row("absurd numbers stop at the limit",
        {{u"Pashouder"_s, u"2147483647"_s}, {u"Pashouder"_s, u"5"_s}, {u"NS Begeleider"_s, u"1"_s}},
        {u"US: Pashouder - 2147483647"_s, u"US: Pashouder - 5"_s, u"US: NS Begeleider - 1"_s}, 2147483647, 1);
    // With no group there are no remarks or counts, yet pla_lopers is still written, as 0.
    QTest::newRow("no group") << QString() << QStringList() << 0 << 0;
}

void TestPassengerNeeds::unitSpecifications() {
    QFETCH(QString, group);
    QFETCH(QStringList, remarks);
    QFETCH(int, passHolders);
    QFETCH(int, companions);
    const PassengerNeeds needs = readPassengerNeeds(transportBlock(group), settings_);
    QCOMPARE(needs.remarkLines, remarks);
    QCOMPARE(needs.passHolders, passHolders);
    QCOMPARE(needs.companions, companions);
    // Walkers are pass holders plus companions, summed in 64 bits and capped at the int maximum.
    // The absurd row gives 2147483647 + 1, which is capped to 2147483647. The negative row gives
    // -1 + 0 = -1.
    const int walkers = int(qMin<qint64>(qint64(passHolders) + companions, 2147483647));
    // Set even without unitspecification elements, replacing the default of one walker.
    QCOMPARE(describe(needs.columnValues), QStringList{u"pla_lopers=%1"_s.arg(walkers)});
}

// Each row gives the indication codes, the remark lines they add and the columns they set. The
// columns are listed without the pla_lopers entry, which the test puts in front of them.
void TestPassengerNeeds::transportIndications_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("remarks");
    QTest::addColumn<QStringList>("columns");
    // Codes that only add a remark line and set no column. The data tag is the code itself.
    auto remarkOnly = [](const char *code, const QString &remark) {
        QTest::newRow(code) << QStringList{QString::fromLatin1(code)} << QStringList{remark} << QStringList();
    };
    remarkOnly("1", u"Individueel"_s);
    remarkOnly("3", u"Rollator"_s);
    remarkOnly("8", u"Opvouwbare rolstoel"_s);
    remarkOnly("9", u"Lage instap"_s);
    remarkOnly("11", u"Doof"_s);
    remarkOnly("12", u"Blind"_s);
    remarkOnly("18", u"Boven budget"_s);
    remarkOnly("21", u"Afwijkende rolstoel"_s);
    remarkOnly("22", u"Gezinstaxi groot"_s);
    remarkOnly("23", u"Gezinstaxi klein"_s);
    remarkOnly("24", u"Hoog tarief"_s);
    remarkOnly("25", u"Verplichte begeleiding"_s);
    remarkOnly("31", u"Bagage"_s);
    remarkOnly("32", u"Kinderzitje"_s);
    remarkOnly("33", u"Sociale/blindegeleidehond"_s);
    remarkOnly("34", u"Huisdier"_s);
    remarkOnly("35", u"Hoge zitplaats"_s);
    remarkOnly("36", u"Transfer"_s);
    remarkOnly("38", u"Afwijkend hulpmiddel"_s);
    remarkOnly("39", u"Rit naar OV knooppunt"_s);
    remarkOnly("40", u"Rit vanaf OV knooppunt"_s);
    remarkOnly("KK", u"Kamer tot kamer"_s);
    remarkOnly("VA", u"AK Garantie"_s);

    // The values that the front-seat and wheelchair indications write, shared by the rows below.
    const QString frontSeat = u"pla_voorin=1"_s;
    const QString wheelchair = u"pla_rolstoel=1"_s;
    auto row = [](const char *name, const QStringList &codes, const QStringList &remarks,
                  const QStringList &columns) {
        QTest::newRow(name) << codes << remarks << columns;
    };
    // Code 2 sets the front seat with no remark, while 13 sets it and also adds a remark. Codes 4,
    // 16 and 0 mark a wheelchair and the wheelchair-bus letter; only 4 and 16 add a remark. Codes
    // 5 and 6 set only the vehicle kind. Code 37 adds Prioriteit and sets pla_spoed to 0.
    row("2", {u"2"_s}, {}, {frontSeat});
    row("13", {u"13"_s}, {u"Beenruimte"_s}, {frontSeat});
    row("4", {u"4"_s}, {u"Scootmobiel"_s}, {wheelchair, u"pla_soortwagen=Rb"_s});
    row("16", {u"16"_s}, {u"Duwrolstoel"_s}, {wheelchair, u"pla_soortwagen=Rb"_s});
    row("0", {u"0"_s}, {}, {wheelchair, u"pla_soortwagen=Rb"_s});
    row("5", {u"5"_s}, {}, {u"pla_soortwagen=Bu"_s});
    row("6", {u"6"_s}, {}, {u"pla_soortwagen=Ta"_s});
    row("37", {u"37"_s}, {u"Prioriteit"_s}, {u"pla_spoed=0"_s});
    // Codes are matched exactly. An unknown code, a different letter case, a leading blank or an
    // empty code adds nothing at all.
    row("unknown 7", {u"7"_s}, {}, {});
    row("unknown 99", {u"99"_s}, {}, {});
    row("case-sensitive kk", {u"kk"_s}, {}, {});
    row("blank around code", {u" 4"_s}, {}, {});
    row("empty code", {QString()}, {}, {});
    // Every vehicle-kind setting is kept in document order, not merged into one, so whichever code
    // comes later is listed last.
    row("4 then 6: taxi last", {u"4"_s, u"6"_s}, {u"Scootmobiel"_s},
        {wheelchair, u"pla_soortwagen=Rb"_s, u"pla_soortwagen=Ta"_s});
    row("6 then 4: wheelchair bus last", {u"6"_s, u"4"_s}, {u"Scootmobiel"_s},
        {u"pla_soortwagen=Ta"_s, wheelchair, u"pla_soortwagen=Rb"_s});
    // Remark lines follow the order of the document, not the order of the code table.
    row("document order", {u"KK"_s, u"1"_s, u"34"_s}, {u"Kamer tot kamer"_s, u"Individueel"_s, u"Huisdier"_s},
        {});
    // A repeated identical indication is read once, just as repeated unit specifications are.
    row("identical once", {u"3"_s, u"3"_s}, {u"Rollator"_s}, {});
}

void TestPassengerNeeds::transportIndications() {
    QFETCH(QStringList, codes);
    QFETCH(QStringList, remarks);
    QFETCH(QStringList, columns);
    // Letters that differ from the defaults show that the settings are read, and read whole: cutting
    // them to the one-character column is the database's business.
    settings_.setText(Setting::RVX_Taxi, u"Ta"_s);
    settings_.setText(Setting::RVX_Bus, u"Bu"_s);
    settings_.setText(Setting::RVX_Rolstoelbus, u"Rb"_s);
    const PassengerNeeds needs = readPassengerNeeds(transportBlock(indicationsGroup(codes)), settings_);
    QCOMPARE(needs.remarkLines, remarks);
    // With no unitspecifications the walkers count is 0, and it always comes before the indication
    // columns.
    columns.prepend(u"pla_lopers=0"_s);
    QCOMPARE(describe(needs.columnValues), columns);
}

// The amounts and indications groups sit inside order_exchange but after the transport block
// closes. CutBlock leaves them out, so neither the wheelchair places nor the remark of code 1
// appear.
void TestPassengerNeeds::groupsOutsideTheTransportBlockAreNotRead() {
    const QString record =
        u"<order_exchange>\n<transport_order>\n<orderId>1</orderId>\n</transport_order>\n"_s +
        amountsGroup({{u"Rol.plaats"_s, u"2"_s}}) + indicationsGroup({u"1"_s}) + u"</order_exchange>\n"_s;
    const QStringList transport = workingCopy(CutBlock(record, u"transport_order"));
    const PassengerNeeds needs = readPassengerNeeds(transport, settings_);
    QCOMPARE(needs.wheelchairPlaces, 0);
    QCOMPARE(needs.remarkLines, QStringList());
}

// The fixture's companions add up to 2+3+4+5+6 = 20. pla_lopers is 21: the one pass holder plus
// those 20. The elements counted 0 still add their remark lines.
void TestPassengerNeeds::everyUnitCodeOfTheFixture() {
    const PassengerNeeds needs =
        readPassengerNeeds(transportBlockOfFixture(u"orders/unit_codes.xml"_s), settings_);
    QCOMPARE(needs.passHolders, 1);
    QCOMPARE(needs.companions, 2 + 3 + 4 + 5 + 6);
    QCOMPARE(needs.remarkLines, (QStringList{
                                    u"US: Pashouder - 1"_s,
                                    u"US: Med. Begeleider - 2"_s,
                                    u"US: NS Begeleider - 3"_s,
                                    u"US: Meereizende CVV-er - 4"_s,
                                    u"US: Kinderen < 4 - 5"_s,
                                    u"US: Soc. Begeleider - 6"_s,
                                    u"Huisdier"_s,
                                    u"US: Huisdier - 0"_s,
                                    u"US: Kinderen &lt; 4 - 0"_s,
                                    u"US: Rolstoel - 0"_s,
                                    u"US: Pashouder - 0"_s,
                                }));
    QCOMPARE(describe(needs.columnValues), QStringList{u"pla_lopers=21"_s});
}

// With no unit specifications pla_lopers is 0. The trailing notes name the code behind each
// column. The vehicle letters are init's single letters, so the fixture's settings decide R, B and
// T here.
void TestPassengerNeeds::everyIndicationOfTheFixture() {
    const PassengerNeeds needs =
        readPassengerNeeds(transportBlockOfFixture(u"orders/transport_indications.xml"_s), settings_);
    QCOMPARE(needs.remarkLines, (QStringList{u"Individueel"_s,
                                             u"Rollator"_s,
                                             u"Scootmobiel"_s,
                                             u"Opvouwbare rolstoel"_s,
                                             u"Lage instap"_s,
                                             u"Doof"_s,
                                             u"Blind"_s,
                                             u"Beenruimte"_s,
                                             u"Duwrolstoel"_s,
                                             u"Boven budget"_s,
                                             u"Afwijkende rolstoel"_s,
                                             u"Gezinstaxi groot"_s,
                                             u"Gezinstaxi klein"_s,
                                             u"Hoog tarief"_s,
                                             u"Verplichte begeleiding"_s,
                                             u"Bagage"_s,
                                             u"Kinderzitje"_s,
                                             u"Sociale/blindegeleidehond"_s,
                                             u"Huisdier"_s,
                                             u"Hoge zitplaats"_s,
                                             u"Transfer"_s,
                                             u"Prioriteit"_s,
                                             u"Afwijkend hulpmiddel"_s,
                                             u"Rit naar OV knooppunt"_s,
                                             u"Rit vanaf OV knooppunt"_s,
                                             u"Kamer tot kamer"_s,
                                             u"AK Garantie"_s}));
    QCOMPARE(describe(needs.columnValues), (QStringList{u"pla_lopers=0"_s, u"pla_voorin=1"_s,          // 2
                                                        u"pla_rolstoel=1"_s, u"pla_soortwagen=R"_s,    // 4
                                                        u"pla_soortwagen=B"_s, u"pla_soortwagen=T"_s,  // 5, 6
                                                        u"pla_voorin=1"_s,                             // 13
                                                        u"pla_rolstoel=1"_s, u"pla_soortwagen=R"_s,    // 16
                                                        u"pla_spoed=0"_s,                              // 37
                                                        u"pla_rolstoel=1"_s, u"pla_soortwagen=R"_s})); // 0
}

// Unit specification remarks come before indication remarks. pla_lopers 3 is the pass holder plus
// two companions, and the wheelchair columns come from the one indication that sets them.
void TestPassengerNeeds::fullOrderInGroupOrder() {
    const PassengerNeeds needs =
        readPassengerNeeds(transportBlockOfFixture(u"orders/full_order.xml"_s), settings_);
    QCOMPARE(needs.wheelchairPlaces, 1);
    QCOMPARE(needs.remarkLines, (QStringList{u"US: Pashouder - 1"_s, u"US: Med. Begeleider - 2"_s,
                                             u"Scootmobiel"_s, u"Kamer tot kamer"_s}));
    QCOMPARE(describe(needs.columnValues),
             (QStringList{u"pla_lopers=3"_s, u"pla_rolstoel=1"_s, u"pla_soortwagen=R"_s}));
}

QTEST_GUILESS_MAIN(TestPassengerNeeds)
#include "test_passengerneeds.moc"
