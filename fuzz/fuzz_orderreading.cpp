// Feeds arbitrary inbox files through what the bridge does with them before the database: decoding,
// cutting into records, and reading the records with the tag reader and the passenger-needs tables.
// Besides crashes, hangs and sanitizer reports it aborts when the linear record cutter and the literal
// rule disagree, or when the element scan breaks one of its promises.
#include "cutterdifferential.h"
#include "writtenmoment.h"

#include "core/booking/passengerneeds.h"
#include "core/booking/tagreader.h"
#include "core/booking/valueconversions.h"
#include "core/inbox/orderfiletext.h"
#include "core/platform/textdecoding.h"
#include "core/settings/settings.h"

#include <QByteArray>
#include <QStringList>

namespace {

// The literal rule is quadratic; the tag reader's scan is too, within one group.
constexpr qsizetype literalLimit = 4096;
constexpr qsizetype readingLimit = 16384;

const QStringList &elementNames() {
    static const QStringList names = {
        QStringLiteral("order_exchange"),
        QStringLiteral("transport_order"),
        QStringLiteral("order_status"),
        QStringLiteral("pickup_task"),
        QStringLiteral("amounts"),
        QStringLiteral("amount"),
        QStringLiteral("unitspecification"),
        QStringLiteral("transportindication"),
        QStringLiteral("code"),
        QStringLiteral("orderId"),
        QStringLiteral("e"),
    };
    return names;
}

using fuzzsupport::fail;

void checkScan(const QStringList &group, const QString &name) {
    const QString opening = QLatin1Char('<') + name + QLatin1Char('>');
    const QString closing = QLatin1StringView("</") + name + QLatin1Char('>');
    // Every element taken out shortens the group by at least its two tags less the line break that a
    // working copy may add back, which bounds the number of rounds.
    const qsizetype rounds = booking::textOf(group).size() / (opening.size() + closing.size() - 2) + 1;
    qsizetype handled = 0;
    booking::ScanElements(group, name, [&](const QStringList &element) {
        const QString text = booking::textOf(element);
        if (!text.startsWith(opening) || !text.endsWith(closing + QLatin1StringView("\r\n")))
            fail("element without its tags", text);
        if (++handled > rounds)
            fail("element scan does not shrink its group", booking::textOf(group));
    });
}

void readWithTheTagReader(const QString &text) {
    const QStringList lines = booking::workingCopy(text);
    const QString normalised = booking::textOf(lines);
    if (booking::textOf(booking::workingCopy(normalised)) != normalised)
        fail("working copy not stable", text);

    for (const QString &name : elementNames()) {
        const QString value = booking::TagValue(lines, name);
        if (value != booking::TagValue(normalised, name))
            fail("tag value differs between list and text", text);
        const QString block = booking::CutBlock(normalised, name);
        if (!block.isEmpty() && !normalised.contains(block))
            fail("block not taken from the text", text);
        checkScan(booking::workingCopy(block), name);
        checkScan(lines, name);
        // The booking reads blocks in place: each must read as its working copy, from any text.
        for (const QString &whole : {text, normalised}) {
            const booking::WorkingText inPlace(whole, booking::CutBlockView(whole, name));
            if (inPlace.text() != booking::textOf(booking::workingCopy(booking::CutBlock(whole, name))))
                fail("block read in place differs from its working copy", whole);
        }
        // A moment that was written well must come out as written: day zero only where it names none.
        const booking::Instant instant = booking::ParseInstant(value);
        const std::optional<QDateTime> written = fuzzsupport::writtenMoment(value);
        if (!instant.asWritten().isValid() || (written && instant.asWritten() != *written))
            fail("moment not as written", value);
        booking::ReadInteger(value);
    }

    static Settings settings;
    const QStringList transport = booking::workingCopy(booking::CutBlock(normalised, u"transport_order"));
    booking::readPassengerNeeds(transport, settings);
    booking::readPassengerNeeds(lines, settings);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = orderfiletext::uniformLineBreaks(decodeText(bytes));
    if (text.size() <= literalLimit)
        fuzzsupport::compareRecordCutters(text);
    else
        recordcutter::cut(text, [](QStringView) {});
    if (text.size() <= readingLimit)
        readWithTheTagReader(text);
    return 0;
}
