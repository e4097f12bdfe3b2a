#include "core/booking/tagreader.h"

#include <QSet>
#include <QVarLengthArray>

namespace booking {
namespace {

constexpr QStringView lineBreak = u"\r\n";

// A tag built on the stack: the readers look for dozens of them per order.
class Tag {
public:
    Tag(QStringView name, bool closing) {
        chars_.append(u'<');
        if (closing)
            chars_.append(u'/');
        chars_.append(name.constData(), name.size());
        chars_.append(u'>');
    }
    QStringView view() const { return QStringView(chars_.constData(), chars_.size()); }
    qsizetype size() const { return chars_.size(); }

private:
    QVarLengthArray<QChar, 48> chars_;
};

// Whether every line break of the text is CR LF, a CR as its very last character excepted.
bool breaksAreUniform(QStringView text) {
    const qsizetype n = text.size();
    const QChar *p = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == u'\n')
            return false; // a CR LF pair is passed by whole below
        if (p[i] == u'\r') {
            if (i + 1 == n)
                return true;
            if (p[i + 1] != u'\n')
                return false;
            ++i;
        }
    }
    return true;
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
    return TagView(text, name).toString();
}

QStringView TagView(QStringView text, QStringView name) {
    const Tag opening(name, false);
    const qsizetype a = text.indexOf(opening.view());
    const qsizetype b = text.indexOf(Tag(name, true).view());
    if (a < 0 || b < 0)
        return {};
    const qsizetype valueStart = a + opening.size();
    if (b < valueStart)
        return {};
    return text.sliced(valueStart, b - valueStart);
}

QString CutBlock(QStringView text, QStringView name) {
    return CutBlockView(text, name).toString();
}

QStringView CutBlockView(QStringView text, QStringView name) {
    const Tag closing(name, true);
    const qsizetype a = text.indexOf(Tag(name, false).view());
    const qsizetype b = text.indexOf(closing.view());
    if (b < 0)
        return {};
    if (a < 0) // from the start of the text through the character after the closing tag
        return text.first(qMin(text.size(), b + closing.size() + 1));
    if (b < a)
        return {};
    return text.sliced(a, b + closing.size() - a);
}

WorkingText::WorkingText(QStringView whole, QStringView part) {
    if (part.isEmpty())
        return;
    if (breaksAreUniform(part)) {
        // What the working copy adds or completes at the end must stand right after the part in `whole`.
        const qsizetype after = qsizetype(part.constData() - whole.constData()) + part.size();
        const QStringView rest = whole.sliced(after);
        qsizetype extra = -1;
        if (part.endsWith(lineBreak))
            extra = 0;
        else if (part.endsWith(u'\r'))
            extra = rest.startsWith(u'\n') ? 1 : -1;
        else
            extra = rest.startsWith(lineBreak) ? 2 : -1;
        if (extra >= 0) {
            view_ = QStringView(part.constData(), part.size() + extra);
            return;
        }
    }
    copy_ = textOf(workingCopy(part));
    owned_ = true;
}

// Walks the elements in place instead of cutting each one out of the text: cutting rewrote the rest of
// the group per element, which made a group of many elements quadratic. What cutting removed is
// remembered instead. An element followed by its line break took every other copy of that line with
// it; one followed by more text on its line took every copy of its bare text, whatever follows them.
void ScanElements(const QStringList &group, QStringView name, const ElementAction &action) {
    const QString text = textOf(group);
    ScanElements(QStringView(text), name, [&action](QStringView element) { action(workingCopy(element)); });
}

void ScanElements(QStringView text, QStringView name, const ElementViewAction &action) {
    const Tag openingTag(name, false);
    const Tag closingTag(name, true);
    const QStringView opening = openingTag.view();
    const QStringView closing = closingTag.view();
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
        action(element);
        (endsItsLine ? goneAsLines : goneEverywhere).insert(element);
    }
}

} // namespace booking
