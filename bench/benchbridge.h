#pragma once

#include "benchsupport.h"
#include "scratchdatabase.h"

#include "core/booking/orderbooking.h"
#include "core/delivery/inboxpoller.h"
#include "core/log/activitylog.h"
#include "core/platform/clock.h"
#include "core/platform/paths.h"
#include "core/platform/randomsource.h"
#include "core/settings/settings.h"

#include <QTemporaryDir>

// The bridge's working parts with the real booking on a scratch database, in a temporary folder: the
// program folder with its working folders, an inbox "in" and an outbox "out", processing on, orders for
// `carrier` accepted. The database exists before the first order, so creating it is not part of any
// order's cost.
struct BenchBridge {
    BenchBridge(const QString &carrier, bool backups,
                ScratchDatabase::Backend backend = ScratchDatabase::Backend::Sqlite);

    QTemporaryDir dir;
    ScratchDatabase database;
    ProgramFolders folders;
    QString inbox;
    QString outbox;
    Settings settings;
    SystemClock clock;
    SystemRandom random;
    ActivityLog log;
    benchsupport::IdleOperator operatorPort;
    booking::OrderBooking booking;
    InboxPoller poller;
};
