#pragma once

#include <QString>
#include <QStringList>

// The statements of an SQL script: split at each ";" outside quotes and comments, "--" comments
// removed, empty statements dropped.
QStringList splitSqlScript(const QString &script);

// The SQLite schema file, compiled into the program so a new database can be made anywhere.
QString sqliteSchemaScript();
