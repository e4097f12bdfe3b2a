#pragma once

#include <QString>

class ProgramFolders;

// One bridge per program folder: two bridges on one inbox would book every order twice. The lock is an
// advisory lock (flock) held on the file RVX/DravelRVX.lock for as long as the bridge runs; the kernel
// lets go of it when the process ends however it ends, so a file left behind, empty or not, never keeps a
// bridge from starting.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const ProgramFolders &folders);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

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
    QString path_;
    int fd_ = -1;
    int error_ = 0; // errno of the failed acquire(); EWOULDBLOCK: another bridge holds the lock
};
