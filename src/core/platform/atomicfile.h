#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Writes a file whole or not at all: a temporary file beside it, renamed over the target once
// everything is on disk. An existing file of that name is replaced. Throws RvxError on failure,
// leaving any earlier file untouched.
void writeFileAtomically(const QString &path, const QByteArray &content);

// The same, with the given permissions set before any content is written.
void writeFileAtomically(const QString &path, const QByteArray &content,
                         QFileDevice::Permissions permissions);

// The same, creating the file with owner-only permissions (for files that hold a password).
void writePrivateFileAtomically(const QString &path, const QByteArray &content);
