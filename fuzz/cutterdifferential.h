#pragma once

// The property both fuzz targets check: the linear record cutter gives the same records, and ends the
// same way, as the literal rule. Aborts with the text on a difference.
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
    const auto linear = recordcutter::cut(text, [&](QStringView r) { linearRecords.append(r.toString()); });
    QStringList literalRecords;
    const auto literal =
        recordcutter::cutLiterally(text, [&](QStringView r) { literalRecords.append(r.toString()); });
    if (linearRecords != literalRecords)
        fail("record cutters give different records", text);
    if (linear != literal)
        fail("record cutters end differently", text);
}

} // namespace fuzzsupport
