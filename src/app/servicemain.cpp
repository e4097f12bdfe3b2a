#include "core/bridge/programrun.h"

// The bridge as a service, without a window: links no widget, display or X library, so it runs on a
// server that has none.
int main(int argc, char *argv[]) {
    return launchBridge(argc, argv, nullptr);
}
