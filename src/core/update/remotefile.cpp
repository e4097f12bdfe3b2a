/*
 * Works out a download's name and announced size. getRemoteFileSize sends HEAD through the given
 * client and passes the header lines to contentLengthFromHeader; a failed request or an unusable
 * header gives 0.
 */
#include "core/update/remotefile.h"

#include "core/platform/rvxerror.h"
#include "core/update/httpclient.h"

#include <algorithm>

QString fileNameFromUrl(const QString &url) {
    return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}

qint32 contentLengthFromHeader(const QStringList &headerLines) {
    // The match needs exactly one space after the colon, so "Content-Length:512" is not
    // recognised.
    static const QString prefix = QStringLiteral("content-length: ");
    for (const QString &line : headerLines) {
        if (!line.toLower().startsWith(prefix))
            continue;
        const QStringView number = QStringView(line).sliced(prefix.size()).trimmed();
        const bool digitsOnly = !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
        // A blank after the number makes the text invalid, as a blank inside it does.
        const bool trailingBlank = line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\t'));
        bool ok = false;
        const qint32 value = number.toInt(&ok);
        // toInt fails above 2147483647, so a 3 GB size gives 0 rather than a wrapped value.
        return digitsOnly && !trailingBlank && ok ? value : 0;
    }
    return 0;
}

qint32 getRemoteFileSize(HttpClient &client, const std::function<void(const QString &)> &showStatus) {
    if (showStatus)
        showStatus(QStringLiteral("Zoek naar bestandsinformatie"));
    try {
        client.head();
    } catch (const RvxError &) {
        return 0;
    }
    return contentLengthFromHeader(client.receivedHeader());
}
