#pragma once

#include "core/bridge/runningbridge.h"
#include "fakeclock.h"
#include "fakeoperator.h"
#include "gui/hoofdscherm.h"
#include "gui/windowfront.h"
#include "testfolder.h"

#include <QStringList>

#include <memory>

// A started bridge in an empty program folder, with the operator and the clock faked and the commands
// of the other parts recorded in `calls`.
struct BridgeFixture {
    BridgeFixture();

    Hoofdscherm &window() { return *front->window(); }
    BridgeCore &core() { return bridge->core(); }
    template <class T> T *find(const QString &name) { return window().findChild<T *>(name); }

    // Points inbox and outbox at folders of the program folder and turns processing on.
    void useInboxAndOutbox();

    TestFolder folder;
    FakeClock clock;
    FakeOperator operatorPort;
    QStringList calls;
    std::unique_ptr<RunningBridge> bridge;
    std::unique_ptr<WindowFront> front;
};

// A minimal order exchange with one record, in the inbox's format.
QByteArray orderFile(const QString &orderId);
