#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// Cuts the text of an inbox file into order records. A record runs from the first "<order_exchange>" of
// the remaining text through the first "</order_exchange>"; after it is handled, every occurrence of its
// text is removed from the remaining text, so identical records are handled once. When another
// "<order_exchange>" stands inside that stretch, the text before it is an unfinished record: it is
// reported and removed, and the cut goes on with the record that follows, which it would otherwise
// swallow.
namespace recordcutter {

enum class Outcome {
    Exhausted,        // no "<order_exchange>" left
    UnfinishedRecord, // a start marker without end marker after it: the rest of the file is dropped
};

using Handler = std::function<void(QStringView text)>;

// Linear in the size of the text. Gives the same records, unfinished records and outcome as
// cutLiterally() for every input: where removing a record could join text into a new marker, it hands
// over to cutLiterally().
Outcome cut(const QString &text, const Handler &handle, const Handler &unfinished = {});

// The rule taken literally: cut, handle, remove, search again. Quadratic; the first `alreadyReported`
// records and unfinished records together are cut and removed without being handed out.
Outcome cutLiterally(QString text, const Handler &handle, const Handler &unfinished = {},
                     qsizetype alreadyReported = 0);

} // namespace recordcutter
