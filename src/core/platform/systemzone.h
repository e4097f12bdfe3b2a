#pragma once

#include <QByteArray>

#include <chrono>

// The time zone the C library reads the local time with. With TZ unset, glibc looks at /etc/localtime
// again at every reading of the local time (a stat each time, about ten per order), to notice a zone the
// administrator changed meanwhile. Named in TZ, the file is read once; the bridge then reads it again
// itself every few seconds instead (followIfDue(), from the clock), so that such a change still reaches
// rides and log lines, at most that much later. A TZ the program was started with stands for the whole run,
// as it always did.
namespace systemzone {

inline constexpr char defaultZoneFile[] = "/etc/localtime";
inline constexpr std::chrono::seconds followInterval{10};

// Names `zoneFile` in TZ when TZ is unset. Call once at the start, before any other thread runs: it
// changes the environment.
void hold(const QByteArray &zoneFile = defaultZoneFile);
// Whether hold() named a zone file; false when TZ was given.
bool isHeld();
// Reads the zone file named by hold() again when it is not the one read last (it was replaced or its link
// points elsewhere); nothing when none was named.
void follow();
// follow(), when the last follow() is `followInterval` or more ago.
void followIfDue();
// Forgets the zone file named by hold() and unsets TZ again (tests only).
void release();

} // namespace systemzone
