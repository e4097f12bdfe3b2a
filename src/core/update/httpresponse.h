#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads one HTTP/1.0 or HTTP/1.1 response from the bytes of a connection, without a socket: the status
// line, the header lines and the body, which ends after Content-Length bytes, after the last chunk of a
// chunked body, or when the server closes the connection.
class HttpResponseParser {
public:
    enum class State { StatusLine, Headers, Body, Complete, Failed };

    // A response to HEAD has no body, whatever its header says.
    explicit HttpResponseParser(bool bodyless = false);

    // Consumes bytes from the front of `input` and appends the body bytes among them to `body`. Returns
    // how many bytes it consumed. It stops right after the header ends, so that the caller can look at the
    // header before any body byte is taken, and at the end of the response: call again with the rest.
    qsizetype feed(QByteArrayView input, QByteArray &body);

    // The server closed the connection: ends a body that runs until the close. A response that was not
    // yet complete fails, so that a cut-off body is never taken for a whole one.
    void connectionClosed();

    State state() const { return state_; }
    bool headerComplete() const { return state_ == State::Body || state_ == State::Complete; }
    QString errorText() const { return errorText_; }

    int statusCode() const { return statusCode_; }
    QString reasonPhrase() const { return reasonPhrase_; }
    // The status line and the header lines as received, in order.
    QStringList headerLines() const { return headerLines_; }
    // The value of the first header line of that name (case-insensitive), trimmed; empty when absent.
    QString headerValue(QStringView name) const;
    // The body length the header announces, or -1.
    qint64 contentLength() const { return contentLength_; }

private:
    enum class BodyKind { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    bool takeLine(QByteArrayView input, qsizetype &used, QByteArray &line);
    void readStatusLine(const QByteArray &line);
    void readHeaderLine(const QByteArray &line);
    void beginBody();
    qsizetype feedBody(QByteArrayView input, QByteArray &body);
    qsizetype feedChunked(QByteArrayView input, QByteArray &body);
    void readChunkSize(const QByteArray &line);
    void fail(const QString &text);

    bool bodyless_;
    State state_ = State::StatusLine;
    QString errorText_;
    QByteArray pendingLine_;
    qsizetype lineBytes_ = 0;
    int statusCode_ = 0;
    QString reasonPhrase_;
    QStringList headerLines_;
    qint64 contentLength_ = -1;
    BodyKind bodyKind_ = BodyKind::None;
    ChunkStep chunkStep_ = ChunkStep::Size;
    qint64 remaining_ = 0;
    qint64 bodyBytes_ = 0;
    bool sawAnyByte_ = false;
};
