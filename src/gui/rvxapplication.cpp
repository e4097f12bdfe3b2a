/*
 * Routes every event delivery through the failure handler's guard and returns whatever the normal
 * delivery returns.
 */
#include "gui/rvxapplication.h"

RvxApplication::RvxApplication(int &argc, char **argv)
    : QApplication(argc, argv) {}

bool RvxApplication::notify(QObject *receiver, QEvent *event) {
    return failures_.guard([&] { return QApplication::notify(receiver, event); });
}
