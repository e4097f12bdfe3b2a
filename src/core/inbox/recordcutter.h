#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// Cuts the text of an inbox file into order records. A record runs from the first "<order_exchange>" of
// the remaining text through the first "</order_exchange>"; after it is handled, every occurrence of its
// text is removed from the remaining text, so identical records are handled once.
namespace recordcutter {

enum class Outcome {
    Exhausted,        // no "<order_exchange>" left
    UnfinishedRecord, // a start marker without end marker after it: the rest of the file is dropped
};

using Handler = std::function<void(QStringView record)>;

// Linear in the size of the text. Gives the same records as cutLiterally() for every input: where
// removing a record could join text into a new marker, it hands over to cutLiterally().
Outcome cut(const QString &text, const Handler &handle);

// The rule taken literally: cut, handle, remove all occurrences, search again. Quadratic; the first
// `alreadyHandled` records are cut and removed without being handed out.
Outcome cutLiterally(QString text, const Handler &handle, qsizetype alreadyHandled = 0);

} // namespace recordcutter
