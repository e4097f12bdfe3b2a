#pragma once

#include <QString>

// What the core asks of the person at the screen. The window implements it with real dialogs;
// tests implement it with scripted answers.
class OperatorPort {
public:
    virtual ~OperatorPort() = default;

    // Without a caption the box carries the program's name.
    virtual void showInformation(const QString &text, const QString &caption = QString()) = 0;
    virtual void showError(const QString &text) = 0;
    virtual bool askYesNo(const QString &text) = 0;
    // An empty result means the operator cancelled.
    virtual QString pickFolder(const QString &title, const QString &startFolder) = 0;
    // Lets the window handle its pending events: clicks, typing and close requests take effect here.
    virtual void processPendingEvents() = 0;
};
