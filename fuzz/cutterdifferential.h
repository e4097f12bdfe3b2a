#pragma once

// The property both fuzz targets check: the linear record cutter gives the same records and unfinished
// records, and ends the same way, as the literal rule. Aborts with the text on a difference.
#include "core/inbox/recordcutter.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

[[noreturn]] inline void fail(const char *what, const QString &detail) {
    std::fprintf(stderr, "fuzz: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void compareRecordCutters(const QString &text) {
    QStringList linearRecords;
    QStringList linearUnfinished;
    const auto linear = recordcutter::cut(
        text, [&](QStringView r) { linearRecords.append(r.toString()); },
        [&](QStringView u) { linearUnfinished.append(u.toString()); });
    QStringList literalRecords;
    QStringList literalUnfinished;
    const auto literal = recordcutter::cutLiterally(
        text, [&](QStringView r) { literalRecords.append(r.toString()); },
        [&](QStringView u) { literalUnfinished.append(u.toString()); });
    if (linearRecords != literalRecords)
        fail("record cutters give different records", text);
    if (linearUnfinished != literalUnfinished)
        fail("record cutters give different unfinished records", text);
    if (linear != literal)
        fail("record cutters end differently", text);
}

} // namespace fuzzsupport
