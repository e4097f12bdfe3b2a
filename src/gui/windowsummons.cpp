#include "gui/windowsummons.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

constexpr char summonsMessage = 'S';
constexpr char answer = 'A';
// A window that does not answer this quickly is hung or gone; the second start then goes its own way.
constexpr int waitMs = 3000;

} // namespace

QString WindowSummons::socketName(const QString &workingFolder) {
    const QByteArray folder = QDir::cleanPath(QDir(workingFolder).absolutePath()).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24);
    const QString name = QStringLiteral("dravelrvx-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
    // The user's own runtime folder, where no other user can put a socket of that name first; else the
    // shared temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(name);
    return name;
}

WindowSummons::WindowSummons(const QString &workingFolder, QObject *parent)
    : QObject(parent)
    , server_(new QLocalServer(this)) {
    const QString name = socketName(workingFolder);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    // Without the socket a second start is refused as before: nothing is lost.
    server_->listen(name);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *caller = server_->nextPendingConnection()) {
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
                if (!caller->readAll().contains(summonsMessage))
                    return;
                caller->write(&answer, 1);
                caller->flush();
                emit summoned();
            });
        }
    });
}

WindowSummons::~WindowSummons() {
    server_->close();
}

bool WindowSummons::summonRunningWindow(const QString &workingFolder) {
    QLocalSocket socket;
    socket.connectToServer(socketName(workingFolder));
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write(&summonsMessage, 1);
    if (!socket.waitForBytesWritten(waitMs))
        return false;
    return socket.waitForReadyRead(waitMs) && socket.readAll().contains(answer);
}
