#include "core/booking/tagreader.h"

namespace booking {
namespace {

constexpr QStringView lineBreak = u"\r\n";

QString openingTag(QStringView name) {
    return QLatin1Char('<') + name + QLatin1Char('>');
}

QString closingTag(QStringView name) {
    return QLatin1StringView("</") + name + QLatin1Char('>');
}

QString normalised(QStringView text) {
    return textOf(workingCopy(text));
}

// Takes the element at `start` out of the group's text. The element's line (its text followed by CR LF)
// goes wherever it occurs, which is what hands identical elements over once. An element followed by more
// text on its line has no such line; then its bare text goes, so that the scan always moves on.
void removeElement(QString &groupText, qsizetype start, const QStringList &element) {
    const QString elementLine = textOf(element);
    if (QStringView(groupText).sliced(start).startsWith(elementLine)) {
        groupText.remove(elementLine);
        return;
    }
    QString bare = elementLine;
    bare.chop(lineBreak.size());
    groupText.remove(bare);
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

void ScanElements(const QStringList &group, QStringView name, const ElementAction &action) {
    const QString opening = openingTag(name);
    const QString closing = closingTag(name);
    QString groupText = textOf(group);
    for (;;) {
        const qsizetype a = groupText.indexOf(opening);
        if (a < 0)
            return;
        const qsizetype b = groupText.indexOf(closing);
        if (b < a) // no closing tag at all, or one before the opening tag
            return;
        const QStringList element = workingCopy(QStringView(groupText).sliced(a, b + closing.size() - a));
        action(element);
        removeElement(groupText, a, element);
        groupText = normalised(groupText);
    }
}

} // namespace booking
