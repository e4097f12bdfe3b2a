// The linear record cutter against the literal rule, on texts built from pieces of markers: each input
// byte picks one piece, so that stray, split and repeated markers turn up far more often than in raw
// bytes. Aborts when the two give different records or end differently.
#include "cutterdifferential.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QString text;
    for (size_t i = 0; i < qMin(size, pieceLimit); ++i)
        text += pieces().at(data[i] % pieces().size());

    fuzzsupport::compareRecordCutters(text);
    return 0;
}
