// What the rotation check costs the window at every tick: the log view counts its display lines (a
// wrapped line counts once per display line). Run: bench_logview_linecount [--lines N] [--width W]
// (default 999 lines, every tenth one long enough to wrap, on a view 756 pixels wide). Also what
// appending costs; past ActivityLog::keptLines (a log that cannot be saved) the oldest lines are dropped
// in blocks and the view is rebuilt, and memory must stay flat however many lines are appended.
#include "benchsupport.h"

#include "core/log/activitylog.h"
#include "core/platform/clock.h"
#include "core/platform/paths.h"
#include "core/settings/settings.h"
#include "gui/activitylogview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int lines = benchsupport::intArgument(arguments, QStringLiteral("--lines"), 999);
    const int width = benchsupport::intArgument(arguments, QStringLiteral("--width"), 756);

    QTemporaryDir dir;
    const ProgramFolders folders(dir.path());
    Settings settings;
    SystemClock clock;
    ActivityLog log(settings, clock, folders);
    ActivityLogView view(log);
    view.resize(width, 400);
    view.show();

    QElapsedTimer appending;
    appending.start();
    for (int i = 0; i < lines; ++i) {
        const QString text = i % 10 == 9 ? QStringLiteral(" - ERR: ") + QString(300, u'x')
                                         : QStringLiteral(" - order: %1").arg(70000000 + i);
        log.append(text);
        // The window handles its events between files and ticks; without that, the view's queued
        // updates pile up and the memory figure would measure them.
        if (i % 1000 == 999)
            QCoreApplication::processEvents();
    }
    const double msPerThousandAppends = double(appending.nsecsElapsed()) / 1e6 / lines * 1000;

    const int rounds = 20;
    QElapsedTimer timer;
    timer.start();
    int count = 0;
    for (int round = 0; round < rounds; ++round)
        count = log.lineCount();
    const double msPerCount = double(timer.nsecsElapsed()) / 1e6 / rounds;

    QTextStream(stdout) << "lines " << lines << ", display lines " << count << ", width " << width << ": "
                        << QString::number(msPerCount, 'f', 2) << " ms per count, "
                        << QString::number(msPerThousandAppends, 'f', 1) << " ms per 1000 lines appended ("
                        << log.lines().size() << " kept), peak memory "
                        << benchsupport::peakMemoryBytes() / (1024 * 1024) << " MB\n";
    return count >= qMin(lines, int(log.lines().size())) ? 0 : 1;
}
