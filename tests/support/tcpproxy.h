#pragma once

#include <QByteArray>
#include <QThread>

#include <memory>

class TcpProxyWorker;

// A TCP proxy on a free loopback port between a program under test and a real server, in a thread of its
// own, so that the test may block while the program talks through it. It passes everything both ways
// until told otherwise: it can stall (pass nothing, as a frozen server whose kernel still takes the
// bytes) and resume (pass on what it held, as that server waking up), or cut every link (the program
// sees its link lost; links made afterwards pass again). A trigger stalls or cuts when a chosen text
// passes from the program to the server. Without a server it accepts links and never answers.
class TcpProxy {
public:
    enum class Action {
        Stall,               // the text and everything after it are held
        CutBeforeForwarding, // the text never reaches the server
        CutAtTheAnswer,      // the server gets the text and does it; its answer is lost with the link
    };

    // `serverPort` 0: no server behind it.
    explicit TcpProxy(quint16 serverPort = 0);
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    quint16 port() const { return port_; }
    // The `occurrence`th time from now that `text` passes from the program: `action`, once.
    void arm(const QByteArray &text, Action action, int occurrence = 1);
    // Whether the armed action has happened.
    bool triggered() const;
    void stall();
    void resume();
    void cut();
    // How many links the program has made so far.
    int linksAccepted() const;

private:
    QThread thread_;
    TcpProxyWorker *worker_ = nullptr;
    quint16 port_ = 0;
};
