#pragma once

#include "core/bridge/failurehandler.h"

#include <QCoreApplication>

// The application of the bridge without a window: no display and no widgets needed, with the same last
// line of defence as the window's application.
class HeadlessApplication : public QCoreApplication {
    Q_OBJECT

public:
    HeadlessApplication(int &argc, char **argv);

    FailureHandler &failureHandler() { return failures_; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    FailureHandler failures_;
};
