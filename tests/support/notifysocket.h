#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The receiving end of the service notify protocol, as systemd holds it: a datagram socket bound to a
// path or to an abstract name. name() is what NOTIFY_SOCKET must hold.
class NotifySocket {
public:
    // A path: a socket file under folder. Without a folder: an abstract name.
    explicit NotifySocket(const QString &folder = QString());
    ~NotifySocket();
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;

    QByteArray name() const { return name_; }
    // Every datagram received so far, in order; reads what has arrived without waiting.
    const QByteArrayList &messages();
    bool received(const QByteArray &message) { return messages().contains(message); }
    // The last message that starts with prefix, the prefix taken off; empty when none did.
    QByteArray last(const QByteArray &prefix);

private:
    int socket_ = -1;
    QByteArray name_;
    QByteArrayList messages_;
};
