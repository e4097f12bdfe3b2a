#include "core/bridge/headlessapplication.h"

#include <csignal>

HeadlessApplication::HeadlessApplication(int &argc, char **argv)
    : QCoreApplication(argc, argv) {
    // The log goes to standard output; a reader that goes away (a restarted journal, a closed pipe) must
    // not take the bridge with it. The write then fails and the bridge goes on.
    std::signal(SIGPIPE, SIG_IGN);
}

bool HeadlessApplication::notify(QObject *receiver, QEvent *event) {
    return failures_.guard([&] { return QCoreApplication::notify(receiver, event); });
}
