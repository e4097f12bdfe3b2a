#pragma once

#include "core/platform/rvxerror.h"

// A failed HTTP request: the server's status code and reason phrase, or the code and text that stand for
// a failure below HTTP (an unknown host, a refused connection, an abort).
class HttpError : public RvxError {
public:
    HttpError(int statusCode, const QString &reasonPhrase)
        : RvxError(reasonPhrase)
        , statusCode_(statusCode) {}

    int statusCode() const noexcept { return statusCode_; }
    const QString &reasonPhrase() const noexcept { return message(); }
    // The line the update windows show for it: "Mislukt: 404 Not Found".
    QString failureLine() const { return QStringLiteral("Mislukt: %1 %2").arg(statusCode_).arg(message()); }

private:
    int statusCode_;
};
