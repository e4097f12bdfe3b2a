#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

// The statement the bridge's one thread is waiting for, as a watch on another thread sees it. A
// database that never answers (a frozen server, an address that accepts and stays silent) holds that
// thread, so whatever must still happen then (a stop obeyed, an operator told) cannot wait for it.
namespace statementwatch {

// How long a statement may run before the database or its driver cancels it, where they can: the
// server's statement_timeout on PostgreSQL, SQL_ATTR_QUERY_TIMEOUT on other ODBC drivers. A statement
// of a booking takes milliseconds; one that takes seconds meets a database in trouble, and the record
// waits for a later scan rather than the window for the database.
constexpr std::chrono::seconds statementTimeout{5};

// Marks a statement (or a connect) sent, from construction until it returns. Nested marks count as one.
// Only on the bridge's one thread.
class InFlight {
public:
    InFlight();
    ~InFlight();
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
};

struct Waiting {
    quint64 statement = 0; // tells one statement from the next
    std::chrono::steady_clock::duration waitingFor{};
};

// The statement in flight now and how long it has been waiting; none when no statement is in flight.
// From any thread.
std::optional<Waiting> waiting();

} // namespace statementwatch
