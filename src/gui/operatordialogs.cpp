/*
 * Implements the operator port with Qt's modal dialogs, each parented to parent_, which may be
 * null until setParentWidget is called.
 */
#include "gui/operatordialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

OperatorDialogs::OperatorDialogs(QWidget *parent)
    : parent_(parent) {}

void OperatorDialogs::showInformation(const QString &text, const QString &caption) {
    // An empty caption falls back to the application name.
    QMessageBox::information(parent_, caption.isEmpty() ? QApplication::applicationName() : caption, text);
}

void OperatorDialogs::showError(const QString &text) {
    QMessageBox::critical(parent_, QApplication::applicationName(), text);
}

bool OperatorDialogs::askYesNo(const QString &text) {
    // Only a Yes answer returns true.
    return QMessageBox::question(parent_, QApplication::applicationName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString OperatorDialogs::pickFolder(const QString &title, const QString &startFolder) {
    // A cancelled pick returns an empty string.
    return QFileDialog::getExistingDirectory(parent_, title, startFolder);
}

void OperatorDialogs::processPendingEvents() {
    // Lets queued events run, including repaints and input, before the caller continues.
    QApplication::processEvents();
}
