/*
 * Records every prompt in shown with its kind as a prefix and answers from the front of the
 * queues, falling back to "no" or a cancelled folder; each event pump is counted before the test's
 * hook runs.
 */
#include "fakeoperator.h"

bool FakeOperator::askYesNo(const QString &text) {
    shown.append(QLatin1StringView("question: ") + text);
    return yesNoAnswers.isEmpty() ? false : yesNoAnswers.takeFirst();
}

QString FakeOperator::pickFolder(const QString &title, const QString &startFolder) {
    shown.append(QLatin1StringView("folder: ") + title + QLatin1StringView(" @ ") + startFolder);
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

void FakeOperator::processPendingEvents() {
    ++pendingEventPumps;
    if (onPendingEvents)
        onPendingEvents();
}
