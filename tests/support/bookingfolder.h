#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A working folder that makes the real program book one order on the embedded database: DravelRVX.xml
// with processing on, inbox/ and outbox/ inside the folder, "sqlite:rvx.db" as server, and the order
// 4711 for carrier VORTA01 waiting in the inbox.
void prepareBookingFolder(const QString &folder);

// The smallest settings file a bridge without a window starts on (it refuses to run on defaults):
// DravelRVX.xml in the folder, made when missing, with processing off.
void writeIdleSettings(const QString &folder);

// The acknowledgement files in the folder's outbox.
QStringList acknowledgements(const QString &folder);

// The environment of a service: no display at all, and no Qt platform chosen.
QProcessEnvironment withoutDisplay();
