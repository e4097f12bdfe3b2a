#pragma once

#include <QLockFile>
#include <QString>

class ProgramFolders;

// One bridge per program folder: two bridges on one inbox would book every order twice. The lock is a
// file under RVX; a lock left behind by a crashed bridge is taken over.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const ProgramFolders &folders);

    // False when another bridge runs from the same program folder, and also when no lock can be made
    // (a read-only folder): unguarded, a second bridge could start beside this one.
    bool acquire();
    // The operator's message when acquire() failed.
    QString refusal() const;
    // Lets the next bridge start: before the updater is started, which may start one at once.
    void release();

private:
    QString programFolder_;
    QString rvxFolder_;
    QLockFile lock_;
    QLockFile::LockError error_ = QLockFile::NoError;
};
