#pragma once

#include "core/settings/settingsfile.h"

#include <optional>

class OperatorPort;

// What shows a running bridge to somebody: the window with its tray icon, or the console of a service.
// The running bridge keeps the order of the start and stop steps and calls its front where the front
// adds steps of its own; every step has a default that does nothing.
class BridgeFront {
public:
    virtual ~BridgeFront() = default;

    // The front's own start steps once the settings are restored (caption, tray tooltip). A failing
    // common step skips them as it skips the rest of the start; the bridge runs all the same.
    virtual void restored() {}
    // The front shows itself; the working folders are checked next.
    virtual void shown() {}
    // Where a message about the working folders can be shown to somebody; none: the log and standard
    // error only.
    virtual OperatorPort *screen() { return nullptr; }
    // The start is complete and the bridge runs.
    virtual void running() {}
    // A close request from outside, a stop signal: the front closes as its operator would close it.
    virtual void requestClose() = 0;
    // The window's place, written with every save. Without a window the placement read from the settings
    // file goes back unchanged, so that the window finds its own entries.
    virtual std::optional<WindowPlacement> placement() const { return std::nullopt; }
    // The front goes away: after the exit dump, before the settings file is written.
    virtual void ending() {}
};
