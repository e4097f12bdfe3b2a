/*
 * Checks the booking's tag reader, which reads order records as text and not as parsed XML. A text
 * first becomes a working copy, a list of lines split at CR LF, lone LF or lone CR, and textOf
 * joins such a list back with CR LF after every line. TagValue, CutBlock and ScanElements then
 * find exact opening and closing tags by position, so entities, CDATA and nested elements come
 * back raw. The fixture rows decode a file, unify its line breaks and cut it into records before
 * any tag is read.
 */
#include "core/booking/tagreader.h"
#include "core/inbox/orderfiletext.h"
#include "core/inbox/recordcutter.h"
#include "core/platform/textdecoding.h"
#include "testfolder.h"

#include <QTest>

using namespace booking;
using namespace Qt::StringLiterals;

namespace {

// Test texts are written with "\n"; the reader sees them the way the booking holds them.
QStringList lines(const char *text) {
    return workingCopy(QString::fromUtf8(text));
}

// Reads a fixture file as a list of records: the bytes are decoded and every line break is made
// uniform before cutting, and each record is copied out of its QStringView so the list owns its
// strings.
QStringList recordsOf(const QString &fileName) {
    const QString text = orderfiletext::uniformLineBreaks(decodeText(fixture(fileName)));
    QStringList records;
    recordcutter::cut(text, [&](QStringView record) { records.append(record.toString()); });
    return records;
}

} // namespace

class TestTagReader : public QObject {
    Q_OBJECT

private slots:
    void workingCopyNormalisesLineBreaks_data();
    void workingCopyNormalisesLineBreaks();
    void tagValue_data();
    void tagValue();
    void cutBlock_data();
    void cutBlock();
    void blockReadInPlace_data();
    void blockReadInPlace();
    void scanElements_data();
    void scanElements();
    void fixtureRecordsReadAsSent_data();
    void fixtureRecordsReadAsSent();
    void fullOrderBlocks();
};

void TestTagReader::workingCopyNormalisesLineBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("textBack");
    // An empty text gives no lines and joins back to nothing, while any other text comes back with
    // CR LF after its last line, so textOf(workingCopy(x)) equals x only when x already ends in CR
    // LF and has no lone breaks.
    QTest::newRow("empty") << QString() << QStringList() << QString();
    QTest::newRow("no break gets one") << u"a"_s << QStringList{u"a"_s} << u"a\r\n"_s;
    QTest::newRow("final break no empty line") << u"a\r\n"_s << QStringList{u"a"_s} << u"a\r\n"_s;
    QTest::newRow("lone LF and CR") << u"a\nb\rc"_s << QStringList{u"a"_s, u"b"_s, u"c"_s}
                                    << u"a\r\nb\r\nc\r\n"_s;
    // LF followed by CR is two breaks, so an empty line appears between a and b; only CR followed
    // by LF counts as a single break.
    QTest::newRow("LF CR is two breaks")
        << u"a\n\rb"_s << QStringList{u"a"_s, QString(), u"b"_s} << u"a\r\n\r\nb\r\n"_s;
    QTest::newRow("empty lines kept")
        << u"\r\n\r\nx\r\n\r\n"_s << QStringList{QString(), QString(), u"x"_s, QString()}
        << u"\r\n\r\nx\r\n\r\n"_s;
}

void TestTagReader::workingCopyNormalisesLineBreaks() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, textBack);
    QCOMPARE(workingCopy(text), lines);
    QCOMPARE(textOf(lines), textBack);
}

void TestTagReader::tagValue_data() {
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // Only the exact opening tag <name> is found: an attribute, a blank before the closing
    // bracket, other letter case or a longer name ending in the same word all give an empty value,
    // the same as an empty element.
    QTest::newRow("plain") << lines("<code>normal</code>") << u"code"_s << u"normal"_s;
    QTest::newRow("blanks kept") << lines("<code> normal </code>") << u"code"_s << u" normal "_s;
    QTest::newRow("other name containing it")
        << lines("<street_name>Kade</street_name>") << u"name"_s << QString();
    QTest::newRow("case-sensitive") << lines("<Code>normal</Code>") << u"code"_s << QString();
    QTest::newRow("attribute") << lines("<orderId type=\"rvx\">12</orderId>") << u"orderId"_s << QString();
    QTest::newRow("blank in tag") << lines("<orderId >12</orderId>") << u"orderId"_s << QString();
    QTest::newRow("self-closing") << lines("<orderId/>") << u"orderId"_s << QString();
    QTest::newRow("empty element") << lines("<orderId></orderId>") << u"orderId"_s << QString();
    QTest::newRow("closing tag missing") << lines("<orderId>12") << u"orderId"_s << QString();
    QTest::newRow("opening tag missing") << lines("12</orderId>") << u"orderId"_s << QString();
    // The first closing tag is looked for on its own; when it comes before the opening tag nothing
    // is read, even though a complete element follows it.
    QTest::newRow("closing before opening") << lines("</name>\n<name>x</name>") << u"name"_s << QString();
    QTest::newRow("first anywhere wins") << lines("<pickup_task><comment>p</comment></pickup_task>\n"
                                                  "<comment>o</comment>")
                                         << u"comment"_s << u"p"_s;
    // The value runs from the first opening tag to the first closing tag, so an inner element of
    // the same name is cut in the middle and the result is a<n>b.
    QTest::newRow("first closing ends nesting") << lines("<n>a<n>b</n>c</n>") << u"n"_s << u"a<n>b"_s;
    QTest::newRow("entities raw") << lines("<street_name>A &amp; B</street_name>") << u"street_name"_s
                                  << u"A &amp; B"_s;
    QTest::newRow("CDATA raw") << lines("<comment><![CDATA[x]]></comment>") << u"comment"_s
                               << u"<![CDATA[x]]>"_s;
    // A value spanning lines comes back with CR LF between them, because the working copy rejoins
    // its lines that way whatever break the source used.
    QTest::newRow("spans lines with CR LF")
        << lines("<comment>a\nb</comment>") << u"comment"_s << u"a\r\nb"_s;
    QTest::newRow("empty list") << QStringList() << u"code"_s << QString();
}

void TestTagReader::tagValue() {
    QFETCH(QStringList, text);
    QFETCH(QString, name);
    QFETCH(QString, value);
    // Each row is read both from the line list and from its rejoined text, and the two forms of
    // TagValue must agree.
    QCOMPARE(TagValue(text, name), value);
    QCOMPARE(TagValue(textOf(text), name), value);
}

void TestTagReader::cutBlock_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("block");
    // CutBlock keeps the tags themselves and stops at the first closing tag, so an inner block of
    // the same name ends the cut early.
    QTest::newRow("tags included") << u"x<b>1</b>y"_s << u"<b>1</b>"_s;
    QTest::newRow("first element only") << u"<b>1</b><b>2</b>"_s << u"<b>1</b>"_s;
    QTest::newRow("first closing tag ends it") << u"<b><b>1</b></b>"_s << u"<b><b>1</b>"_s;
    // Without an opening tag the cut runs from the start of the text through one character past
    // the closing tag: abc</b>XYZ gives abc</b>X, and it stops at the end when nothing follows.
    QTest::newRow("no opening: start through one beyond") << u"abc</b>XYZ"_s << u"abc</b>X"_s;
    QTest::newRow("no opening, closing at the end") << u"abc</b>"_s << u"abc</b>"_s;
    // A missing closing tag, or a closing tag before the first opening one, gives an empty block.
    QTest::newRow("no closing") << u"<b>1"_s << QString();
    QTest::newRow("neither") << u"abc"_s << QString();
    QTest::newRow("closing before opening") << u"</b><b>1</b>"_s << QString();
    QTest::newRow("other names ignored") << u"<bb>1</bb><b>2</b>"_s << u"<b>2</b>"_s;
}

void TestTagReader::cutBlock() {
    QFETCH(QString, text);
    QFETCH(QString, block);
    QCOMPARE(CutBlock(text, u"b"), block);
}

// A block is read where it stands in the record whenever the record already holds its working copy's
// text there; only other layouts cost a copy, and every layout reads the same.
void TestTagReader::blockReadInPlace_data() {
    QTest::addColumn<QString>("whole");
    QTest::addColumn<bool>("inPlace");
    // In place needs the block to be followed by CR LF in the whole text and to hold no lone CR or
    // LF, because the working text always ends in CR LF; a block that ends the text, that has more
    // after it on its line, or that is followed by a bare LF needs a copy.
    QTest::newRow("CR LF after the block") << u"x<b>1\r\n2</b>\r\ny"_s << true;
    QTest::newRow("block ends its text") << u"x<b>1</b>"_s << false;
    QTest::newRow("more on the line after it") << u"<b>1</b><c/>\r\n"_s << false;
    QTest::newRow("lone LF inside") << u"<b>1\n2</b>\r\n"_s << false;
    QTest::newRow("lone CR inside") << u"<b>1\r2</b>\r\n"_s << false;
    QTest::newRow("LF alone after it") << u"<b>1</b>\n"_s << false;
    // Without an opening tag the cut takes the CR after the closing tag, so the working text ends
    // in CR LF and is found in the whole text only when an LF really follows.
    QTest::newRow("no opening, ends in CR before LF") << u"a</b>\r\nz"_s << true;
    QTest::newRow("no opening, ends in CR at the end") << u"a</b>\r"_s << false;
    // An empty block has empty text, which counts as in place.
    QTest::newRow("no block") << u"<b>1"_s << true;
}

void TestTagReader::blockReadInPlace() {
    QFETCH(QString, whole);
    QFETCH(bool, inPlace);
    // WorkingText gets the whole text and a view of the cut, and it must read the same as copying
    // the cut and rejoining its lines.
    const WorkingText block(whole, CutBlockView(whole, u"b"));
    QCOMPARE(block.text(), textOf(workingCopy(CutBlock(whole, u"b"))));
    const QStringView text = block.text();
    // In place means the view's characters lie inside the whole string's own buffer; an empty view
    // passes either way.
    const bool withinWhole =
        text.isEmpty() || (text.constData() >= whole.constData() &&
                           text.constData() + text.size() <= whole.constData() + whole.size());
    QCOMPARE(withinWhole, inPlace);
}

void TestTagReader::scanElements_data() {
    QTest::addColumn<QStringList>("group");
    QTest::addColumn<QStringList>("handled");
    QTest::newRow("document order") << lines("<g>\n<e><v>1</v></e>\n<e><v>2</v></e>\n</g>")
                                    << QStringList{u"1"_s, u"2"_s};
    // An element met again with the same text on a line of its own is handled once, while the same
    // values laid out over other lines count as a new element.
    QTest::newRow("identical on separate lines once")
        << lines("<e><v>1</v></e>\n<e><v>2</v></e>\n<e><v>1</v></e>") << QStringList{u"1"_s, u"2"_s};
    QTest::newRow("same values, other layout twice")
        << lines("<e><v>1</v></e>\n<e>\n<v>1</v>\n</e>") << QStringList{u"1"_s, u"1"_s};
    QTest::newRow("multi-line identical once")
        << lines("<e>\n<v>1</v>\n</e>\n<e>\n<v>1</v>\n</e>") << QStringList{u"1"_s};
    // An element without a closing tag is not handled, and a closing tag before any opening tag
    // stops the scan before the first element.
    QTest::newRow("last without closing tag") << lines("<e><v>1</v></e>\n<e><v>2</v>") << QStringList{u"1"_s};
    QTest::newRow("closing before opening stops") << lines("</e>\n<e><v>1</v></e>") << QStringList();
    QTest::newRow("several on one line")
        << lines("<e><v>1</v></e><e><v>2</v></e><e><v>3</v></e>") << QStringList{u"1"_s, u"2"_s, u"3"_s};
    QTest::newRow("identical on one line once")
        << lines("<e><v>1</v></e><e><v>1</v></e>") << QStringList{u"1"_s};
    // These rows fix the repeat rule for elements that share a line: two identical elements on one
    // line are handled once, a copy that starts its line but is followed by another element is
    // handled again, and a copy that ends its line after other text is not.
    QTest::newRow("bare copy before its line once")
        << lines("<e><v>1</v></e><e><v>1</v></e>\n<x/>") << QStringList{u"1"_s};
    QTest::newRow("line copy does not take a bare copy")
        << lines("<e><v>1</v></e>\n<e><v>1</v></e><e><v>2</v></e>") << QStringList{u"1"_s, u"1"_s, u"2"_s};
    QTest::newRow("copy after text on its line once")
        << lines("<e><v>1</v></e>\nx <e><v>1</v></e>\n<e><v>2</v></e>") << QStringList{u"1"_s, u"2"_s};
    QTest::newRow("text after on the line")
        << lines("<e><v>1</v></e> tail\n<e><v>2</v></e>") << QStringList{u"1"_s, u"2"_s};
    QTest::newRow("no elements") << lines("<g></g>") << QStringList();
    QTest::newRow("empty group") << QStringList() << QStringList();
}

void TestTagReader::scanElements() {
    QFETCH(QStringList, group);
    QFETCH(QStringList, handled);
    QStringList seen;
    // Each handled element arrives as its own line list, which is read here for its v value, so
    // seen keeps the order of the calls.
    ScanElements(group, u"e", [&](const QStringList &element) { seen.append(TagValue(element, u"v")); });
    QCOMPARE(seen, handled);
}

void TestTagReader::fixtureRecordsReadAsSent_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("orderIds");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("statusCode");
    QTest::addColumn<QString>("passengerName");
    auto row = [](const char *file, QStringList ids, const QString &receiver, const QString &status,
                  const QString &name) {
        QTest::newRow(file) << QString::fromLatin1(file) << ids << receiver << status << name;
    };
    const QString vorta = u"VORTA01"_s;
    const QString normal = u"normal"_s;
    row("full_order.xml", {u"4711"_s}, vorta, normal, u"jansen-de vries, an"_s);
    row("other_carrier.xml", {u"4711"_s}, u"ANDERE"_s, normal, u"jansen-de vries, an"_s);
    row("status_cancelled.xml", {u"4711"_s}, vorta, u"cancelled"_s, u"jansen-de vries, an"_s);
    row("orderid_not_numeric.xml", {u"47A11"_s}, vorta, normal, u"jansen-de vries, an"_s);
    // The non-ASCII name must come through decoding intact.
    row("utf16_order.xml", {u"4711"_s}, vorta, normal, u"Müller-Ørsted, Zoë"_s);
    // two_records.xml gives one id per record, while same_record_twice.xml gives a single record,
    // so its id appears only once.
    row("two_records.xml", {u"5001"_s, u"5002"_s}, vorta, normal, u"Eerste"_s);
    row("same_record_twice.xml", {u"5001"_s}, vorta, normal, u"Eerste"_s);
}

// The fixtures as the poller hands them over: decoded, cut into records, then read with the tag reader.
void TestTagReader::fixtureRecordsReadAsSent() {
    QFETCH(QString, file);
    QFETCH(QStringList, orderIds);
    QFETCH(QString, receiver);
    QFETCH(QString, statusCode);
    QFETCH(QString, passengerName);

    const QStringList records = recordsOf(u"orders/"_s + file);
    QStringList ids;
    for (const QString &record : records) {
        // The id of each record is read from its transport_order block, through the text form of
        // TagValue.
        const QString transport = CutBlock(textOf(workingCopy(record)), u"transport_order");
        ids.append(TagValue(transport, u"orderId"));
    }
    QCOMPARE(ids, orderIds);

    // Nested blocks are read by cutting and splitting again, order_status inside transport_order
    // inside the record, while receiver is read from the whole record.
    const QStringList first = workingCopy(records.first());
    const QStringList transport = workingCopy(CutBlock(textOf(first), u"transport_order"));
    const QStringList status = workingCopy(CutBlock(textOf(transport), u"order_status"));
    QCOMPARE(TagValue(first, u"receiver"), receiver);
    QCOMPARE(TagValue(status, u"code"), statusCode);
    QCOMPARE(TagValue(transport, u"PassengerName"), passengerName);
}

void TestTagReader::fullOrderBlocks() {
    // Only the first record of the file is read.
    const QStringList record = workingCopy(recordsOf(u"orders/full_order.xml"_s).first());
    const QString text = textOf(record);
    const QStringList pickup = workingCopy(CutBlock(text, u"pickup_task"));
    const QStringList delivery = workingCopy(CutBlock(text, u"delivery_task"));
    QCOMPARE(TagValue(pickup, u"preferred_instant"), u"2010-06-15T14:30:00+02:00"_s);
    // Entities are returned as written, so &amp; stays encoded.
    QCOMPARE(TagValue(pickup, u"street_name"), u"Stationsplein &amp; Kade"_s);
    QCOMPARE(TagValue(pickup, u"comment"), u"Wacht bij de hoofdingang"_s);
    QCOMPARE(TagValue(delivery, u"street_name"), u"Ziekenhuisweg"_s);
    // An empty value is expected for door_number_postfix.
    QCOMPARE(TagValue(delivery, u"door_number_postfix"), QString());
    // The first comment of the record is the order's own, not the pick-up's.
    QCOMPARE(TagValue(record, u"comment"), u"Graag aanbellen"_s);

    // A record without transport_order gives an empty block.
    const QStringList missing = workingCopy(recordsOf(u"orders/missing_transport_order.xml"_s).first());
    QCOMPARE(CutBlock(textOf(missing), u"transport_order"), QString());
}

QTEST_GUILESS_MAIN(TestTagReader)
#include "test_tagreader.moc"
