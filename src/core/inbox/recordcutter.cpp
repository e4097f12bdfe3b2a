#include "core/inbox/recordcutter.h"

#include <QSet>

namespace recordcutter {
namespace {

constexpr QStringView startMarker = u"<order_exchange>";
constexpr QStringView endMarker = u"</order_exchange>";

// Whether text ending like this could become a marker when other text is joined to it.
bool endsInMarkerPrefix(QStringView kept) {
    for (qsizetype k = 1; k < endMarker.size() && k <= kept.size(); ++k) {
        const QStringView suffix = kept.last(k);
        if ((k < startMarker.size() && startMarker.startsWith(suffix)) || endMarker.startsWith(suffix))
            return true;
    }
    return false;
}

} // namespace

Outcome cut(const QString &text, const Handler &handle) {
    // The remaining text is never rebuilt: `pos` walks the original text, and a record whose text was
    // handled before is skipped, which is what removing all its occurrences would have done. Records are
    // views into `text`, which does not change. The text between records stays; what matters of it is
    // whether it holds an end marker and how it ends.
    QSet<QStringView> handled;
    QString keptTail;
    bool keptHoldsEndMarker = false;
    qsizetype pos = 0;
    qsizetype handledCount = 0;

    for (;;) {
        const qsizetype start = text.indexOf(startMarker, pos);
        if (start < 0)
            return Outcome::Exhausted;

        const QStringView kept = QStringView(text).sliced(pos, start - pos);
        keptHoldsEndMarker = keptHoldsEndMarker || kept.contains(endMarker);
        keptTail.append(kept.last(qMin(kept.size(), endMarker.size())));
        if (keptTail.size() > endMarker.size())
            keptTail.remove(0, keptTail.size() - endMarker.size());

        const qsizetype end = text.indexOf(endMarker, start);
        if (end < 0)
            return Outcome::UnfinishedRecord;
        // A second start marker inside the record, or kept text that could join with what follows the
        // record into a new marker: the simple walk no longer matches the rule.
        const qsizetype nested = text.indexOf(startMarker, start + startMarker.size());
        if ((nested >= 0 && nested < end) || endsInMarkerPrefix(keptTail))
            return cutLiterally(text, handle, handledCount);

        const QStringView record = QStringView(text).sliced(start, end + endMarker.size() - start);
        pos = end + endMarker.size();
        if (handled.contains(record))
            continue;
        if (keptHoldsEndMarker)
            return Outcome::UnfinishedRecord; // an end marker stands before this record's start
        handle(record);
        handled.insert(record);
        ++handledCount;
    }
}

Outcome cutLiterally(QString text, const Handler &handle, qsizetype alreadyHandled) {
    for (;;) {
        const qsizetype start = text.indexOf(startMarker);
        if (start < 0)
            return Outcome::Exhausted;
        const qsizetype end = text.indexOf(endMarker);
        if (end < 0 || end < start)
            return Outcome::UnfinishedRecord;
        const QString record = text.sliced(start, end + endMarker.size() - start);
        if (alreadyHandled > 0)
            --alreadyHandled;
        else
            handle(record);
        text.remove(record);
    }
}

} // namespace recordcutter
