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

// A record is handed over as a text of its own.
using RecordHandler = std::function<void(QString record)>;
using Handler = std::function<void(QStringView text)>;

// Linear in the size of the text. Gives the same records, unfinished records and outcome as
// cutLiterally() for every input: where removing a record could join text into a new marker, it hands
// over to cutLiterally(). The last record is cut out of `text` in place and handed over without a
// copy, so that a file of one huge record needs no second copy of it: pass the text with std::move.
Outcome cut(QString text, const RecordHandler &handle, const Handler &unfinished = {});

// The rule taken literally: cut, handle, remove, search again. Quadratic; the first `alreadyReported`
// records and unfinished records together are cut and removed without being handed out.
Outcome cutLiterally(QString text, const RecordHandler &handle, const Handler &unfinished = {},
                     qsizetype alreadyReported = 0);

} // namespace recordcutter
