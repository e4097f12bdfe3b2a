/*
 * Builds the GUI test fixture: a RunningBridge on the fixture's folder, clock and operator, and a
 * WindowFront whose shell commands only append their names to calls. Quit requests and accepted
 * closes are recorded in the same list, so a test can read every outward action in the order it
 * happened. The bridge is created first because the front is given it, and the window's signal is
 * connected only after the bridge has started.
 */
#include "bridgefixture.h"

BridgeFixture::BridgeFixture() {
    ShellCommands commands;
    commands.testDatabase = [this] {
        calls.append(QStringLiteral("testDatabase"));
    };
    commands.closeDatabase = [this] {
        calls.append(QStringLiteral("closeDatabase"));
    };
    commands.checkForUpdate = [this] {
        calls.append(QStringLiteral("checkForUpdate"));
    };
    commands.setUpdaterVersion = [this](const QString &version) {
        // The version is appended after the command name, so tests can check which value was
        // passed.
        calls.append(QLatin1StringView("setUpdaterVersion ") + version);
    };
    // The front is given the bridge, so the bridge has to exist before the front is made.
    bridge = std::make_unique<RunningBridge>(folder.path(), clock, operatorPort);
    front = std::make_unique<WindowFront>(*bridge, operatorPort, commands);
    QObject::connect(bridge.get(), &RunningBridge::quitRequested,
                     [this] { calls.append(QStringLiteral("quit")); });
    bridge->start();
    // The window is reached through the front, so this connection can only be made once both
    // exist.
    QObject::connect(&window(), &Hoofdscherm::closeAccepted,
                     [this] { calls.append(QStringLiteral("closeAccepted")); });
}

void BridgeFixture::useInboxAndOutbox() {
    // Both folders are created inside the fixture's folder, and their paths are stored in the
    // settings.
    core().settings.setText(Setting::xRVXInkomend, folder.mkdir(QStringLiteral("inbox")));
    core().settings.setText(Setting::xRVXUitgaand, folder.mkdir(QStringLiteral("outbox")));
    core().settings.setFlag(Setting::RVX_Controle, true);
}

// The order id is inserted as Latin-1 between the orderId tags. Every line ends in CR LF and the
// receiver is fixed.
QByteArray orderFile(const QString &orderId) {
    return QByteArrayLiteral("<?xml version=\"1.0\"?>\r\n<exchanges version=\"3.0\">\r\n<order_exchange>\r\n"
                             "<receiver>DRAVEL01</receiver>\r\n<transport_order><orderId>") +
           orderId.toLatin1() +
           QByteArrayLiteral("</orderId></transport_order>\r\n</order_exchange>\r\n</exchanges>\r\n");
}
