// How fast the update's HTTP client downloads a large file over loopback into a file, with a
// Content-Length body and with a chunked one. Server and client share the one thread, as every part of the
// bridge does, so the figure includes the server's work. Run: bench_http_download [--megabytes N]
// (default 200).
#include "benchsupport.h"

#include "core/update/httpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTextStream>

namespace {

constexpr qint64 pieceSize = 256 * 1024;

// Answers every request with `size` bytes, written as the socket drains so that the server holds little.
class StreamingServer : public QTcpServer {
public:
    StreamingServer(qint64 size, bool chunked)
        : size_(size)
        , chunked_(chunked)
        , piece_(pieceSize, 'x') {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto remaining = std::make_shared<qint64>(-1);
        connect(socket, &QIODevice::readyRead, socket, [this, socket, remaining] {
            socket->readAll();
            if (*remaining >= 0)
                return;
            *remaining = size_;
            socket->write(chunked_ ? QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                                   : "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(size_) +
                                         "\r\n\r\n");
            feed(socket, *remaining);
        });
        connect(socket, &QIODevice::bytesWritten, socket,
                [this, socket, remaining] { feed(socket, *remaining); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void feed(QTcpSocket *socket, qint64 &remaining) {
        while (remaining > 0 && socket->bytesToWrite() < 4 * pieceSize) {
            const qint64 size = qMin(remaining, pieceSize);
            const QByteArray block = piece_.left(size);
            socket->write(chunked_ ? QByteArray::number(size, 16) + "\r\n" + block + "\r\n" : block);
            remaining -= size;
        }
        if (remaining == 0) {
            if (chunked_)
                socket->write("0\r\n\r\n");
            remaining = -2;
            socket->disconnectFromHost();
        }
    }

    qint64 size_;
    bool chunked_;
    QByteArray piece_;
};

double download(qint64 size, bool chunked, QTextStream &out) {
    StreamingServer server(size, chunked);
    server.listen(QHostAddress::LocalHost, 0);
    QTemporaryFile target;
    target.open();
    HttpClient client(QStringLiteral("HttpCli1"));
    client.setUrl(QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(server.serverPort()));
    client.setReceiveStream(&target);
    qint64 blocks = 0;
    QObject::connect(&client, &HttpClient::docData, &client, [&blocks] { ++blocks; });
    QElapsedTimer timer;
    timer.start();
    client.get();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    target.flush();
    out << (chunked ? "chunked" : "content-length") << ": " << target.size() / 1e6 << " MB in " << seconds
        << " s, " << (target.size() / 1e6) / seconds << " MB/s, " << blocks << " data events\n";
    return target.size() == size ? seconds : -1;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const qint64 size =
        qint64(benchsupport::intArgument(app.arguments(), QStringLiteral("--megabytes"), 200)) * 1000 * 1000;
    QTextStream out(stdout);
    const double chunked = download(size, true, out);
    const double plain = download(size, false, out);
    out << "peak memory: " << benchsupport::peakMemoryBytes() / 1e6 << " MB\n";
    return plain >= 0 && chunked >= 0 ? 0 : 1;
}
