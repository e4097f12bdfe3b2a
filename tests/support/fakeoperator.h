#pragma once

#include "core/platform/operatorport.h"

#include <QStringList>

#include <functional>

// The operator, scripted: records what was shown, answers from a queue, and runs a test's action at the
// moment the window would handle its pending events.
class FakeOperator final : public OperatorPort {
public:
    void showInformation(const QString &text, const QString &caption = QString()) override {
        shown.append(QLatin1StringView("info: ") + text);
        captions.append(caption);
    }
    void showError(const QString &text) override { shown.append(QLatin1StringView("error: ") + text); }
    bool askYesNo(const QString &text) override;
    QString pickFolder(const QString &title, const QString &startFolder) override;
    void processPendingEvents() override;

    QStringList shown;
    QStringList captions;      // of the information boxes, in order
    QList<bool> yesNoAnswers;  // taken front first; "no" when empty
    QStringList folderAnswers; // taken front first; cancelled when empty
    std::function<void()> onPendingEvents;
    int pendingEventPumps = 0;
};
