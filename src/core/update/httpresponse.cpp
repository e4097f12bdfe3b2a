/*
 * Parses one response step by step. feed() moves through StatusLine, Headers and Body and ends in
 * Complete or Failed; connectionClosed() decides what a close means. takeLine cuts header and
 * chunk lines, keeps a partial line across calls, and bounds both each line and the whole header.
 * beginBody chooses from the status and header how the body ends, and feedBody or feedChunked copy
 * the body out. A failure only sets the state and the text; nothing is thrown.
 */
#include "core/update/httpresponse.h"

#include <utility>

namespace {

// Bounds on what a server may send before the body, so that a hostile answer cannot exhaust memory.
constexpr qsizetype maxLineLength = 16 * 1024;
constexpr qsizetype maxHeaderBytes = 256 * 1024;

bool isBodylessStatus(int code) {
    // 1xx, 204 and 304 responses carry no body even when they announce a length.
    return (code >= 100 && code < 200) || code == 204 || code == 304;
}

// Digits only, at most 18 of them, so that the value fits.
qint64 readDecimal(QByteArrayView text) {
    // -1 marks empty text, 19 or more digits, and any non-digit such as a sign or a blank.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

HttpResponseParser::HttpResponseParser(bool bodyless)
    : bodyless_(bodyless) {}

QString HttpResponseParser::headerValue(QStringView name) const {
    // Index 0 is the status line, so the search starts at 1. The first match wins, so a repeated
    // header gives its first value.
    for (qsizetype i = 1; i < headerLines_.size(); ++i) {
        const QString &line = headerLines_.at(i);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && QStringView(line).left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

qsizetype HttpResponseParser::feed(QByteArrayView input, QByteArray &body) {
    if (!input.isEmpty())
        sawAnyByte_ = true;
    qsizetype used = 0;
    while (used < input.size() && (state_ == State::StatusLine || state_ == State::Headers)) {
        QByteArray line;
        // False means either an unfinished line, which is kept in pendingLine_, or a failure. In
        // both cases the bytes taken so far count as used.
        if (!takeLine(input.sliced(used), used, line))
            return used;
        if (state_ == State::StatusLine)
            readStatusLine(line);
        else if (line.isEmpty())
            beginBody();
        else
            readHeaderLine(line);
        if (headerComplete())
            return used;
    }
    // Only a call that starts with the state already at Body gets here, because the header loop
    // returns as soon as the header ends.
    if (state_ == State::Body)
        used += feedBody(input.sliced(used), body);
    return used;
}

// Takes one line ended by LF (a CR before it is dropped) from the front of `input`, adding the bytes
// taken to `used`. Returns false while the line has not ended yet; its start is kept for the next call.
bool HttpResponseParser::takeLine(QByteArrayView input, qsizetype &used, QByteArray &line) {
    const qsizetype end = input.indexOf('\n');
    const qsizetype taken = end < 0 ? input.size() : end + 1;
    used += taken;
    // lineBytes_ adds up every line since it was last reset, so the 256 KiB bound covers the whole
    // header and the 16 KiB bound covers each single line.
    lineBytes_ += taken;
    if (pendingLine_.size() + taken > maxLineLength || lineBytes_ > maxHeaderBytes) {
        fail(QStringLiteral("Response header too long"));
        return false;
    }
    pendingLine_ += input.first(taken);
    if (end < 0)
        return false;
    line = std::exchange(pendingLine_, QByteArray());
    line.chop(line.endsWith("\r\n") ? 2 : 1);
    return true;
}

void HttpResponseParser::readStatusLine(const QByteArray &line) {
    // "HTTP/1.1 200 OK": the three digits after the version, then the rest after one blank.
    const qsizetype blank = line.indexOf(' ');
    // For "HTTP/1.1 200 OK" the blank is at 8 and the code is "200". afterCode, 12, is the blank
    // before "OK", so the reason is "OK". "HTTP/1.1 2000" fails because byte 12 is not a blank.
    const QByteArray code = blank < 0 ? QByteArray() : line.mid(blank + 1, 3);
    const qsizetype afterCode = blank + 4;
    if (!line.startsWith("HTTP/") || code.size() != 3 || readDecimal(code) < 0 ||
        (afterCode < line.size() && line.at(afterCode) != ' ')) {
        fail(QStringLiteral("Invalid response from server: %1").arg(QString::fromLatin1(line.left(80))));
        return;
    }
    statusCode_ = int(readDecimal(code));
    reasonPhrase_ = QString::fromLatin1(line.mid(afterCode + 1));
    headerLines_.append(QString::fromLatin1(line));
    state_ = State::Headers;
}

void HttpResponseParser::readHeaderLine(const QByteArray &line) {
    headerLines_.append(QString::fromLatin1(line));
}

void HttpResponseParser::beginBody() {
    lineBytes_ = 0;
    const QString lengthText = headerValue(u"Content-Length");
    if (!lengthText.isEmpty()) {
        contentLength_ = readDecimal(lengthText.toLatin1());
        if (contentLength_ < 0) {
            fail(QStringLiteral("Invalid Content-Length \"%1\"").arg(lengthText));
            return;
        }
    }
    const QString coding = headerValue(u"Transfer-Encoding");
    // A HEAD request or a bodyless status overrides any framing header. Chunked coding counts only
    // when it is listed last, and then it overrides Content-Length. With neither, the body runs
    // until the close.
    if (bodyless_ || isBodylessStatus(statusCode_))
        bodyKind_ = BodyKind::None;
    else if (coding.section(QLatin1Char(','), -1).trimmed().compare(u"chunked", Qt::CaseInsensitive) == 0)
        bodyKind_ = BodyKind::Chunked;
    else if (contentLength_ >= 0)
        bodyKind_ = BodyKind::Length;
    else
        bodyKind_ = BodyKind::UntilClose;
    remaining_ = contentLength_;
    const bool empty = bodyKind_ == BodyKind::None || (bodyKind_ == BodyKind::Length && remaining_ == 0);
    state_ = empty ? State::Complete : State::Body;
}

qsizetype HttpResponseParser::feedBody(QByteArrayView input, QByteArray &body) {
    switch (bodyKind_) {
    case BodyKind::UntilClose:
        body += input;
        bodyBytes_ += input.size();
        return input.size();
    case BodyKind::Length: {
        // At most remaining_ bytes are taken; any bytes after the body are left unconsumed.
        const qsizetype taken = qsizetype(qMin<qint64>(remaining_, input.size()));
        body += input.first(taken);
        bodyBytes_ += taken;
        remaining_ -= taken;
        if (remaining_ == 0)
            state_ = State::Complete;
        return taken;
    }
    case BodyKind::Chunked:
        return feedChunked(input, body);
    case BodyKind::None:
        break;
    }
    return 0;
}

qsizetype HttpResponseParser::feedChunked(QByteArrayView input, QByteArray &body) {
    qsizetype used = 0;
    // Size reads a hex line and Data copies that many bytes. DataEnd expects the empty line after
    // the data, and Trailer skips lines until an empty one ends the body.
    while (used < input.size() && state_ == State::Body) {
        if (chunkStep_ == ChunkStep::Data) {
            const qsizetype taken = qsizetype(qMin<qint64>(remaining_, input.size() - used));
            body += input.sliced(used, taken);
            bodyBytes_ += taken;
            remaining_ -= taken;
            used += taken;
            if (remaining_ == 0)
                chunkStep_ = ChunkStep::DataEnd;
            continue;
        }
        QByteArray line;
        if (!takeLine(input.sliced(used), used, line))
            break;
        if (chunkStep_ == ChunkStep::Size)
            readChunkSize(line);
        else if (chunkStep_ == ChunkStep::DataEnd && !line.isEmpty())
            fail(QStringLiteral("Invalid chunked body: no line end after a chunk"));
        else if (chunkStep_ == ChunkStep::DataEnd)
            chunkStep_ = ChunkStep::Size;
        else if (line.isEmpty())
            state_ = State::Complete;
    }
    return used;
}

void HttpResponseParser::readChunkSize(const QByteArray &line) {
    lineBytes_ = 0; // each size line and its trailer are bounded on their own
    // Extensions after ";" are dropped: "1a;name=v" gives "1a", which is 26 bytes.
    const QByteArray hex = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed();
    bool ok = false;
    // At most 15 hex digits keeps the size below 2^60. The sign and x checks turn away forms such
    // as "+1a" or "0x1a", so only bare hex digits pass.
    const qint64 size = hex.size() <= 15 ? hex.toLongLong(&ok, 16) : -1;
    if (!ok || size < 0 || hex.startsWith('-') || hex.startsWith('+') || hex.contains('x') ||
        hex.contains('X')) {
        fail(
            QStringLiteral("Invalid chunked body: chunk size \"%1\"").arg(QString::fromLatin1(hex.left(40))));
        return;
    }
    remaining_ = size;
    // Size 0 marks the last chunk; the trailer lines after it are read up to the empty line.
    chunkStep_ = size == 0 ? ChunkStep::Trailer : ChunkStep::Data;
}

void HttpResponseParser::connectionClosed() {
    if (state_ == State::Complete || state_ == State::Failed)
        return;
    if (state_ == State::Body && bodyKind_ == BodyKind::UntilClose) {
        state_ = State::Complete;
        return;
    }
    if (state_ == State::Body && bodyKind_ == BodyKind::Length)
        fail(QStringLiteral("Connection closed after %1 of %2 bytes").arg(bodyBytes_).arg(contentLength_));
    else if (state_ == State::Body)
        fail(QStringLiteral("Connection closed before the last chunk"));
    else if (sawAnyByte_)
        fail(QStringLiteral("Connection closed before the response header was complete"));
    else
        fail(QStringLiteral("Connection closed without a response"));
}

void HttpResponseParser::fail(const QString &text) {
    state_ = State::Failed;
    errorText_ = text;
}
