#pragma once

#include <QLatin1StringView>

// Seams for the crash test of the real program (tests/gui/test_crash.cpp; docs/exactly-once.md names what
// each step checks), and nothing else. Without their environment variables they cost one comparison each.

// With RVX_TEST_CRASH_AT=<step>:<n> set (for instance "after-post:3"), the process kills itself with
// SIGKILL the n-th time it reaches that step, so that the test can restart it and check that every order
// ends up booked and answered exactly once.
// Steps: before-post, after-post, after-lookup, after-journal, after-commit (a group of rides), after-ack,
// after-backup, after-progress, before-takeover, after-takeover.
void crashPoint(QLatin1StringView step);

// The scan interval: RVX_TEST_SCAN_INTERVAL_MS when set to a positive number, else `normalMs`, so that
// the crash test need not wait ten seconds after every restart.
int scanIntervalMs(int normalMs);
