// The bridge end to end: from the first scan of an inbox holding N realistic orders (in one file, and in
// N files) to the last acknowledgement. In the same run, on the same database server, the raw rate of the
// database layer's four statements per order, for comparison.
// Run: bench_booking [--orders N] (default 2000) [--no-backups] (backups are on by default, as in the
// bridge) [--backend sqlite|postgresql|both] (default both; PostgreSQL runs where RVX_PG_ODBC,
// RVX_PG_USER and RVX_PG_PASSWORD name a server, as ./test.sh sets them).
#include "benchbridge.h"
#include "benchsupport.h"
#include "layerbooking.h"
#include "orderfilegenerator.h"
#include "scratchdatabase.h"

#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>
#include <vector>

namespace {

const QString carrier = QStringLiteral("CARRIER");

struct Rate {
    double perSecond = 0;
    double cpuUsPerOrder = 0; // this process's processor time, the SQLite engine included
};

Rate rateOf(int orders, qint64 elapsedNs, qint64 cpuNs) {
    return {orders * 1e9 / double(elapsedNs), double(cpuNs) / 1000.0 / orders};
}

// The database layer alone: the same four statements for `orders` rides, in rides per second.
Rate rawLayerRate(int orders, ScratchDatabase::Backend backend) {
    ScratchDatabase database(backend);
    QTemporaryDir dir;
    Settings settings;
    const ProgramFolders folders(dir.path());
    database.applyTo(settings);
    AdoConnection ado(settings, folders);
    RideQuery rit(ado);
    LookupQuery lookup(ado);
    AdoCommand journal(ado);
    ado.open(); // creating the database is not part of the rides' cost
    QElapsedTimer timer;
    timer.start();
    const qint64 cpu = benchsupport::processCpuNs();
    for (int i = 0; i < orders; ++i)
        layerbooking::bookThroughTheLayer(ado, rit, lookup, journal, i, QStringLiteral("P%1").arg(i));
    return rateOf(orders, timer.nsecsElapsed(), benchsupport::processCpuNs() - cpu);
}

enum class Layout { OneFile, FilePerOrder };

// The bridge: one tick takes the whole inbox. Orders per second.
// The bridges measured, with their folders: removing thousands of files makes creating files slower for
// a while on some file systems (ext4 without a journal looks past recently freed inodes), so they are
// removed only when every measurement is done.
using Measured = std::vector<std::unique_ptr<BenchBridge>>;

Rate bridgeRate(int orders, Layout layout, bool backups, ScratchDatabase::Backend backend,
                Measured &measured) {
    BenchBridge &bridge = *measured.emplace_back(std::make_unique<BenchBridge>(carrier, backups, backend));
    if (layout == Layout::OneFile) {
        benchdata::writeOrderFile(joinPath(bridge.inbox, QStringLiteral("orders.xml")), orders, carrier);
    } else {
        for (int i = 0; i < orders; ++i)
            benchdata::writeOneOrderFile(
                joinPath(bridge.inbox, QStringLiteral("order%1.xml").arg(i, 5, 10, QLatin1Char('0'))), i,
                carrier);
    }

    QElapsedTimer timer;
    timer.start();
    const qint64 cpu = benchsupport::processCpuNs();
    bridge.poller.RVXControllerTimer();
    const qint64 elapsed = timer.nsecsElapsed();
    const qint64 cpuUsed = benchsupport::processCpuNs() - cpu;
    const qsizetype answered = QDir(bridge.outbox).entryList(QDir::Files).size();
    if (answered != orders)
        throw RvxError(QStringLiteral("%1 of %2 orders answered; log: %3")
                           .arg(answered)
                           .arg(orders)
                           .arg(bridge.log.lines().mid(0, 5).join(u'|')));
    return rateOf(orders, elapsed, cpuUsed);
}

void measure(QTextStream &out, ScratchDatabase::Backend backend, int orders, bool backups,
             Measured &measured) {
    const QString name = ScratchDatabase::nameOf(backend);
    if (backend == ScratchDatabase::Backend::Postgres && !ScratchDatabase::postgresMissing().isEmpty()) {
        out << name << ": skipped, " << ScratchDatabase::postgresMissing() << Qt::endl;
        return;
    }
    // The raw rate is measured before and after each bridge run, and the bridge compared with their
    // mean: the machine's load drifts, and the first run of a process meets cold caches.
    const Rate rawBefore = rawLayerRate(orders, backend);
    const Rate oneFile = bridgeRate(orders, Layout::OneFile, backups, backend, measured);
    const Rate rawBetween = rawLayerRate(orders, backend);
    const Rate manyFiles = bridgeRate(orders, Layout::FilePerOrder, backups, backend, measured);
    const Rate rawAfter = rawLayerRate(orders, backend);
    const auto mean = [](const Rate &a, const Rate &b) {
        return Rate{(a.perSecond + b.perSecond) / 2, (a.cpuUsPerOrder + b.cpuUsPerOrder) / 2};
    };
    const auto line = [&](const char *what, const Rate &rate, const Rate &raw) {
        out << "  " << what << ": " << QString::number(rate.perSecond, 'f', 0) << " orders/s, "
            << QString::number(rate.perSecond / raw.perSecond, 'f', 2) << " of the raw layer rate ("
            << QString::number(raw.perSecond, 'f', 0) << " rides/s around it); processor "
            << QString::number(rate.cpuUsPerOrder, 'f', 0) << " us per order\n";
    };
    const Rate raw = mean(mean(rawBefore, rawAfter), rawBetween);
    out << orders << " orders on " << name << ", backups " << (backups ? "on" : "off")
        << "; raw database layer: " << QString::number(raw.perSecond, 'f', 0) << " rides/s, processor "
        << QString::number(raw.cpuUsPerOrder, 'f', 0) << " us per ride\n";
    line("one file", oneFile, mean(rawBefore, rawBetween));
    line("one file per order", manyFiles, mean(rawBetween, rawAfter));
    out.flush();
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int orders = benchsupport::intArgument(arguments, QStringLiteral("--orders"), 2000);
    const bool backups = !arguments.contains(QStringLiteral("--no-backups"));
    const qsizetype at = arguments.indexOf(QStringLiteral("--backend"));
    const QString backend =
        at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QStringLiteral("both");
    QTextStream out(stdout);
    Measured measured;
    try {
        if (backend != QLatin1StringView("postgresql"))
            measure(out, ScratchDatabase::Backend::Sqlite, orders, backups, measured);
        if (backend != QLatin1StringView("sqlite"))
            measure(out, ScratchDatabase::Backend::Postgres, orders, backups, measured);
    } catch (const RvxError &e) {
        QTextStream(stderr) << "bench_booking: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
