#pragma once

#include "core/bridge/failurehandler.h"

#include <QApplication>
#include <QTranslator>

// The application with its last line of defence: a failure that no operation caught reaches the
// failure handler instead of ending the program. Qt's own dialogs (the folder picker, Yes and No) speak
// Dutch like the rest of the program, whatever the machine's language, when Qt's Dutch translations are
// installed (Debian: qt6-translations-l10n); without them they stay English.
class RvxApplication : public QApplication {
    Q_OBJECT

public:
    RvxApplication(int &argc, char **argv);

    // Receives the message of every uncaught failure. Without one the message goes to standard error.
    FailureHandler &failureHandler() { return failures_; }

    bool notify(QObject *receiver, QEvent *event) override;

    // Whether Qt's Dutch translations were found and are in use.
    bool qtSpeaksDutch() const { return qtSpeaksDutch_; }

private:
    FailureHandler failures_;
    QTranslator qtTranslations_;
    bool qtSpeaksDutch_ = false;
};
