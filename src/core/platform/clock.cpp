/*
 * Calls systemzone::followIfDue before each reading of the local time.
 */
#include "core/platform/clock.h"

#include "core/platform/systemzone.h"

QDateTime SystemClock::now() const {
    systemzone::followIfDue();
    return QDateTime::currentDateTime();
}
