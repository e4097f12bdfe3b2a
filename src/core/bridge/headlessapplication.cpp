#include "core/bridge/headlessapplication.h"

HeadlessApplication::HeadlessApplication(int &argc, char **argv)
    : QCoreApplication(argc, argv) {}

bool HeadlessApplication::notify(QObject *receiver, QEvent *event) {
    return failures_.guard([&] { return QCoreApplication::notify(receiver, event); });
}
