#pragma once

#include <QString>

class Clock;
class ProgramFolders;
class Settings;

// Answers one order the way the bridge does: the acknowledgement's bytes staged, made durable and
// published under the first free name of its form in the outbox, with its backup copy when backups are
// on. Throws RvxError where the bridge would hold the answer.
void answerAsTheBridgeDoes(const Settings &settings, const Clock &clock, const ProgramFolders &folders,
                           const QString &orderId, const QString &code);
