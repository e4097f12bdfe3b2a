// How long a new order waits: from the moment its writer closes a one-order file in the inbox to the
// moment its acknowledgement is complete in the outbox, on the embedded SQLite database with the real
// booking. Measured twice: with the inbox watch, and with the ten-second tick alone. With the tick alone
// each file is written at a random moment of the tick's interval, as orders arrive; with the watch the
// moment does not matter, so files follow each other within a second.
// Run: bench_instant_pickup [--orders N] (default 21, with the watch) [--tick-orders M] (default 7; each
// takes ten seconds on average; 0 skips the measurement).
#include "benchbridge.h"
#include "benchsupport.h"
#include "orderfilegenerator.h"

#include "core/inbox/inboxwatch.h"
#include "core/platform/rvxerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const QString carrier = QStringLiteral("CARRIER");

enum class Pickup { Watch, TickAlone };

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The waits, in milliseconds, sorted.
QList<double> measure(Pickup pickup, int orders) {
    BenchBridge bridge(carrier, true);
    InboxPoller &poller = bridge.poller;
    std::unique_ptr<InboxWatch> watch;
    if (pickup == Pickup::Watch)
        watch = std::make_unique<InboxWatch>(bridge.settings, poller);
    poller.start();

    QRandomGenerator moments(12);
    const int spreadMs = pickup == Pickup::TickAlone ? InboxPoller::intervalMs : 1000;
    QList<double> waits;
    for (int i = 0; i < orders; ++i) {
        pause(int(moments.bounded(spreadMs)));
        benchdata::writeOneOrderFile(joinPath(bridge.inbox, QStringLiteral("order%1.xml").arg(i)), i,
                                     carrier);
        QElapsedTimer waited;
        waited.start();

        // The acknowledgement is written inside the scan; it is complete when the scan has ended.
        QEventLoop loop;
        const auto answered = [&] {
            return QDir(bridge.outbox).entryList(QDir::Files).size() > i;
        };
        QObject::connect(&poller, &InboxPoller::scanFinished, &loop, [&] {
            if (answered())
                loop.quit();
        });
        QTimer::singleShot(3 * InboxPoller::intervalMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (!answered())
            throw RvxError(
                QStringLiteral("order %1 not answered; log: %2").arg(i).arg(bridge.log.lines().join(u'|')));
        waits.append(double(waited.nsecsElapsed()) / 1e6);
    }
    std::sort(waits.begin(), waits.end());
    return waits;
}

void report(QTextStream &out, const char *what, const QList<double> &waits) {
    if (waits.isEmpty())
        return;
    out << what << ": median " << QString::number(waits.at(waits.size() / 2), 'f', 1) << " ms, fastest "
        << QString::number(waits.first(), 'f', 1) << " ms, slowest " << QString::number(waits.last(), 'f', 1)
        << " ms over " << waits.size() << " orders\n";
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int orders = benchsupport::intArgument(app.arguments(), QStringLiteral("--orders"), 21);
    const int tickOrders = benchsupport::intArgument(app.arguments(), QStringLiteral("--tick-orders"), 7);
    QTextStream out(stdout);
    try {
        out << "from a writer closing a one-order file to its acknowledgement, SQLite, backups on\n";
        report(out, "with the inbox watch", measure(Pickup::Watch, orders));
        out.flush();
        report(out, "with the tick alone", measure(Pickup::TickAlone, tickOrders));
    } catch (const RvxError &e) {
        QTextStream(stderr) << "bench_instant_pickup: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
