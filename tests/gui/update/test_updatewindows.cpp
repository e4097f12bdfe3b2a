/*
 * Tests the update offer window (UpdateNotifyBox) and the download window (UpdateDownloadBox) by
 * opening them modally and acting on them from timers and event filters, as an operator would. An
 * https test server, using a certificate from the test's own authority, serves the manifest, notes
 * and files. A BrowserStandIn registered as the https URL handler records the pages
 * QDesktopServices is asked to open. DownloadFixture supplies the operator port, whose shown list
 * records messages and whose yesNoAnswers supply replies, and handedOver, which records the files
 * passed on for installing. The tests compare these records and check that no modal window
 * remains.
 */
#include "core/log/activitylog.h"
#include "core/settings/settings.h"
#include "core/update/appupdate.h"
#include "core/update/downloadprogress.h"
#include "downloadfixture.h"
#include "gui/update/updatecommand.h"
#include "gui/update/updatedownloadbox.h"
#include "gui/update/updatenotifybox.h"
#include "gui/update/windowupdatenotifier.h"
#include "testhttpserver.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// An https address, so opening it reaches browser_ through the handler set in initTestCase.
const QString page = QStringLiteral("https://www.example.org/product");
// Expected entries of operatorPort.shown; each starts with the kind of message, then a colon.
const QString noNewVersion = QStringLiteral("info: Er is geen nieuwe versie beschikbaar.");
const QString askWebsite =
    QStringLiteral("question: Er is geen nieuwe versie beschikbaar.\nWenst u de website te openen?");
const QString askCancel = QStringLiteral("question: Deze software update afbreken?");
// The 404 comes from the test server when no manifest is served for /Updates.txt.
const QString checkFailed =
    QStringLiteral("error: De controle op een nieuwe versie is mislukt (Mislukt: 404 Not "
                   "Found). Probeer het later opnieuw; blijft dit zo, controleer dan de "
                   "verbinding met de updateserver.");

QByteArray pattern(int size) {
    return QByteArray(size, 'x');
}

// Ends the whole run, not just the test, when a named child is missing. A renamed widget then
// stops here with its name and window class, not at a null dereference later.
template <typename T> T *child(const QWidget *window, const char *name) {
    T *found = window->findChild<T *>(QLatin1StringView(name));
    if (!found)
        qFatal("no %s in %s", name, window->metaObject()->className());
    return found;
}

// Clicks as the window system does, so that a window that a modal one blocks does not get the click.
void click(const QWidget *window, const char *button) {
    // The point is mapped from the button into its top-level window, because the QWindow overload
    // of mouseClick takes window coordinates.
    const QPushButton *target = child<QPushButton>(window, button);
    QTest::mouseClick(target->window()->windowHandle(), Qt::LeftButton, {},
                      target->mapTo(target->window(), target->rect().center()));
}

// Runs an action once the first modal window is on the screen, as the operator would act on it.
class WhenModalShown {
public:
    // Polls every 10 ms; a modal window's exec loop keeps timers running, so polling continues
    // while it is open. The object must outlive the call that opens the modal window.
    explicit WhenModalShown(std::function<void(QWidget *)> action) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, action = std::move(action)] {
            QWidget *window = QApplication::activeModalWidget();
            if (!window || !window->isVisible())
                return;
            // Stopped before the action runs, so an action that opens another modal window does
            // not trigger it again.
            timer_.stop();
            action(window);
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// Runs an action once a window of the given class is shown, after the show has finished.
class WhenShown : public QObject {
public:
    // Watches every event in the application until the first Show of a widget whose exact class
    // name matches.
    WhenShown(const char *className, std::function<void(QWidget *)> action)
        : className_(className)
        , action_(std::move(action)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Compares the exact class name, so subclasses and other windows are ignored; the filter
        // is removed at the first match, so only one window triggers the action.
        if (event->type() == QEvent::Show && qstrcmp(watched->metaObject()->className(), className_) == 0) {
            qApp->removeEventFilter(this);
            // Deferred by a zero timer so the action runs after the show has finished, inside
            // whatever loop the window then runs. The timer's context is this, so it is dropped if
            // the watcher goes first.
            QTimer::singleShot(0, this,
                               [this, window = static_cast<QWidget *>(watched)] { action_(window); });
        }
        // Returning false lets every event continue to its target.
        return false;
    }

private:
    const char *className_;
    std::function<void(QWidget *)> action_;
};

} // namespace

// Stands in for the desktop's browser: records the pages it is asked to open.
class BrowserStandIn : public QObject {
    Q_OBJECT

public slots:
    // QDesktopServices calls this slot by the name given in setUrlHandler, so the two names must
    // match.
    void open(const QUrl &url) { opened.append(url.toString()); }

public:
    QStringList opened;
};

// The two update windows on the screen: the offer, the download with its window, and cancelling it there.
class TestUpdateWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void offers_data();
    void offers();
    void windowsAsDesigned();
    void webPageButtonKeepsTheWindowOpen();
    void downloadFromTheWindow();
    void cancelInTheDownloadWindow();
    void updateCommandLogsWhatEndedIt();

private:
    // The update server: https, with a certificate of the test's own authority.
    void startServer(TestHttpServer &server, AppUpdate &update) const;

    BrowserStandIn browser_;
    TestFolder pki_;
    // Optional because it can only be built in initTestCase, from pki_'s folder.
    std::optional<TestCertificates> certificates_;
    // The certificate and key the server presents for 127.0.0.1.
    QPair<QSslCertificate, QSslKey> serverCertificate_;
};

void TestUpdateWindows::initTestCase() {
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "open");
    certificates_.emplace(pki_.path());
    serverCertificate_ =
        certificates_->serverCertificate(QStringLiteral("update"), QStringLiteral("IP:127.0.0.1"));
}

void TestUpdateWindows::startServer(TestHttpServer &server, AppUpdate &update) const {
    // The update trusts the test authority, fetches the manifest from this server and takes the
    // release key that offerOf gives, so it matches the test offers.
    server.useTls(serverCertificate_.first, serverCertificate_.second);
    QVERIFY(server.start());
    update.addCaCertificates({certificates_->authority()});
    update.settings().updateFileUrl = server.url(QStringLiteral("/Updates.txt"));
    update.settings().releaseKey = offerOf({}).releaseKey;
}

void TestUpdateWindows::cleanupTestCase() {
    // Removed so the handler does not point at browser_ after the tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestUpdateWindows::init() {
    // Each test starts with no opened pages.
    browser_.opened.clear();
}

void TestUpdateWindows::offers_data() {
    QTest::addColumn<QString>("running");
    QTest::addColumn<QByteArray>("manifest"); // empty: the manifest cannot be fetched
    QTest::addColumn<QString>("componentPage");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("windowShown");
    QTest::addColumn<bool>("downloadEnabled");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("opened");
    // '@' marks where the server's base URL goes; it is replaced in offers() because the port is
    // known only after the server starts.
    const QByteArray newer = "[test_updatewindows]\nVersion=9.0.0.5\nReadmeFileURL=@/notes.txt\n";
    const QByteArray download = "DownloadFileURL=@/setup.exe\n";
    const QStringList none;

    // Column order: running version, manifest, page, yes/no answer, window shown, download
    // enabled, messages, opened pages.
    QTest::newRow("newer build") << "9.0.0.4" << newer + download << page << false << true << true << none
                                 << none;
    // Without a DownloadFileURL the window still shows, but its download button is disabled.
    QTest::newRow("no download address")
        << "9.0.0.4" << newer << page << false << true << false << none << none;
    QTest::newRow("same version") << "9.0.0.5" << newer + download << page << false << false << false
                                  << QStringList{noNewVersion} << none;
    QTest::newRow("9.0.0.10 is older as text")
        << "9.0.0.4" << QByteArray("[test_updatewindows]\nVersion=9.0.0.10\n") << page << false << false
        << false << QStringList{noNewVersion} << none;
    // With no version, the operator is asked about the website; answering yes opens the page.
    QTest::newRow("no version, page offered and opened")
        << "9.0.0.4" << QByteArray("[test_updatewindows]\n") << page << true << false << false
        << QStringList{askWebsite} << QStringList{page};
    // An empty manifest is never served, so the fetch fails and the error message shows.
    QTest::newRow("manifest fails") << "9.0.0.4" << QByteArray() << page << true << false << false
                                    << QStringList{checkFailed} << none;
}

void TestUpdateWindows::offers() {
    QFETCH(QString, running);
    QFETCH(QByteArray, manifest);
    QFETCH(QString, componentPage);
    QFETCH(bool, answerYes);
    QFETCH(bool, windowShown);
    QFETCH(bool, downloadEnabled);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, opened);
    DownloadFixture fixture;
    fixture.operatorPort.yesNoAnswers = {answerYes};
    WindowUpdateNotifier notifier(fixture.context());
    AppUpdateSettings settings;
    settings.updatePageUrl = componentPage;
    settings.version = running;
    AppUpdate update(fixture.operatorPort, notifier, settings);
    TestHttpServer server;
    startServer(server, update);
    const QByteArray base = server.url({}).toLatin1();
    // replace changes manifest in place, turning each '@' into the base URL.
    if (!manifest.isEmpty())
        server.serve("/Updates.txt", TestReply::withBody(manifest.replace('@', base)));
    server.serve("/notes.txt", TestReply::withBody("Nieuw in deze versie:\r\n- snellere boekingen\r\n"));

    QString caption;
    QString notes;
    bool enabled = false;
    // Reads the offer as it appears and closes it with OK. If no window shows, the captures keep
    // their empty defaults, which the checks below expect.
    WhenModalShown operatorReads([&](QWidget *window) {
        caption = window->windowTitle();
        notes = child<QPlainTextEdit>(window, "ReadmeMemo")->toPlainText();
        enabled = child<QPushButton>(window, "DownloadButton")->isEnabled();
        click(window, "OKButton");
    });
    QCOMPARE(update.checkForUpdate(false), windowShown);

    QCOMPARE(caption, windowShown ? QStringLiteral("Nieuwe versie is beschikbaar") : QString());
    // The CRLF line ends of the notes come out of the memo as LF.
    QCOMPARE(notes,
             windowShown ? QStringLiteral("Nieuw in deze versie:\n- snellere boekingen\n") : QString());
    QCOMPARE(enabled, downloadEnabled);
    QCOMPARE(fixture.operatorPort.shown, shown);
    QCOMPARE(browser_.opened, opened);
    QCOMPARE(fixture.handedOver, QStringList());
    // Every window the check opened has closed.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestUpdateWindows::windowsAsDesigned() {
    DownloadFixture fixture;
    // The download address is never fetched in this test.
    UpdateNotifyBox notify(offerOf(QStringLiteral("http://127.0.0.1:1/setup.exe")), fixture.context());
    QCOMPARE(notify.windowTitle(), QStringLiteral("Nieuwe versie is beschikbaar"));
    QCOMPARE(notify.size(), QSize(690, 313));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(notify.minimumSize(), notify.maximumSize());
    QCOMPARE(child<QPushButton>(&notify, "DownloadButton")->text(), QStringLiteral("Download en installeer"));
    QCOMPARE(child<QPushButton>(&notify, "OpenWebPageButton")->text(), QStringLiteral("Open webpagina"));
    QCOMPARE(child<QPushButton>(&notify, "OKButton")->text(), QStringLiteral("OK"));
    QVERIFY(child<QPushButton>(&notify, "OKButton")->isDefault());
    auto *memo = child<QPlainTextEdit>(&notify, "ReadmeMemo");
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QStringList tabOrder;
    // Walks the focus chain from the memo and keeps only widgets that take Tab focus until four
    // names are gathered; other widgets in the chain are skipped.
    for (QWidget *w = memo; tabOrder.size() < 4; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            tabOrder.append(w->objectName());
    }
    QCOMPARE(tabOrder, (QStringList{QStringLiteral("ReadmeMemo"), QStringLiteral("DownloadButton"),
                                    QStringLiteral("OpenWebPageButton"), QStringLiteral("OKButton")}));

    UpdateDownloadBox download;
    QCOMPARE(download.windowTitle(), QStringLiteral("Download nieuwe versie"));
    QCOMPARE(download.size(), QSize(690, 313));
    QCOMPARE(download.minimumSize(), download.maximumSize());
    QCOMPARE(child<QPushButton>(&download, "CancelButton")->text(), QStringLiteral("AFBREKEN"));
    QVERIFY(child<QPushButton>(&download, "CancelButton")->isDefault());
    // The download window's labels before any transfer.
    QCOMPARE(child<QLabel>(&download, "StatusLabel")->text(), QStringLiteral("Downloading file"));
    QCOMPARE(child<QLabel>(&download, "ElapsedTimeLabel")->text(), QStringLiteral("00:00:00"));
}

void TestUpdateWindows::webPageButtonKeepsTheWindowOpen() {
    DownloadFixture fixture;
    UpdateOffer offer = offerOf(QStringLiteral("http://127.0.0.1:1/setup.exe"));
    offer.manifest.updatePageUrl = page;
    UpdateNotifyBox box(offer, fixture.context());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    click(&box, "OpenWebPageButton");

    QCOMPARE(browser_.opened, QStringList{page});
    QVERIFY(box.isVisible());
}

void TestUpdateWindows::downloadFromTheWindow() {
    const QByteArray body = pattern(20000);
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/files/setup.exe", TestReply::slow(body, 5, 100));
    server.serve("/files/setup.exe.minisig", TestReply::withBody(releaseSignatureOf(body)));
    DownloadFixture fixture;
    UpdateNotifyBox box(offerOf(server.url(QStringLiteral("/files/setup.exe"))), fixture.context());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    // While the bytes flow the offer cannot start a second download, nor be closed.
    QStringList enabledDuringTransfer;
    bool visibleAfterEscape = false;
    // When the download window shows, records which offer buttons are still enabled, then tries a
    // second download and Escape. With all three disabled, neither has any effect.
    WhenShown duringTransfer("UpdateDownloadBox", [&](QWidget *) {
        for (const char *name : {"DownloadButton", "OpenWebPageButton", "OKButton"}) {
            if (child<QPushButton>(&box, name)->isEnabled())
                enabledDuringTransfer.append(QLatin1StringView(name));
        }
        click(&box, "DownloadButton");
        QTest::keyClick(&box, Qt::Key_Escape);
        visibleAfterEscape = box.isVisible();
    });
    // What the download window shows when the build has arrived and the updater is about to start.
    QStringList atHandOver;
    // Captured at the moment of hand-over, before the windows close.
    fixture.onHandOver = [&] {
        const auto *window = box.findChild<UpdateDownloadBox *>();
        const auto *bar = child<QProgressBar>(window, "ProgressBar1");
        atHandOver = QStringList{child<QLabel>(window, "FileLabel")->text(),
                                 child<QLabel>(window, "StatusLabel")->text(),
                                 child<QLabel>(window, "TransferLabel")->text(),
                                 QStringLiteral("%1/%2").arg(bar->value()).arg(bar->maximum())};
    };

    // Every check below runs after this click returns, so the download, the hand-over and the
    // closing of both windows all run within it.
    click(&box, "DownloadButton");

    QCOMPARE(enabledDuringTransfer, QStringList());
    QVERIFY(visibleAfterEscape);
    // FileLabel shows only the file name; the bar shows 20000 of 20000 bytes.
    QCOMPARE(atHandOver, (QStringList{QStringLiteral("setup.exe"), QStringLiteral("Download bestand"),
                                      downloadprogress::transferText(20000, 20000, FileSizeUnit::Auto),
                                      QStringLiteral("20000/20000")}));
    QCOMPARE(server.requests().size(), 3); // the size, the file, its signature: no second download
    QCOMPARE(fixture.operatorPort.shown,
             QStringList{QStringLiteral("info: Vorta Dravel® LiveUpdate gaat nu starten")});
    QCOMPARE(fixture.handedOver, QStringList{fixture.downloadPath(QStringLiteral("setup.exe"))});
    QCOMPARE(fixture.folder.read(QStringLiteral("TempDownloads/setup.exe")), body);
    QVERIFY(!box.isVisible());
    // The offer window ends as rejected, although the download succeeded.
    QCOMPARE(box.result(), int(QDialog::Rejected));
    // The download window was destroyed, not just hidden.
    QCOMPARE(box.findChild<UpdateDownloadBox *>(), nullptr);
}

void TestUpdateWindows::cancelInTheDownloadWindow() {
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/setup.exe", TestReply::slow(pattern(50000), 20, 100));
    DownloadFixture fixture;
    // Replies in order: No to the question that Escape raises, Yes to the one the cancel button
    // raises.
    fixture.operatorPort.yesNoAnswers = {false, true};
    WindowUpdateNotifier notifier(fixture.context());
    // The offer opens modally; the operator answers it by starting the download.
    WhenModalShown operatorDownloads([](QWidget *window) { click(window, "DownloadButton"); });

    // The download window takes input while the offer is modal. Escape asks, is answered No and leaves
    // the window up; the cancel button asks and is answered Yes.
    bool visibleAfterEscape = false;
    bool cancelEnabledAfterCancel = true;
    WhenShown operatorCancels("UpdateDownloadBox", [&](QWidget *window) {
        QTest::keyClick(window, Qt::Key_Escape);
        visibleAfterEscape = window->isVisible();
        click(window, "CancelButton");
        // After the Yes, the cancel button is disabled so it cannot be pressed a second time.
        cancelEnabledAfterCancel = child<QPushButton>(window, "CancelButton")->isEnabled();
    });

    // Returns only when the offer and the download window have both closed, so the checks below
    // see the final state.
    notifier.showOffer(offerOf(server.url(QStringLiteral("/setup.exe"))));

    QVERIFY(visibleAfterEscape);
    QVERIFY(!cancelEnabledAfterCancel);
    QCOMPARE(
        fixture.operatorPort.shown,
        (QStringList{askCancel, askCancel, QStringLiteral("error: De software update werd afgebroken.")}));
    QCOMPARE(fixture.handedOver, QStringList());
    // The cancelled download leaves no file behind.
    QCOMPARE(fixture.downloads(), QStringList());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestUpdateWindows::updateCommandLogsWhatEndedIt() {
    DownloadFixture fixture(false); // no "TempDownloads"
    const QString executable = fixture.folder.write(QStringLiteral("DravelRVX"), "program");
    const QString updater = fixture.folder.write(QStringLiteral("DravelUpdater"), "updater");
    // The updater file is made executable.
    QVERIFY(QFile::setPermissions(updater, QFile::permissions(updater) | QFileDevice::ExeOwner));
    WindowUpdateNotifier notifier(fixture.context());
    AppUpdateSettings settings;
    settings.version = QStringLiteral("9.0.0.4");
    AppUpdate update(fixture.operatorPort, notifier, settings);
    TestHttpServer server;
    startServer(server, update);
    server.serve("/Updates.txt",
                 TestReply::withBody("[test_updatewindows]\nVersion=9.0.0.5\nDownloadFileURL=" +
                                     server.url(QStringLiteral("/setup.exe")).toLatin1() + "\n"));
    Settings operatorSettings;
    const ProgramFolders folders(fixture.folder.path());
    ActivityLog log(operatorSettings, fixture.clock, folders);
    log.append(QStringLiteral(" - order: 1"));
    WhenModalShown operatorDownloads([](QWidget *window) { click(window, "DownloadButton"); });

    // The download starts from the offer window but cannot create its file, because the download
    // folder was never made.
    runUpdateCommand(update, log, executable);

    // The order line and one error line: the failure is logged instead of ending the program.
    QCOMPARE(log.lines().size(), 2);
    QVERIFY2(log.lines().constLast().contains(u" - ERR: Kan het downloadbestand \"setup.exe\" niet aanmaken"),
             qPrintable(log.lines().constLast()));
    QCOMPARE(server.requests().size(), 1); // the manifest; nothing of the download
    QCOMPARE(fixture.handedOver, QStringList());
    // The executable was copied into Backups, and the copy holds its contents.
    QCOMPARE(fixture.folder.read(QStringLiteral("Backups/DravelRVX")), QByteArray("program"));
    // No window remains open after the failure.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

QTEST_MAIN(TestUpdateWindows)
#include "test_updatewindows.moc"
