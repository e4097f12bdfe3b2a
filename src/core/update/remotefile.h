#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class HttpClient;

// The text after the last "/" of a URL; the whole URL when it has no "/", empty when it ends in "/". A
// query after the last "/" stays in the name.
QString fileNameFromUrl(const QString &url);

// The size announced by the first header line whose lower-case form begins with "content-length: ".
// Blanks before the number are skipped; anything else around it, or a value above 2147483647, gives 0, as
// does a header without such a line. Later lines are not looked at.
qint32 contentLengthFromHeader(const QStringList &headerLines);

// Asks the server with HEAD for the size of the client's URL. Any failure gives 0, without a message.
// Before it asks, it shows "Zoek naar bestandsinformatie" through `showStatus` (the download window's
// status line).
qint32 getRemoteFileSize(HttpClient &client, const std::function<void(const QString &)> &showStatus = {});
