// Renders every page of the main window into PNG files: screenshots [output folder]. Runs on any Qt
// platform, offscreen included, since it grabs the widgets rather than the screen.
#include "core/bridge/runningbridge.h"
#include "fakeclock.h"
#include "fakeoperator.h"
#include "gui/hoofdscherm.h"
#include "gui/windowfront.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Holds one file name per page, indexed by tab position. main reads an entry for every page the
// window has, so this array needs at least as many entries as there are pages.
const char *const pageFiles[] = {"instellingen", "logboek", "parameters", "vervoerder", "wagens", "updates"};

// Adds four log lines and moves the fake clock between them, so their times differ by 4 and then
// 10 seconds.
void fillExampleLog(ActivityLog &log, FakeClock &clock) {
    log.append(QStringLiteral(" - order: 70012345"));
    clock.advanceMs(4000);
    log.append(QStringLiteral(" - order: 70012346"));
    clock.advanceMs(10000);
    log.append(QStringLiteral(" - ongeldige vervoerder: ANDER01"));
    clock.advanceMs(10000);
    log.append(QStringLiteral(" - XML: Ongeldig pakket ontvangen - /srv/rvx/inkomend/bericht.xml"));
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // The output folder is docs when no argument is given, and it is created if it is missing.
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(output);

    QTemporaryDir programFolder;
    FakeClock clock;
    FakeOperator operatorPort;
    RunningBridge bridge(programFolder.path(), clock, operatorPort);
    WindowFront front(bridge, operatorPort);
    bridge.start();
    Hoofdscherm &window = *front.window();
    fillExampleLog(bridge.core().log, clock);

    QTextStream out(stdout);
    for (int page = 0; page < window.pages().count(); ++page) {
        window.pages().setCurrentIndex(page);
        // Processing events lets the newly chosen page lay itself out before it is grabbed.
        QApplication::processEvents();
        const QString file =
            QDir(output).filePath(QLatin1StringView("hoofdscherm-") + QLatin1StringView(pageFiles[page]) +
                                  QLatin1StringView(".png"));
        // A file that cannot be written ends the run with exit code 1. Each file that is written
        // has its path printed.
        if (!window.grab().save(file)) {
            out << "kan " << file << " niet schrijven\n";
            return 1;
        }
        out << file << '\n';
    }
    return 0;
}
