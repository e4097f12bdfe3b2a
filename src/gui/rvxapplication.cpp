#include "gui/rvxapplication.h"

#include "core/platform/rvxerror.h"

#include <cstdio>

RvxApplication::RvxApplication(int &argc, char **argv)
    : QApplication(argc, argv) {}

void RvxApplication::setFailureHandler(std::function<void(const QString &)> handler) {
    failureHandler_ = std::move(handler);
}

bool RvxApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        report(messageOf(e));
    }
    return false;
}

void RvxApplication::report(const QString &message) {
    if (failureHandler_)
        failureHandler_(message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}
