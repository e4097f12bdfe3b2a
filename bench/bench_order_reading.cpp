// How long one order with a large repeated group takes, from the scan that finds it to its answer, on
// the real booking and an SQLite database: the elements of a group are read one by one, and an order of
// many must not outlast the service's watchdog.
// Run: bench_order_reading [--elements N] (default 20000).
#include "benchbridge.h"
#include "benchsupport.h"
#include "orderfilegenerator.h"

#include "core/platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

const QString carrier = QStringLiteral("CARRIER");

struct Group {
    const char *what;
    QByteArray group;
    QByteArray element;
    std::function<QByteArray(int)> body;
};

const QList<Group> &groups() {
    static const QList<Group> all = {
        {"transport indications, distinct codes", "transportindications", "transportindication",
         [](int i) -> QByteArray {
             return "<code>X" + QByteArray::number(i) + "</code>\r\n";
         }},
        {"passenger units", "unitspecifications", "unitspecification",
         [](int i) -> QByteArray {
             return "<code>Pashouder</code>\r\n<number>" + QByteArray::number(i + 1) + "</number>\r\n";
         }},
        {"amounts", "amounts", "amount",
         [](int i) -> QByteArray {
             return "<unit_code>Rol.plaats</unit_code>\r\n<value>" + QByteArray::number(i) + "</value>\r\n";
         }},
    };
    return all;
}

// Seconds from the scan to the order's answer; negative when the order was not answered.
double secondsForOneOrder(const Group &group, int elements) {
    BenchBridge bridge(carrier, false);
    benchdata::writeGroupOrderFile(joinPath(bridge.inbox, QStringLiteral("order.xml")), carrier, group.group,
                                   group.element, elements, group.body);
    QElapsedTimer timer;
    timer.start();
    bridge.poller.RVXControllerTimer();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return QDir(bridge.outbox).entryList(QDir::Files).size() == 1 ? seconds : -1;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int elements = benchsupport::intArgument(app.arguments(), QStringLiteral("--elements"), 20000);
    QTextStream out(stdout);
    int failures = 0;
    for (const Group &group : groups()) {
        const double seconds = secondsForOneOrder(group, elements);
        if (seconds < 0) {
            out << "one order with " << elements << " " << group.what << ": not answered\n";
            ++failures;
            continue;
        }
        out << "one order with " << elements << " " << group.what << ": " << QString::number(seconds, 'f', 3)
            << " s\n";
    }
    out << "peak memory " << benchsupport::peakMemoryBytes() / 1e6 << " MB\n";
    return failures == 0 ? 0 : 1;
}
