#include "core/database/statementwatch.h"

#include <atomic>
#include <cstdint>

namespace statementwatch {
namespace {

// Nanoseconds of the steady clock when the statement in flight was sent; 0 when none is.
std::atomic<std::int64_t> sentAt{0};
std::atomic<quint64> sentCount{0};
int depth = 0; // the bridge's thread alone

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

InFlight::InFlight() {
    if (depth++ > 0)
        return;
    sentCount.fetch_add(1);
    sentAt.store(nowNs());
}

InFlight::~InFlight() {
    if (--depth == 0)
        sentAt.store(0);
}

std::optional<Waiting> waiting() {
    const std::int64_t at = sentAt.load();
    if (at == 0)
        return std::nullopt;
    return Waiting{sentCount.load(), std::chrono::nanoseconds(nowNs() - at)};
}

} // namespace statementwatch
