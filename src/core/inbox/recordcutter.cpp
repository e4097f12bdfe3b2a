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

Outcome cut(QString text, const RecordHandler &handle, const Handler &unfinished) {
    // The remaining text is never rebuilt: `pos` walks the original text, and a record whose text was
    // handled before is skipped, which is what removing all its occurrences would have done. Records are
    // views into `text`, which does not change. The text between records stays; what matters of it is
    // whether it holds an end marker and how it ends. Removing an unfinished record joins the text before
    // it to a start marker, which cannot form a new marker.
    QSet<QStringView> handled;
    QString keptTail;
    bool keptHoldsEndMarker = false;
    qsizetype pos = 0;
    qsizetype reported = 0;
    qsizetype nextEnd = -1;
    qsizetype lastStart = -1; // the last start marker before the end marker at lastStartEnd
    qsizetype lastStartEnd = -1;

    for (;;) {
        const qsizetype start = text.indexOf(startMarker, pos);
        if (start < 0)
            return Outcome::Exhausted;

        const QStringView kept = QStringView(text).sliced(pos, start - pos);
        keptHoldsEndMarker = keptHoldsEndMarker || kept.contains(endMarker);
        keptTail.append(kept.last(qMin(kept.size(), endMarker.size())));
        if (keptTail.size() > endMarker.size())
            keptTail.remove(0, keptTail.size() - endMarker.size());

        // After an unfinished record the end marker found for it is still the next one: searching for
        // it again from every start marker would make a run of unfinished records quadratic.
        const qsizetype end = nextEnd >= start ? nextEnd : text.indexOf(endMarker, start);
        if (end < 0)
            return Outcome::UnfinishedRecord;
        nextEnd = end;
        // Kept text that could join with what follows the record into a new marker: the simple walk no
        // longer matches the rule.
        if (endsInMarkerPrefix(keptTail))
            return cutLiterally(std::move(text), handle, unfinished, reported);

        const qsizetype nested = text.indexOf(startMarker, start + startMarker.size());
        if (nested >= 0 && nested < end) {
            // A record holds no start marker but its first, so a copy of a record handled before can
            // only run from the last start marker before `end`. That copy has already left the
            // remaining text, and with it this end marker: the unfinished text then runs on past it.
            if (lastStartEnd != end) {
                lastStart = text.lastIndexOf(startMarker, end);
                lastStartEnd = end;
            }
            if (handled.contains(QStringView(text).sliced(lastStart, end + endMarker.size() - lastStart)))
                return cutLiterally(std::move(text), handle, unfinished, reported);
            if (keptHoldsEndMarker)
                return Outcome::UnfinishedRecord; // an end marker stands before this start
            if (unfinished)
                unfinished(QStringView(text).sliced(start, nested - start));
            ++reported;
            pos = nested;
            continue;
        }

        const QStringView record = QStringView(text).sliced(start, end + endMarker.size() - start);
        pos = end + endMarker.size();
        if (handled.contains(record))
            continue;
        if (keptHoldsEndMarker)
            return Outcome::UnfinishedRecord; // an end marker stands before this record's start
        if (text.indexOf(startMarker, pos) < 0) {
            // The last record: what is around it is no longer needed, so the text becomes the record.
            text.truncate(pos);
            text.remove(0, start);
            handle(std::move(text));
            return Outcome::Exhausted;
        }
        handle(record.toString());
        handled.insert(record);
        ++reported;
    }
}

Outcome cutLiterally(QString text, const RecordHandler &handle, const Handler &unfinished,
                     qsizetype alreadyReported) {
    for (;;) {
        const qsizetype start = text.indexOf(startMarker);
        if (start < 0)
            return Outcome::Exhausted;
        const qsizetype end = text.indexOf(endMarker);
        if (end < 0 || end < start)
            return Outcome::UnfinishedRecord;
        const qsizetype nested = text.indexOf(startMarker, start + startMarker.size());
        if (nested >= 0 && nested < end) {
            if (alreadyReported > 0)
                --alreadyReported;
            else if (unfinished)
                unfinished(QStringView(text).sliced(start, nested - start));
            text.remove(start, nested - start);
            continue;
        }
        const QString record = text.sliced(start, end + endMarker.size() - start);
        if (alreadyReported > 0)
            --alreadyReported;
        else
            handle(record);
        text.remove(record);
    }
}

} // namespace recordcutter
