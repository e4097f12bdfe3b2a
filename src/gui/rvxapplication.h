#pragma once

#include "core/bridge/failurehandler.h"

#include <QApplication>

// The application with its last line of defence: a failure that no operation caught reaches the
// failure handler instead of ending the program.
class RvxApplication : public QApplication {
    Q_OBJECT

public:
    RvxApplication(int &argc, char **argv);

    // Receives the message of every uncaught failure. Without one the message goes to standard error.
    FailureHandler &failureHandler() { return failures_; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    FailureHandler failures_;
};
