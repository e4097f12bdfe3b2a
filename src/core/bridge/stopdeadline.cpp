/*
 * Watches, on a thread of its own, for a stop that takes too long and for a database statement
 * left unanswered. The thread wakes every watchInterval until the destructor sets ending_. Each
 * pass compares the time since the first stop signal it saw with grace_ and ends the process once
 * grace_ has passed. It also reports, once, a statement that has waited at least unansweredAfter.
 * Its lines bypass the activity log and go to standard output in a single write(2).
 */
#include "core/bridge/stopdeadline.h"

#include "core/bridge/journaloutput.h"
#include "core/bridge/terminationsignals.h"
#include "core/database/statementwatch.h"
#include "core/log/activitylog.h"

#include <QDateTime>
#include <QString>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds watchInterval{250};
constexpr auto unansweredAfter = 2 * statementwatch::statementTimeout;

// One write(2), so that the line reaches a pipe whole even while the bridge's thread wakes up and writes
// lines of its own.
void writeLogLine(const QString &text) {
    const QString line = ActivityLog::timeStamp(QDateTime::currentDateTime()) + text;
    const QByteArray bytes =
        journaloutput::outputLine(line, journaloutput::standardOutputIsJournal()).toLocal8Bit() + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

[[noreturn]] void endAsAKillWould(std::chrono::milliseconds grace) {
    const QString holder =
        statementwatch::waiting() ? QStringLiteral(" (de database antwoordt niet)") : QString();
    writeLogLine(
        QStringLiteral(" - ERR: De koppeling is na het stopsignaal niet binnen %1 seconden gestopt%2; "
                       "ze wordt nu afgebroken. Wat onderweg was, wordt bij de volgende start "
                       "afgemaakt.")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(grace).count())
            .arg(holder));
    ::kill(::getpid(), SIGKILL);
    ::_exit(137); // not reached
}

void sayUnanswered(std::chrono::steady_clock::duration waitingFor) {
    writeLogLine(QStringLiteral(" - Let op: de database geeft al %1 seconden geen antwoord op een opdracht "
                                "(de grens is %2 seconden); de koppeling wacht erop. Controleer de "
                                "databaseserver en de verbinding ernaartoe.")
                     .arg(std::chrono::duration_cast<std::chrono::seconds>(waitingFor).count())
                     .arg(statementwatch::statementTimeout.count()));
}

} // namespace

StopDeadline::StopDeadline(std::chrono::milliseconds grace)
    : grace_(grace)
    , thread_([this] { watch(); }) {}

StopDeadline::~StopDeadline() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void StopDeadline::watch() {
    std::optional<std::chrono::steady_clock::time_point> stopAsked;
    quint64 toldOf = 0;
    std::unique_lock lock(mutex_);
    // wait_for returns true only once ending_ is set, and the mutex is free only while waiting, so
    // the destructor's flag ends the loop at the next wake and join() waits for at most one pass.
    while (!wake_.wait_for(lock, watchInterval, [this] { return ending_; })) {
        const auto now = std::chrono::steady_clock::now();
        // The grace counts from the pass that first sees the signal, so it may start up to one
        // watchInterval late: with 8 s grace and 250 ms passes, the kill comes 8 to 8.25 s after
        // the signal.
        if (!stopAsked && TerminationSignals::received())
            stopAsked = now;
        if (stopAsked && now - *stopAsked >= grace_)
            endAsAKillWould(grace_);
        const std::optional<statementwatch::Waiting> waiting = statementwatch::waiting();
        if (waiting && waiting->statement != toldOf && waiting->waitingFor >= unansweredAfter) {
            // toldOf remembers the last statement reported, so a statement still waiting on later
            // passes is not reported again.
            toldOf = waiting->statement;
            sayUnanswered(waiting->waitingFor);
        }
    }
}
