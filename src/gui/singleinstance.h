#pragma once

#include <QLockFile>
#include <QString>

class ProgramFolders;

// One bridge per program folder: two bridges on one inbox would book every order twice. The lock is a
// file under RVX; a lock left behind by a crashed bridge is taken over.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const ProgramFolders &folders);

    // False when another bridge runs from the same program folder. A folder where no lock can be made (read
    // only) does not stop the bridge: it starts unguarded, as it would without the lock.
    bool acquire();
    // The operator's message when acquire() failed.
    QString refusal() const;

private:
    QString programFolder_;
    QString rvxFolder_;
    QLockFile lock_;
};
