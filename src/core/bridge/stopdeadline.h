#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A stop that does not depend on the bridge's one thread. A statement in flight to a database that never
// answers (a server frozen, an address that accepts and stays silent) holds that thread where no driver
// time-out fires, and with it the orderly stop. A small thread of its own watches: once a stop signal
// has come, the orderly stop has `grace` to end the program; after that it writes one " - ERR: " line
// and ends the program as a kill would. A kill at any point is safe: what was claimed is on record and
// is finished at the next start (docs/exactly-once.md). It also says once, for each statement that has
// waited more than twice the statement time-out, that the database does not answer, since the log of
// the blocked thread cannot. Both lines go straight to standard output, the log's way to the journal.
class StopDeadline {
public:
    explicit StopDeadline(std::chrono::milliseconds grace = std::chrono::seconds(8));
    // Disarms the deadline: the program ends in order.
    ~StopDeadline();
    StopDeadline(const StopDeadline &) = delete;
    StopDeadline &operator=(const StopDeadline &) = delete;

private:
    void watch();

    const std::chrono::milliseconds grace_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread thread_;
};
