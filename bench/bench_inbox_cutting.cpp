// How fast the poller takes in one large inbox file and cuts it into records, with a booking that
// does nothing. Run: bench_inbox_cutting [--records N] (default 10000, about 30 MB).
#include "benchsupport.h"
#include "orderfilegenerator.h"

#include "core/delivery/bookingport.h"
#include "core/delivery/inboxpoller.h"
#include "core/log/activitylog.h"
#include "core/platform/clock.h"
#include "core/platform/paths.h"
#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace {

class CountingOrders final : public BookingPort, public AnswerForm {
public:
    Booked VerwerkRit(QString record, const KeyForRide &) override {
        characters += record.size();
        ++records;
        return {true, {}};
    }
    QStringList newTemporaryKeys(int) override { return {}; }
    StoredRide finishStored(QStringView, const QString &) override { return {}; }
    QByteArray bytes(const QString &, const QString &) const override { return {}; }
    QStringList names(const QString &, const QString &) const override {
        return {QStringLiteral("ack%1.xml").arg(records)};
    }
    qint64 records = 0;
    qint64 characters = 0;
};

struct Run {
    qint64 bytes = 0;
    qint64 records = 0;
    double seconds = 0;
    qint64 peakMemory = 0;
    QStringList log;
};

// Writes the inbox file into `in` of the folder.
using FileWriter = std::function<void(const QString &path)>;

Run scanOneFile(const FileWriter &writeFile) {
    QTemporaryDir dir;
    const ProgramFolders folders(dir.path());
    folders.createMissing();
    QDir().mkdir(dir.filePath(QStringLiteral("in")));
    QDir().mkdir(dir.filePath(QStringLiteral("out")));
    const QString file = dir.filePath(QStringLiteral("in/orders.xml"));
    writeFile(file);

    Settings settings;
    settings.setFlag(Setting::RVX_Controle, true);
    settings.setFlag(Setting::RVXBackup, false);
    settings.setText(Setting::xRVXInkomend, dir.filePath(QStringLiteral("in")));
    settings.setText(Setting::xRVXUitgaand, dir.filePath(QStringLiteral("out")));
    SystemClock clock;
    ActivityLog log(settings, clock, folders);
    benchsupport::IdleOperator operatorPort;
    CountingOrders orders;
    InboxPoller poller(settings, log, operatorPort, orders, orders, folders, clock);

    Run run;
    run.bytes = QFileInfo(file).size();
    QElapsedTimer timer;
    timer.start();
    poller.RVXControllerTimer();
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakMemory = benchsupport::peakMemoryBytes();
    run.records = orders.records;
    run.log = log.lines();
    return run;
}

Run scanOneFile(int records) {
    return scanOneFile([records](const QString &path) {
        benchdata::writeOrderFile(path, records, QStringLiteral("CARRIER"));
    });
}

void print(QTextStream &out, const Run &run) {
    out << "file: " << run.bytes / 1e6 << " MB, " << run.records << " records, " << run.seconds
        << " s: " << (run.bytes / 1e6) / run.seconds << " MB/s, " << run.records / run.seconds
        << " records/s, peak memory " << run.peakMemory / 1e6 << " MB ("
        << double(run.peakMemory) / double(run.bytes) << " x the file)\n";
    for (const QString &line : run.log)
        out << "log: " << line << "\n";
}

} // namespace

// bench_inbox_cutting [--records N] [--scale K]: N records (default 10000, about 30 MB); with --scale, a
// second file K times as large follows and the ratio of the two times is printed.
// bench_inbox_cutting --huge-record MB [--line-bytes L]: one order of MB megabytes instead, its comment
// in lines of L bytes (default 80; 0 puts it on one line), ended by LF alone with --lf 1, so that the
// line breaks are made uniform first. Peak memory is the figure to watch: it is
// the process's peak, so run this case on its own.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int records = benchsupport::intArgument(app.arguments(), QStringLiteral("--records"), 10000);
    const int scale = benchsupport::intArgument(app.arguments(), QStringLiteral("--scale"), 0);
    const int hugeRecordMB = benchsupport::intArgument(app.arguments(), QStringLiteral("--huge-record"), 0);
    const int lineBytes = benchsupport::intArgument(app.arguments(), QStringLiteral("--line-bytes"), 80);
    const bool lineFeeds = benchsupport::intArgument(app.arguments(), QStringLiteral("--lf"), 0) != 0;

    QTextStream out(stdout);
    if (hugeRecordMB > 0) {
        const Run huge = scanOneFile([&](const QString &path) {
            benchdata::writeHugeRecordFile(path, qint64(hugeRecordMB) * 1000000, lineBytes,
                                           lineFeeds ? "\n" : "\r\n", QStringLiteral("CARRIER"));
        });
        print(out, huge);
        return huge.records == 1 ? 0 : 1;
    }
    const Run base = scanOneFile(records);
    print(out, base);
    if (base.records != records)
        return 1;
    if (scale > 1) {
        const Run large = scanOneFile(records * scale);
        print(out, large);
        out << "time ratio for " << scale << " x the size: " << large.seconds / base.seconds << "\n";
        if (large.records != qint64(records) * scale)
            return 1;
    }
    return 0;
}
