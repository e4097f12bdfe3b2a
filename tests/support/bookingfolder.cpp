/*
 * Builds what tests that start the real program need. It writes a settings file as XML with CRLF
 * line ends, makes an inbox and outbox holding a fixture order, lists the outbox, and gives an
 * environment stripped of display and service variables. Each write that fails stops the whole
 * test program rather than a single test.
 */
#include "bookingfolder.h"

#include "testfolder.h"

#include <QDir>
#include <QFile>

namespace {

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // A short write counts as a failure just like a failed open, so a half-written settings file
    // never reaches the program.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

void prepareBookingFolder(const QString &folder) {
    const QDir dir(folder);
    dir.mkpath(QStringLiteral("inbox"));
    dir.mkpath(QStringLiteral("outbox"));
    // Each pair is an element name and its text, written inside Hoofdscherm in this order; the
    // inbox and outbox paths go in as bytes in the local file name encoding.
    const QByteArray entries[][2] = {
        {"FormVersion", "0"},
        {"xLoginServer_Text", "sqlite:rvx.db"},
        {"xLoginDatabase_Text", "rvx"},
        {"xRVXInkomend_Text", QFile::encodeName(dir.filePath(QStringLiteral("inbox")))},
        {"xRVXUitgaand_Text", QFile::encodeName(dir.filePath(QStringLiteral("outbox")))},
        {"RVX_Controle_Checked", "TRUE"},
        {"RVX_Vervoerder_Text", "VORTA01"},
        {"RVXLogboek_Checked", "TRUE"},
        {"RVXBackup_Checked", "TRUE"},
        {"DecimaalTeken_Text", "."},
    };
    QByteArray settings =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Configuration>\r\n  <Hoofdscherm>\r\n";
    for (const auto &entry : entries)
        settings += "    <" + entry[0] + '>' + entry[1] + "</" + entry[0] + ">\r\n";
    settings += "  </Hoofdscherm>\r\n</Configuration>\r\n";
    writeFile(dir.filePath(QStringLiteral("DravelRVX.xml")), settings);
    writeFile(dir.filePath(QStringLiteral("inbox/order.xml")),
              fixture(QStringLiteral("orders/full_order.xml")));
}

void writeIdleSettings(const QString &folder) {
    // mkpath also makes missing parent folders and succeeds when the folder already exists, so an
    // existing folder keeps its contents.
    QDir().mkpath(folder);
    writeFile(QDir(folder).filePath(QStringLiteral("DravelRVX.xml")),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Configuration>\r\n  <Hoofdscherm>\r\n"
              "    <FormVersion>0</FormVersion>\r\n  </Hoofdscherm>\r\n</Configuration>\r\n");
}

QStringList acknowledgements(const QString &folder) {
    // Only plain files are listed, so subfolders of the outbox are left out.
    return QDir(folder + QStringLiteral("/outbox")).entryList(QDir::Files);
}

QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing these keeps a child started with this environment from finding a display or a
    // chosen Qt platform, and from inheriting the test runner's own notify socket, watchdog
    // interval and journal stream.
    for (const auto *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NOTIFY_SOCKET",
                             "WATCHDOG_USEC", "JOURNAL_STREAM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}
