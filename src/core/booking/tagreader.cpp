#include "core/booking/tagreader.h"

#include <QSet>

namespace booking {
namespace {

constexpr QStringView lineBreak = u"\r\n";

QString openingTag(QStringView name) {
    return QLatin1Char('<') + name + QLatin1Char('>');
}

QString closingTag(QStringView name) {
    return QLatin1StringView("</") + name + QLatin1Char('>');
}

} // namespace

QString textOf(const QStringList &lines) {
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + lineBreak.size();
    QString text;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += lineBreak;
    }
    return text;
}

QStringList workingCopy(QStringView text) {
    QStringList lines;
    qsizetype lineStart = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.append(text.sliced(lineStart, i - lineStart).toString());
        i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        lineStart = i;
    }
    if (lineStart < text.size())
        lines.append(text.sliced(lineStart).toString());
    return lines;
}

QString TagValue(const QStringList &lines, QStringView name) {
    return TagValue(textOf(lines), name);
}

QString TagValue(QStringView text, QStringView name) {
    const QString opening = openingTag(name);
    const qsizetype a = text.indexOf(opening);
    const qsizetype b = text.indexOf(closingTag(name));
    if (a < 0 || b < 0)
        return {};
    const qsizetype valueStart = a + opening.size();
    if (b < valueStart)
        return {};
    return text.sliced(valueStart, b - valueStart).toString();
}

QString CutBlock(QStringView text, QStringView name) {
    const QString closing = closingTag(name);
    const qsizetype a = text.indexOf(openingTag(name));
    const qsizetype b = text.indexOf(closing);
    if (b < 0)
        return {};
    if (a < 0) // from the start of the text through the character after the closing tag
        return text.first(qMin(text.size(), b + closing.size() + 1)).toString();
    if (b < a)
        return {};
    return text.sliced(a, b + closing.size() - a).toString();
}

// Walks the elements in place instead of cutting each one out of the text: cutting rewrote the rest of
// the group per element, which made a group of many elements quadratic. What cutting removed is
// remembered instead. An element followed by its line break took every other copy of that line with
// it; one followed by more text on its line took every copy of its bare text, whatever follows them.
void ScanElements(const QStringList &group, QStringView name, const ElementAction &action) {
    const QString opening = openingTag(name);
    const QString closing = closingTag(name);
    const QString groupText = textOf(group);
    const QStringView text(groupText);
    QSet<QStringView> goneAsLines;
    QSet<QStringView> goneEverywhere;
    qsizetype from = 0;
    for (;;) {
        const qsizetype a = text.indexOf(opening, from);
        if (a < 0)
            return;
        const qsizetype b = text.indexOf(closing, from);
        if (b < a) // no closing tag at all, or one before the opening tag
            return;
        from = b + closing.size();
        const QStringView element = text.sliced(a, from - a);
        const bool endsItsLine = text.sliced(from).startsWith(lineBreak);
        if (goneEverywhere.contains(element) || (endsItsLine && goneAsLines.contains(element)))
            continue;
        action(workingCopy(element));
        (endsItsLine ? goneAsLines : goneEverywhere).insert(element);
    }
}

} // namespace booking
