// How fast the poller takes in one large inbox file and cuts it into records, with a booking that
// does nothing. Run: bench_inbox_cutting [--records N] (default 10000, about 30 MB).
#include "benchsupport.h"
#include "orderfilegenerator.h"

#include "inbox/activitylog.h"
#include "inbox/inboxpoller.h"
#include "inbox/orderhandler.h"
#include "platform/clock.h"
#include "platform/operatorport.h"
#include "platform/paths.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

class CountingOrders final : public OrderHandler {
public:
    bool VerwerkRit(const QStringList &record, QString &) override
    {
        lines += record.size();
        ++records;
        return true;
    }
    void AckNackXML(const QString &, const QString &) override {}
    qint64 records = 0;
    qint64 lines = 0;
};

class IdleOperator final : public OperatorPort {
public:
    void showInformation(const QString &) override {}
    void showError(const QString &) override {}
    bool askYesNo(const QString &) override { return false; }
    QString pickFolder(const QString &, const QString &) override { return {}; }
    void processPendingEvents() override {}
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int records = benchsupport::intArgument(app.arguments(), QStringLiteral("--records"), 10000);

    QTemporaryDir dir;
    const ProgramFolders folders(dir.path());
    folders.createMissing();
    QDir().mkdir(dir.filePath(QStringLiteral("in")));
    QDir().mkdir(dir.filePath(QStringLiteral("out")));
    const QString file = dir.filePath(QStringLiteral("in/orders.xml"));
    benchdata::writeOrderFile(file, records, QStringLiteral("CARRIER"));
    const qint64 bytes = QFileInfo(file).size();

    Settings settings;
    settings.setFlag(Setting::RVX_Controle, true);
    settings.setFlag(Setting::RVXBackup, false);
    settings.setText(Setting::xRVXInkomend, dir.filePath(QStringLiteral("in")));
    settings.setText(Setting::xRVXUitgaand, dir.filePath(QStringLiteral("out")));
    SystemClock clock;
    ActivityLog log(settings, clock, folders);
    IdleOperator operatorPort;
    CountingOrders orders;
    InboxPoller poller(settings, log, operatorPort, orders, folders, clock);

    const qint64 memoryBefore = benchsupport::peakMemoryBytes();
    QElapsedTimer timer;
    timer.start();
    poller.RVXControllerTimer();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const qint64 memoryPeak = benchsupport::peakMemoryBytes();

    QTextStream out(stdout);
    out << "file: " << bytes / 1e6 << " MB, " << orders.records << " records\n";
    out << "time: " << seconds << " s\n";
    out << "rate: " << (bytes / 1e6) / seconds << " MB/s, " << orders.records / seconds << " records/s\n";
    out << "peak memory: " << memoryPeak / 1e6 << " MB (before the scan " << memoryBefore / 1e6 << " MB), "
        << double(memoryPeak) / double(bytes) << " x the file size\n";
    for (const QString &line : log.lines())
        out << "log: " << line << "\n";
    return orders.records == records ? 0 : 1;
}
