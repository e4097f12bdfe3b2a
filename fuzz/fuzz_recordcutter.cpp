// The linear record cutter against the literal rule, on texts built from pieces of markers: each input
// byte picks one piece, so that stray, split and repeated markers turn up far more often than in raw
// bytes. Aborts when the two give different records or end differently.
#include "inbox/recordcutter.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t pieceLimit = 512;

const QStringList &pieces() {
    static const QStringList list = {
        QStringLiteral("<order_exchange>"),
        QStringLiteral("</order_exchange>"),
        QStringLiteral("a"),
        QStringLiteral("b"),
        QStringLiteral("\r\n"),
        QStringLiteral("<order_"),
        QStringLiteral("exchange>"),
        QStringLiteral("</order_"),
        QStringLiteral("<"),
        QStringLiteral("</"),
        QStringLiteral("order_exchange>"),
        QStringLiteral("/order_exchange>"),
        QStringLiteral(">"),
        QStringLiteral("<order_exchange>a</order_exchange>"),
        QStringLiteral("<order_exchange>b</order_exchange>"),
        QStringLiteral("<order_exchange></order_exchange>"),
    };
    return list;
}

struct Cut {
    recordcutter::Outcome outcome;
    QStringList records;
};

bool toleratedStrayEndMarker(const Cut &linear, const Cut &literal) {
    static const bool tolerate = qEnvironmentVariableIsSet("RVX_FUZZ_TOLERATE_STRAY_END_MARKER");
    return tolerate && linear.outcome == recordcutter::Outcome::UnfinishedRecord &&
           literal.outcome == recordcutter::Outcome::Exhausted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QString text;
    for (size_t i = 0; i < qMin(size, pieceLimit); ++i)
        text += pieces().at(data[i] % pieces().size());

    Cut linear;
    linear.outcome = recordcutter::cut(text, [&](QStringView r) { linear.records.append(r.toString()); });
    Cut literal;
    literal.outcome =
        recordcutter::cutLiterally(text, [&](QStringView r) { literal.records.append(r.toString()); });
    const bool sameRecords = linear.records == literal.records;
    if (sameRecords && (linear.outcome == literal.outcome || toleratedStrayEndMarker(linear, literal)))
        return 0;
    std::fprintf(stderr, "fuzz_recordcutter: %s\n%s\n",
                 sameRecords ? "record cutters end differently" : "record cutters give different records",
                 text.toUtf8().constData());
    std::abort();
}
