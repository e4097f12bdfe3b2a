#pragma once

#include <QString>

#include <exception>

// A failure with a message for the operator. Raised where it happens and caught at the edge of the
// operation that meets it (a scan entry, a booking, a button), which writes the message to the log.
class RvxError : public std::exception {
public:
    explicit RvxError(QString message)
        : message_(std::move(message))
        , utf8_(message_.toUtf8()) {}

    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The message of a failure caught at the edge of an operation: an RvxError's own text, else what() of any
// other standard exception (read as UTF-8, as RvxError writes it).
inline QString messageOf(const std::exception &failure) {
    if (const auto *error = dynamic_cast<const RvxError *>(&failure))
        return error->message();
    return QString::fromUtf8(failure.what());
}
