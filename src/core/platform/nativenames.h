#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// File names as the file system holds them: bytes, which need not be UTF-8. Qt decodes a name that is not
// valid UTF-8 with U+FFFD in place of the bad bytes and cannot find the file under that text again, so a
// name is taken from the bytes once, here, and the bytes are kept for the calls that need them.
namespace nativenames {

// The name as text: its UTF-8 decoded (a leading U+FEFF kept), every byte that is no part of valid UTF-8
// (a Windows-1252 "é", half a sequence, an encoded surrogate) written as "\xE9".
QString text(QByteArrayView name);

} // namespace nativenames
