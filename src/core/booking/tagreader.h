#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Orders are read without an XML parser, by exact, case-sensitive search for "<name>" and "</name>".
// What these functions find is what gets booked, so their quirks are part of the agreement with RVX:
// no attributes, no entity decoding, no trimming, and the first element of a name wins wherever it sits.
namespace booking {

// The text of a list of lines: every line followed by CR LF, the last one included.
QString textOf(const QStringList &lines);

// Splits a text into lines at CR LF, lone CR and lone LF. A final line break does not start an empty line,
// so textOf(workingCopy(t)) is t with uniform CR LF breaks and one CR LF after its last line.
QStringList workingCopy(QStringView text);

// The raw characters between the first "<name>" and the first "</name>" of the text of `lines`; empty when
// either tag is missing or the closing tag comes first.
QString TagValue(const QStringList &lines, QStringView name);
// The same on a text that is already the text of a working copy.
QString TagValue(QStringView text, QStringView name);
// The same as a view into the text: nothing is copied.
QStringView TagView(QStringView text, QStringView name);

// One whole element, tags included, from the first "<name>" through the first "</name>". Without an
// opening tag the block runs from the start of the text through one character beyond the closing tag;
// without a closing tag (or when it stands before the opening tag) the block is empty.
QString CutBlock(QStringView text, QStringView name);
// The same as a view into the text.
QStringView CutBlockView(QStringView text, QStringView name);

// The text of a working copy of `part`, a stretch of the text `whole`: textOf(workingCopy(part)). Where
// `whole` already holds that text at `part` (CR LF breaks only, the last one there or right after it), it
// is a view into `whole` and nothing is copied, which is what orders as RVX writes them give; otherwise it
// is a copy of its own. A view lives only as long as `whole`.
class WorkingText {
public:
    WorkingText() = default;
    WorkingText(QStringView whole, QStringView part);
    QStringView text() const { return owned_ ? QStringView(copy_) : view_; }

private:
    QStringView view_;
    QString copy_;
    bool owned_ = false;
};

// Hands each "<name>...</name>" element of a group to `action` as a working copy, in document order.
// Elements with identical text (children, values and line layout) are handed over once. The scan stops at
// an opening tag without a closing tag after it, or at a closing tag before the next opening tag.
using ElementAction = std::function<void(const QStringList &element)>;
void ScanElements(const QStringList &group, QStringView name, const ElementAction &action);
// The same on the text of a working copy, handing each element over as a view into that text (which is the
// working copy's text of the element, less its last line break).
using ElementViewAction = std::function<void(QStringView element)>;
void ScanElements(QStringView groupText, QStringView name, const ElementViewAction &action);

} // namespace booking
