#pragma once

#include "core/platform/rvxerror.h"

#include <QString>

#include <functional>

// The application's last line of defence: a failure that no operation caught reaches the handler instead
// of ending the program. Without a handler the message goes to standard error.
class FailureHandler {
public:
    void set(std::function<void(const QString &)> handler) { handler_ = std::move(handler); }

    // Runs the delivery of one event; a failure it throws is reported and the event counts as unhandled.
    template <class Deliver> bool guard(Deliver &&deliver) {
        try {
            return deliver();
        } catch (const std::exception &e) {
            report(messageOf(e));
        }
        return false;
    }

    void report(const QString &message) const;

private:
    std::function<void(const QString &)> handler_;
};
