/*
 * Reads the environment variables for the crash and scan-interval test seams. The crash plan is
 * read once, at the first crashPoint() call.
 */
#include "core/platform/testhooks.h"

#include <QByteArray>

#include <csignal>
#include <unistd.h>

namespace {

struct CrashPlan {
    QByteArray step;
    int remaining = 0;
};

CrashPlan readPlan() {
    const QByteArray value = qgetenv("RVX_TEST_CRASH_AT");
    // The last colon splits the value, so a step may itself hold colons. No colon, an empty step
    // or a count that is not positive means no plan.
    const qsizetype colon = value.lastIndexOf(':');
    if (colon <= 0)
        return {};
    bool ok = false;
    const int count = value.mid(colon + 1).toInt(&ok);
    return ok && count > 0 ? CrashPlan{value.left(colon), count} : CrashPlan{};
}

} // namespace

void crashPoint(QLatin1StringView step) {
    static CrashPlan plan = readPlan();
    if (plan.remaining == 0 || step != QLatin1StringView(plan.step))
        return;
    // With "after-post:3" the counter runs 3, 2, 1 and the third arrival kills the process.
    if (--plan.remaining == 0)
        ::kill(::getpid(), SIGKILL);
}

int scanIntervalMs(int normalMs) {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("RVX_TEST_SCAN_INTERVAL_MS", &ok);
    return ok && ms > 0 ? ms : normalMs;
}
