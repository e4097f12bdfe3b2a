/*
 * Runs a proxy worker in a QThread of its own. Every TcpProxy call except the two counters is
 * queued to the worker and blocks until it has run there, so the links and stall state are only
 * touched in the worker's thread. Each accepted client gets a Link with a server socket when a
 * port was given; bytes from either side are forwarded, held while stalled, or set off the armed
 * action once the text has passed the set number of times. The destructor cuts every link before
 * stopping the thread, whose end deletes the worker.
 */
#include "tcpproxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <list>

// Lives in the proxy's thread; the test reaches it through blocking queued calls.
class TcpProxyWorker : public QObject {
public:
    explicit TcpProxyWorker(quint16 serverPort)
        : serverPort_(serverPort) {}

    quint16 listen() {
        listener_ = new QTcpServer(this);
        if (!listener_->listen(QHostAddress::LocalHost, 0))
            qFatal("the proxy cannot listen");
        connect(listener_, &QTcpServer::newConnection, this, &TcpProxyWorker::accept);
        return listener_->serverPort();
    }

    void arm(const QByteArray &text, TcpProxy::Action action, int occurrence) {
        trigger_ = text;
        action_ = action;
        remaining_ = occurrence;
        // Re-arming clears triggered, so triggered() reports only the latest arming.
        triggered = false;
    }

    void stall() { stalled_ = true; }

    void resume() {
        stalled_ = false;
        for (Link &link : links_) {
            if (link.server && !link.heldForServer.isEmpty())
                link.server->write(std::exchange(link.heldForServer, {}));
            if (link.client && !link.heldForClient.isEmpty())
                link.client->write(std::exchange(link.heldForClient, {}));
            // A client that closed while the proxy stalled left its server side open; that skipped
            // disconnect happens now.
            if (!link.client && link.server)
                link.server->disconnectFromHost();
        }
    }

    void cut() {
        for (Link &link : links_) {
            for (QTcpSocket *socket : {link.client.data(), link.server.data()}) {
                if (socket) {
                    // Without this disconnect, abort could run the disconnected handler on a Link
                    // that the clear below destroys.
                    QObject::disconnect(socket, nullptr, this, nullptr); // its handlers hold the link
                    socket->abort();
                    socket->deleteLater();
                }
            }
        }
        links_.clear();
    }

    std::atomic<bool> triggered{false};
    std::atomic<int> accepted{0};

private:
    struct Link {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
        QByteArray heldForServer;
        QByteArray heldForClient;
        QByteArray tail; // the end of what came before, for a text split over two reads
        bool cutAtTheAnswer = false;
    };

    void accept() {
        while (QTcpSocket *client = listener_->nextPendingConnection()) {
            ++accepted;
            Link &link = links_.emplace_back();
            link.client = client;
            if (serverPort_ != 0) {
                link.server = new QTcpSocket(this);
                link.server->connectToHost(QHostAddress::LocalHost, serverPort_);
                // The handlers hold the Link by reference; std::list keeps that address valid
                // while more links are added.
                connect(link.server, &QTcpSocket::readyRead, this, [this, &link] { fromServer(link); });
                connect(link.server, &QTcpSocket::disconnected, this, [&link] {
                    if (link.client)
                        link.client->disconnectFromHost();
                });
            }
            connect(client, &QTcpSocket::readyRead, this, [this, &link] { fromClient(link); });
            connect(client, &QTcpSocket::disconnected, this, [this, &link] {
                link.client->deleteLater();
                link.client = nullptr;
                // While stalled the server side stays open, as a frozen server would not yet
                // notice the close; resume completes it.
                if (link.server && !stalled_)
                    link.server->disconnectFromHost();
            });
        }
    }

    // Whether the armed text has now passed its set number of times.
    bool reachesTrigger(Link &link, const QByteArray &data) {
        // Nothing armed, or the count already used up, never matches, so each arming acts only
        // once.
        if (trigger_.isEmpty() || remaining_ <= 0)
            return false;
        const QByteArray seen = link.tail + data;
        // Keeping the last size-1 bytes lets a text split over two reads match without an earlier
        // whole match counting again: with "COMMIT", reads "xxCOM" then "MIT" give tail "xxCOM"
        // and the search finds it in "xxCOMMIT".
        link.tail = seen.right(trigger_.size() - 1);
        // The search restarts one byte past each hit, so overlapping occurrences count too; with
        // occurrence 2 and two hits in one read, the second returns true.
        for (qsizetype at = seen.indexOf(trigger_); at >= 0; at = seen.indexOf(trigger_, at + 1)) {
            if (--remaining_ == 0)
                return true;
        }
        return false;
    }

    void fromClient(Link &link) {
        const QByteArray data = link.client->readAll();
        if (reachesTrigger(link, data)) {
            triggered = true;
            switch (action_) {
            case TcpProxy::Action::Stall:
                stalled_ = true;
                break;
            case TcpProxy::Action::CutBeforeForwarding:
                cut();
                // Returning skips forwarding, and it is required: cut() destroyed this link.
                return;
            case TcpProxy::Action::CutAtTheAnswer:
                // The data is still forwarded below; the cut waits for the server's first answer
                // bytes.
                link.cutAtTheAnswer = true;
                break;
            }
        }
        if (!link.server)
            return; // nobody answers
        // Under Stall the triggering data itself is held too, so the server sees none of it until
        // resume.
        if (stalled_)
            link.heldForServer += data;
        else
            link.server->write(data);
    }

    void fromServer(Link &link) {
        // The answer is never read, so it is lost along with the link.
        if (link.cutAtTheAnswer) {
            cut();
            return;
        }
        const QByteArray data = link.server->readAll();
        if (stalled_)
            link.heldForClient += data;
        else if (link.client)
            link.client->write(data);
    }

    const quint16 serverPort_;
    QTcpServer *listener_ = nullptr;
    std::list<Link> links_; // stable addresses: the sockets' handlers hold their link
    bool stalled_ = false;
    QByteArray trigger_;
    TcpProxy::Action action_ = TcpProxy::Action::Stall;
    int remaining_ = 0;
};

TcpProxy::TcpProxy(quint16 serverPort) {
    worker_ = new TcpProxyWorker(serverPort);
    worker_->moveToThread(&thread_);
    // The worker is deleted in its own thread once that thread's event loop ends.
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    // Blocking until listen has run gives port() its value before the constructor returns.
    QMetaObject::invokeMethod(
        worker_, [this] { port_ = worker_->listen(); }, Qt::BlockingQueuedConnection);
}

TcpProxy::~TcpProxy() {
    // The cut runs in the worker's thread before the loop stops, so every socket is aborted there.
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->cut(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void TcpProxy::arm(const QByteArray &text, Action action, int occurrence) {
    QMetaObject::invokeMethod(
        worker_, [=, this] { worker_->arm(text, action, occurrence); }, Qt::BlockingQueuedConnection);
}

bool TcpProxy::triggered() const {
    // Read directly, without a queued call; the atomic makes the read from the test's thread well
    // defined.
    return worker_->triggered;
}

void TcpProxy::stall() {
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->stall(); }, Qt::BlockingQueuedConnection);
}

void TcpProxy::resume() {
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->resume(); }, Qt::BlockingQueuedConnection);
}

void TcpProxy::cut() {
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->cut(); }, Qt::BlockingQueuedConnection);
}

int TcpProxy::linksAccepted() const {
    return worker_->accepted;
}
