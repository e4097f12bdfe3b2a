/*
 * Gives terminal versions of the operator's dialogs: information and errors become single lines on
 * standard output or standard error, a question is printed with its fixed answer, and picking a
 * folder yields nothing.
 */
#include "core/bridge/consoleoperator.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void writeLine(std::FILE *stream, const QString &text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushing after every line keeps the output in step even when standard output is a pipe,
    // which the C library buffers fully.
    std::fflush(stream);
}

} // namespace

void printLine(const QString &text) {
    writeLine(stdout, text);
}

void printError(const QString &text) {
    writeLine(stderr, text);
}

void ConsoleOperator::showInformation(const QString &text, const QString &caption) {
    printLine(caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
}

void ConsoleOperator::showError(const QString &text) {
    printError(text);
}

// "No" is the answer that changes nothing; nobody is there to confirm anything else.
bool ConsoleOperator::askYesNo(const QString &text) {
    printLine(text + QStringLiteral(" (geen bediener: nee)"));
    return false;
}

QString ConsoleOperator::pickFolder(const QString &, const QString &) {
    return {};
}

void ConsoleOperator::processPendingEvents() {
    QCoreApplication::processEvents();
}
