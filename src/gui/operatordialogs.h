#pragma once

#include "core/platform/operatorport.h"

class QWidget;

// The operator port with real dialogs: message boxes and the folder picker, parented to the window.
class OperatorDialogs final : public OperatorPort {
public:
    explicit OperatorDialogs(QWidget *parent = nullptr);

    // The window the dialogs belong to, once it exists.
    void setParentWidget(QWidget *parent) { parent_ = parent; }

    void showInformation(const QString &text, const QString &caption = QString()) override;
    void showError(const QString &text) override;
    bool askYesNo(const QString &text) override;
    QString pickFolder(const QString &title, const QString &startFolder) override;
    void processPendingEvents() override;

private:
    QWidget *parent_;
};
