#include "core/platform/systemzone.h"

#include <QtGlobal>

#include <ctime>

namespace systemzone {

namespace {

struct Held {
    QByteArray tz; // what hold() put in TZ; empty when TZ was given
    std::chrono::steady_clock::time_point lastFollow;
};

Held &held() {
    static Held state;
    return state;
}

} // namespace

void hold(const QByteArray &zoneFile) {
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    held().tz = QByteArray(zoneFile).prepend(':'); // the ':' makes it a file, never a rule such as "CET-1"
    held().lastFollow = std::chrono::steady_clock::now();
    qputenv("TZ", held().tz);
    ::tzset();
}

bool isHeld() {
    return !held().tz.isEmpty();
}

void follow() {
    if (!isHeld())
        return;
    held().lastFollow = std::chrono::steady_clock::now();
    // glibc reads a named zone file again only when TZ names something else than at its last reading: TZ
    // names a plain rule for a moment. Only an existing variable is changed, never added or removed, so a
    // thread reading the environment meanwhile finds it whole; no other thread reads the local time.
    qputenv("TZ", QByteArrayLiteral("UTC0"));
    ::tzset();
    qputenv("TZ", held().tz);
    ::tzset();
}

void followIfDue() {
    if (isHeld() && std::chrono::steady_clock::now() - held().lastFollow >= followInterval)
        follow();
}

void release() {
    if (!isHeld())
        return;
    held().tz.clear();
    qunsetenv("TZ");
    ::tzset();
}

} // namespace systemzone
