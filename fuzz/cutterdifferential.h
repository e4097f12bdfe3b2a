#pragma once

// The property both fuzz targets check: the linear record cutter gives the same records, and ends the
// same way, as the literal rule. Aborts with the text on a difference.
#include "inbox/recordcutter.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

[[noreturn]] inline void fail(const char *what, const QString &detail) {
    std::fprintf(stderr, "fuzz: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

// Known fault of the linear cutter, reported to its owner (fuzz/findings/stray_end_marker_before_repeat.xml):
// a "</order_exchange>" that stands before nothing but copies of records already handled makes it report
// an unfinished record, where the literal rule has removed those copies and ends cleanly. With
// RVX_FUZZ_TOLERATE_STRAY_END_MARKER set, that one case (same records, only the ending differs) is passed
// over so that the fuzzer can look for other faults.
inline bool toleratedStrayEndMarker(recordcutter::Outcome linear, recordcutter::Outcome literal) {
    static const bool tolerate = qEnvironmentVariableIsSet("RVX_FUZZ_TOLERATE_STRAY_END_MARKER");
    return tolerate && linear == recordcutter::Outcome::UnfinishedRecord &&
           literal == recordcutter::Outcome::Exhausted;
}

inline void compareRecordCutters(const QString &text) {
    QStringList linearRecords;
    const auto linear = recordcutter::cut(text, [&](QStringView r) { linearRecords.append(r.toString()); });
    QStringList literalRecords;
    const auto literal =
        recordcutter::cutLiterally(text, [&](QStringView r) { literalRecords.append(r.toString()); });
    if (linearRecords != literalRecords)
        fail("record cutters give different records", text);
    if (linear != literal && !toleratedStrayEndMarker(linear, literal))
        fail("record cutters end differently", text);
}

} // namespace fuzzsupport
