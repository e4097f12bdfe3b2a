#pragma once

#include "core/platform/operatorport.h"

// The operator of a bridge without a window: nobody answers, so messages go to the terminal (or the
// journal), every question is answered "no" and no folder is picked.
class ConsoleOperator final : public OperatorPort {
public:
    void showInformation(const QString &text, const QString &caption = QString()) override;
    void showError(const QString &text) override;
    bool askYesNo(const QString &text) override;
    QString pickFolder(const QString &title, const QString &startFolder) override;
    void processPendingEvents() override;
};

// One line on standard output or standard error, written through at once so that the journal shows it
// when it happens.
void printLine(const QString &text);
void printError(const QString &text);
