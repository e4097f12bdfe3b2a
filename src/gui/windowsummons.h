#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One window per working folder. The running window listens on a local socket named after its folder; a
// second start on the same folder asks it to come to the front and ends, where a bridge without a window
// (which does not listen) refuses the second start as before.
class WindowSummons : public QObject {
    Q_OBJECT

public:
    // Listens for later starts on the folder. Call once this window holds the folder's lock: a socket
    // left by a window that was killed is then stale and is replaced.
    explicit WindowSummons(const QString &workingFolder, QObject *parent = nullptr);
    ~WindowSummons() override;

    // Asks the window running on the folder to come to the front. True when one answered.
    static bool summonRunningWindow(const QString &workingFolder);

    // The socket's name: the user's and the folder's own, so that two users or two folders never meet.
    static QString socketName(const QString &workingFolder);

signals:
    void summoned();

private:
    QLocalServer *server_;
};
