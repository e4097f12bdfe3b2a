/*
 * Hands a failure message to the installed handler, or else to standard error.
 */
#include "core/bridge/failurehandler.h"

#include <cstdio>

void FailureHandler::report(const QString &message) const {
    if (handler_)
        handler_(message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}
