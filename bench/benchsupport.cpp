/*
 * Reads a numeric command-line value, the peak memory and the processor time for the benchmarks.
 */
#include "benchsupport.h"

#include <ctime>
#include <sys/resource.h>

namespace benchsupport {

int intArgument(const QStringList &arguments, const QString &name, int fallback) {
    const qsizetype at = arguments.indexOf(name);
    // With "--elements 500" this gives 500, and a flag given last or not at all gives the
    // fallback.
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

qint64 peakMemoryBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss counts kilobytes on Linux.
    return qint64(usage.ru_maxrss) * 1024;
}

qint64 processCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace benchsupport
