#include "gui/rvxapplication.h"

RvxApplication::RvxApplication(int &argc, char **argv)
    : QApplication(argc, argv) {}

void RvxApplication::setFailureHandler(std::function<void(const QString &)> handler) {
    failures_.set(std::move(handler));
}

bool RvxApplication::notify(QObject *receiver, QEvent *event) {
    return failures_.guard([&] { return QApplication::notify(receiver, event); });
}
