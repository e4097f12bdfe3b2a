/*
 * Qt Test cases for the Hoofdscherm window and the running bridge behind it. Most tests take a
 * ready, started BridgeFixture, find widgets by object name, and check that fields and Settings
 * follow each other in both directions. Commands are checked through the strings in f.calls, and
 * operator dialogs through FakeOperator.shown and its queued folderAnswers. Tests that need a
 * throwing ShellCommands hook, a settings file written beforehand or a plugged-in booking build
 * RunningBridge and WindowFront by hand. They do so in a fixed order: bridge, then front, then any
 * plug-in, then start().
 */
#include "bridgefixture.h"
#include "core/platform/rvxerror.h"
#include "gui/pages/parameterspage.h"
#include "gui/programversion.h"
#include "gui/settingbinding.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

// Each private slot is one test case that QTEST_MAIN runs. A slot ending in _data supplies rows to
// the test slot of the same name.
class TestHoofdscherm : public QObject {
    Q_OBJECT

private slots:
    void startCreatesWorkingFoldersAndSetsCaption();
    void failingCreationStepSkipsTheRest();
    void unusableSettingsFileIsLogged();
    void windowHasFixedFrame();
    void pagesInOrder();
    void fieldsShowDefaults_data();
    void fieldsShowDefaults();
    void captionsAndHints_data();
    void captionsAndHints();
    void passwordIsMasked();
    void vehicleFieldsAreNarrow();
    void typedFolderIsUsedByNextScan();
    void typedNonAsciiTextReachesSetting();
    void pastedNulIsRefused();
    void pluggedInBookingReceivesRecords();
    void settingChangedElsewhereShowsInField();
    void folderPicker_data();
    void folderPicker();
    void commandsOfOtherParts_data();
    void commandsOfOtherParts();
    void failingCommandReplacesLog();
    void sluitenClosesDatabaseBeforeWindow();
    void trayMenuInOrder();
    void logPageCountsLinesBeforeItIsShown();
    void hideAndBringBack_data();
    void hideAndBringBack();
    void typedSettingIsWrittenOncePaused();
    void filesOfASilentBridgeAreShownInABox();
};

// BridgeFixture has already started the bridge. This test checks the effects of start-up on the
// disk, the window, the tray, the updater command and the poller timer.
void TestHoofdscherm::startCreatesWorkingFoldersAndSetsCaption() {
    BridgeFixture f;
    // QVERIFY2 takes the folder name as its message, so a failure names the folder that is
    // missing.
    for (const char *folder :
         {"RVX", "RVX/LOGS", "RVX/BACKUPS", "RVX/BACKUPS/IN", "RVX/BACKUPS/UIT", "Backups", "TempDownloads"})
        QVERIFY2(QFileInfo(f.folder.path(QLatin1StringView(folder))).isDir(), folder);

    QCOMPARE(f.window().windowTitle(), QStringLiteral("Vorta Dravel RVX koppeling - v" RVX_VERSION));
    QCOMPARE(f.window().tray().toolTip(), f.window().windowTitle());
    // f.calls holds each ShellCommands call as its name followed by its argument, here the version
    // built into the program.
    QVERIFY(f.calls.contains(QStringLiteral("setUpdaterVersion " RVX_VERSION)));
    QCOMPARE(f.window().pages().currentIndex(), 0);
    QVERIFY(f.window().isVisible());
    QVERIFY(f.core().poller.RVXController().isActive());
    // Nothing of the settings file reaches the disk before the program ends.
    QVERIFY(!f.folder.exists(QStringLiteral("DravelRVX.xml")));
}

// The test is assembled by hand so that setUpdaterVersion can throw. The RvxError becomes one ERR
// line in the log instead of stopping start-up, and FakeOperator is shown nothing.
void TestHoofdscherm::failingCreationStepSkipsTheRest() {
    TestFolder folder;
    FakeClock clock;
    FakeOperator operatorPort;
    ShellCommands commands;
    commands.setUpdaterVersion = [](const QString &) {
        throw RvxError(QStringLiteral("Updater niet gereed"));
    };
    RunningBridge bridge(folder.path(), clock, operatorPort);
    WindowFront front(bridge, operatorPort, commands);
    bridge.start();

    // The steps before the failure ran, the tray tooltip after it did not; the program still started.
    QCOMPARE(front.window()->windowTitle(), QStringLiteral("Vorta Dravel RVX koppeling - v" RVX_VERSION));
    QCOMPARE(front.window()->tray().toolTip(), QStringLiteral("Vorta Dravel"));
    QCOMPARE(bridge.core().log.lines(),
             QStringList{QStringLiteral("09-12 14:05:31 - ERR: Updater niet gereed")});
    QVERIFY(front.window()->isVisible());
    QVERIFY(operatorPort.shown.isEmpty());
}

// The settings file is cut off in the middle of an element, so it cannot be read. Start-up logs
// exactly one ERR line, and RVX_BDR keeps its default "1" instead of the 7 in the broken text.
void TestHoofdscherm::unusableSettingsFileIsLogged() {
    TestFolder folder;
    folder.write(QStringLiteral("DravelRVX.xml"), "<Configuration><Hoofdscherm><RVX_BDR_Text>7</RVX_BDR");
    FakeClock clock;
    FakeOperator operatorPort;
    RunningBridge bridge(folder.path(), clock, operatorPort);
    WindowFront front(bridge, operatorPort);
    bridge.start();

    QCOMPARE(bridge.core().log.lines().size(), 1);
    QVERIFY(bridge.core().log.lines().constFirst().startsWith(u"09-12 14:05:31 - ERR: "));
    QCOMPARE(front.window()->findChild<QLineEdit *>(QStringLiteral("RVX_BDR"))->text(), QStringLiteral("1"));
}

// The window has a fixed size: its minimum equals its maximum, so it cannot be resized. It has no
// minimize or maximize button, and the two bottom buttons keep their sizes and their left-to-right
// order.
void TestHoofdscherm::windowHasFixedFrame() {
    BridgeFixture f;
    Hoofdscherm &w = f.window();
    QCOMPARE(w.size(), QSize(762, 524));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(w.font().family(), QStringLiteral("Arial"));
    QCOMPARE(w.font().pixelSize(), 13);
    // QRect::center rounds each axis down, so the window centre and the screen centre can each
    // fall one pixel off. The test therefore allows a Manhattan distance of up to 2.
    const QPoint offCentre = w.geometry().center() - w.screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, "the window starts centred on the screen");
    QVERIFY(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // Button4 is the hide button and Button5 the close button, as the captions table shows.
    auto *hide = f.find<QPushButton>(QStringLiteral("Button4"));
    auto *close = f.find<QPushButton>(QStringLiteral("Button5"));
    QCOMPARE(hide->size(), QSize(304, 43));
    QCOMPARE(close->size(), QSize(224, 43));
    QVERIFY(hide->geometry().left() < close->geometry().left());
    QCOMPARE(f.find<QWidget>(QStringLiteral("bottomBar"))->height(), 57);
}

// Tab indices are used directly elsewhere: 1 is the log page, 2 is Parameters and 4 is Wagens.
void TestHoofdscherm::pagesInOrder() {
    BridgeFixture f;
    QStringList tabs;
    for (int i = 0; i < f.window().pages().count(); ++i)
        tabs.append(f.window().pages().tabText(i));
    QCOMPARE(tabs, (QStringList{QStringLiteral("Instellingen"), QStringLiteral("Logboek"),
                                QStringLiteral("Parameters"), QStringLiteral("Vervoerder"),
                                QStringLiteral("Wagens"), QStringLiteral("Updates")}));
    // The log page's widget must carry the object name RVXLog; finding it by name depends on this.
    QCOMPARE(f.window().pages().widget(1)->objectName(), QStringLiteral("RVXLog"));

    auto *inner = f.find<QTabWidget>(QStringLiteral("innerTabs"));
    QCOMPARE(inner->count(), 1);
    QCOMPARE(inner->tabText(0), QStringLiteral("Basis gegevens"));
}

// A check box state is written as "on" or "off", so one string column serves both check boxes and
// line edits.
void TestHoofdscherm::fieldsShowDefaults_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text"); // for a check box: "on" or "off"

    // Both folder fields start at the file system root, for example "/" on Unix.
    const QString root = QDir::rootPath();
    // An empty QString marks a field whose default text is empty.
    const std::pair<const char *, QString> defaults[] = {
        {"xLoginServer", QString()},
        {"xLoginDatabase", QString()},
        {"xLoginSQL", QString()},
        {"xPaswoordSQL", QString()},
        {"RVX_Controle", u"off"_qs},
        {"RVX_BDR", u"1"_qs},
        {"RVX_DEB", u"1"_qs},
        {"RVX_Tarief", u"1"_qs},
        {"SoortVervoer", u"P"_qs},
        {"DecimaalTeken", u"."_qs},
        {"RVX_FILTER", u"P"_qs},
        {"RVXGebruiker", u"0"_qs},
        {"xRVXInkomend", root},
        {"xRVXUitgaand", root},
        {"RVX_RittenOpRekening", u"off"_qs},
        {"RVXBackup", u"on"_qs},
        {"RVXLogboek", u"on"_qs},
        {"Kentekens", u"off"_qs},
        {"StandaardCombinatie", u"on"_qs},
        {"RVX_Vervoerder", QString()},
        {"RVX_Vervoerder2", QString()},
        {"RVX_Taxi", u"T"_qs},
        {"RVX_Bus", u"B"_qs},
        {"RVX_Rolstoelbus", u"R"_qs},
    };
    // Each row is named after its field, so a failing row reports which widget is wrong.
    for (const auto &[field, text] : defaults)
        QTest::newRow(field) << QString::fromLatin1(field) << text;
}

// f.find returns null when no child of that type and name exists. The test tries a check box
// first, then a line edit, and fails if neither exists.
void TestHoofdscherm::fieldsShowDefaults() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    BridgeFixture f;
    if (auto *box = f.find<QCheckBox>(field))
        QCOMPARE(box->isChecked() ? QStringLiteral("on") : QStringLiteral("off"), text);
    else if (auto *edit = f.find<QLineEdit>(field))
        QCOMPARE(edit->text(), text);
    else
        QFAIL("no field of that name");
}

void TestHoofdscherm::captionsAndHints_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");

    // Each row holds the object name, the caption and the tooltip. An empty caption means the
    // caption is not checked. An empty hint means the tooltip must be empty.
    const char *const rows[][3] = {
        {"labelServer", "SQL server", ""},
        {"xLoginServer", "", "Locatie SQL database"},
        {"labelDatabase", "Database", ""},
        {"xLoginDatabase", "", "Databasenaam Vorta Dravel database"},
        {"labelLogin", "Inlognaam", ""},
        {"xLoginSQL", "", "Inlognaam SQL database"},
        {"labelPassword", "Paswoord", ""},
        {"xPaswoordSQL", "", "Paswoord SQL database"},
        {"Button3", "TEST", "Test database verbinding"},
        {"RVX_Controle", "Controle automatisch inschakelen", ""},
        {"headingBasis", "BASIS GEGEVENS RVX VERVOER", ""},
        {"label_RVX_BDR", "Bedrijf", ""},
        {"RVX_BDR", "", "Referentiesleutel"},
        {"label_RVX_DEB", "Debiteur", ""},
        {"RVX_DEB", "", "Referentiesleutel"},
        {"label_RVX_Tarief", "Tariefcode", ""},
        {"RVX_Tarief", "", "Referentiesleutel"},
        {"label_SoortVervoer", "Soort vervoer", ""},
        {"SoortVervoer", "", "Soort vervoer"},
        {"label_DecimaalTeken", "Decimaal teken", ""},
        {"label_RVX_FILTER", "Filter", ""},
        {"label_RVXGebruiker", "Gebruiker", ""},
        {"RVXGebruiker", "", "Referentiesleutel van de gebruiker"},
        {"headingLocatie", "LOCATIE GEGEVENS RVX BESTANDEN", ""},
        {"label_xRVXInkomend", "Inkomende bestanden", ""},
        {"xRVXInkomend", "", "Locatie XML bestanden"},
        {"SpeedButton3", "...", "Selecteer directory"},
        {"label_xRVXUitgaand", "Uitgaande bestanden", ""},
        {"xRVXUitgaand", "", "Locatie XML bestanden"},
        {"SpeedButton1", "...", "Selecteer directory"},
        {"RVX_RittenOpRekening", "Ritten op rekening geen bedragen opnemen in ritopdracht", ""},
        {"RVXBackup", "Backup maken van de bestanden", ""},
        {"RVXLogboek", "Logboekbestanden bewaren", ""},
        {"Kentekens", "Kentekens gebruiken in plaats van wagennummer", ""},
        {"StandaardCombinatie", "Standaard de ritten combineren", "Standaard de ritten combineren"},
        {"labelVervoerder", "Vervoerder 1", ""},
        {"labelVervoerder2", "Vervoerder 2", ""},
        {"labelTaxi", "Taxi", ""},
        {"labelBus", "Bus", ""},
        {"labelRolstoelbus", "Rolstoelbus", ""},
        {"SpeedButton4", "UPDATE CONTROLE", "Handmatig zoeken naar updates"},
        {"labelProtocol", "Protocol versie", ""},
        {"protocolVersion", "1.24", ""},
        {"Button4", "VERBERGEN NAAR TAAKBALK", ""},
        {"Button5", "SLUITEN", ""},
    };
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromUtf8(row[1])
                              << QString::fromUtf8(row[2]);
}

// The caption is read through the generic "text" property. Labels, check boxes and push and tool
// buttons all answer it, so one path checks every kind of widget.
void TestHoofdscherm::captionsAndHints() {
    QFETCH(QString, widget);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    BridgeFixture f;
    QWidget *w = f.find<QWidget>(widget);
    QVERIFY(w);
    // Line edits have an empty caption column, so their default text, already covered by
    // fieldsShowDefaults, is not compared here.
    if (!caption.isEmpty())
        QCOMPARE(w->property("text").toString(), caption);
    QCOMPARE(w->toolTip(), hint);
    // Headings and the four login labels must be bold; for the other rows the font is not checked.
    const bool heading = widget.startsWith(u"heading") || widget == u"labelServer" ||
                         widget == u"labelDatabase" || widget == u"labelLogin" || widget == u"labelPassword";
    if (heading)
        QVERIFY(w->font().bold());
}

// Each typed key reaches the setting at once. Password echo then shows one mask character per
// character: "geheim" has 6 characters, so the display is "******".
void TestHoofdscherm::passwordIsMasked() {
    BridgeFixture f;
    auto *password = f.find<QLineEdit>(QStringLiteral("xPaswoordSQL"));
    QTest::keyClicks(password, QStringLiteral("geheim"));
    QCOMPARE(f.core().settings.text(Setting::xPaswoordSQL), QStringLiteral("geheim"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->displayText(), QStringLiteral("******"));
}

// Each of the three vehicle letter fields is at most 40 pixels wide, and Taxi is placed above
// Rolstoelbus.
void TestHoofdscherm::vehicleFieldsAreNarrow() {
    BridgeFixture f;
    f.window().pages().setCurrentIndex(4);
    for (const char *field : {"RVX_Taxi", "RVX_Bus", "RVX_Rolstoelbus"}) {
        auto *edit = f.find<QLineEdit>(QLatin1StringView(field));
        QVERIFY2(edit->maximumWidth() <= 40, field);
    }
    auto *taxi = f.find<QLineEdit>(QStringLiteral("RVX_Taxi"));
    auto *rolstoelbus = f.find<QLineEdit>(QStringLiteral("RVX_Rolstoelbus"));
    QVERIFY(taxi->geometry().top() < rolstoelbus->geometry().top());
}

// The test types a new inbox path and then runs one poller tick directly after moving the fake
// clock on. The file must leave the typed folder and land in RVX/BACKUPS/IN, so the scan reads the
// setting at the moment of the tick.
void TestHoofdscherm::typedFolderIsUsedByNextScan() {
    BridgeFixture f;
    f.useInboxAndOutbox();
    const QString otherInbox = f.folder.mkdir(QStringLiteral("other"));
    f.folder.write(QStringLiteral("other/a.xml"), orderFile(QStringLiteral("1")));

    auto *inbox = f.find<QLineEdit>(QStringLiteral("xRVXInkomend"));
    // The field is cleared first; otherwise the typed path would be appended to the root path
    // already in it.
    inbox->clear();
    QTest::keyClicks(inbox, otherInbox);
    QCOMPARE(f.core().settings.text(Setting::xRVXInkomend), otherInbox);

    f.clock.advanceMs(5000);
    f.core().poller.RVXControllerTimer();
    QVERIFY(!f.folder.exists(QStringLiteral("other/a.xml")));
    QVERIFY(f.folder.exists(QStringLiteral("RVX/BACKUPS/IN/a.xml")));
}

namespace {

// Test double that serves as both the booking port and the answer form. It records the calls the
// bridge makes in calls, which is mutable because bytes() and names() are const.
class RecordingBooking final : public BookingPort, public AnswerForm {
public:
    // record is taken by value, so replace() changes only this copy. Turning CR LF into "|" lets
    // the first lines be matched as one prefix.
    Booked VerwerkRit(QString record, const KeyForRide &) override {
        calls.append(QLatin1StringView("VerwerkRit ") +
                     record.replace(QLatin1StringView("\r\n"), QLatin1StringView("|")));
        // Every ride is answered as booked with the key "42".
        return {true, QStringLiteral("42")};
    }
    QStringList newTemporaryKeys(int) override { return {}; }
    StoredRide finishStored(QStringView, const QString &) override { return {}; }
    // Records the acknowledgement request with the order id and the code, and returns empty bytes.
    QByteArray bytes(const QString &orderId, const QString &code) const override {
        calls.append(QLatin1StringView("AckNackXML ") + orderId + u' ' + code);
        return {};
    }
    // The answer file name is the order id followed by ".xml".
    QStringList names(const QString &orderId, const QString &) const override {
        return {orderId + QLatin1StringView(".xml")};
    }
    mutable QStringList calls;
};

} // namespace

// The booking is plugged in before start(), and the settings are set directly instead of typed.
// One order file and one tick must give exactly two calls: VerwerkRit with the record, then the
// acknowledgement.
void TestHoofdscherm::pluggedInBookingReceivesRecords() {
    TestFolder folder;
    FakeClock clock;
    FakeOperator operatorPort;
    RecordingBooking booking;
    RunningBridge bridge(folder.path(), clock, operatorPort);
    WindowFront front(bridge, operatorPort);
    bridge.plugInBooking(booking, booking);
    bridge.start();
    Settings &settings = bridge.core().settings;
    settings.setText(Setting::xRVXInkomend, folder.mkdir(QStringLiteral("inbox")));
    settings.setText(Setting::xRVXUitgaand, folder.mkdir(QStringLiteral("outbox")));
    settings.setFlag(Setting::RVX_Controle, true);
    folder.write(QStringLiteral("inbox/a.xml"), orderFile(QStringLiteral("42")));
    clock.advanceMs(5000);

    bridge.core().poller.RVXControllerTimer();

    QCOMPARE(booking.calls.size(), 2);
    // The record opens with the order_exchange element on one line and the receiver on the next;
    // the "|" stands where CR LF was.
    QVERIFY(booking.calls.at(0).startsWith(u"VerwerkRit <order_exchange>|<receiver>DRAVEL01</receiver>"));
    QCOMPARE(booking.calls.at(1), QStringLiteral("AckNackXML 42 1"));
}

// QLineEdit inserts the text carried by a key event even when its key code is 0. sendEvent
// delivers the event before returning, so the setting can be checked at once.
void TestHoofdscherm::typedNonAsciiTextReachesSetting() {
    BridgeFixture f;
    auto *carrier = f.find<QLineEdit>(QStringLiteral("RVX_Vervoerder"));
    carrier->setFocus();
    // keyClicks() cannot type outside ASCII; a key event carrying the text can.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("€é"));
    QApplication::sendEvent(carrier, &press);
    QCOMPARE(f.core().settings.text(Setting::RVX_Vervoerder), QStringLiteral("€é"));
}

// The settings file cannot hold a NUL: the setting would be cut there at the next start.
void TestHoofdscherm::pastedNulIsRefused() {
    BridgeFixture f;
    f.window().show();
    auto *password = f.find<QLineEdit>(QStringLiteral("xPaswoordSQL"));
    password->insert(QStringLiteral("ab"));
    password->insert(QStringLiteral("c") + QChar(u'\0') + QStringLiteral("d")); // what a paste does
    QCOMPARE(password->text(), QStringLiteral("ab"));
    QCOMPARE(f.core().settings.text(Setting::xPaswoordSQL), QStringLiteral("ab"));
    QCOMPARE(QToolTip::text(), nulRefused);
}

// Setting values from code must appear in the fields, and a click in a field must change the
// setting.
void TestHoofdscherm::settingChangedElsewhereShowsInField() {
    BridgeFixture f;
    f.core().settings.setText(Setting::RVX_Bus, QStringLiteral("M"));
    f.core().settings.setFlag(Setting::Kentekens, true);
    QCOMPARE(f.find<QLineEdit>(QStringLiteral("RVX_Bus"))->text(), QStringLiteral("M"));
    QVERIFY(f.find<QCheckBox>(QStringLiteral("Kentekens"))->isChecked());

    f.window().pages().setCurrentIndex(2);
    auto *backup = f.find<QCheckBox>(QStringLiteral("RVXBackup"));
    // The click lands 6 pixels from the left edge, at half the height, on the check box indicator.
    // RVXBackup starts checked, so the click must turn it off.
    QTest::mouseClick(backup, Qt::LeftButton, {}, QPoint(6, backup->height() / 2));
    QVERIFY(!f.core().settings.flag(Setting::RVXBackup));
}

// The setting is stored as an int, which QTest columns accept, and cast back to Setting in the
// test. An empty answer queues nothing, so FakeOperator returns no folder and the dialog counts as
// cancelled.
void TestHoofdscherm::folderPicker_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");

    const QString unchanged = QStringLiteral("/vorige/map");
    QTest::newRow("inbox picked") << u"SpeedButton3"_qs << int(Setting::xRVXInkomend) << u"/srv/rvx/in"_qs
                                  << u"/srv/rvx/in"_qs;
    QTest::newRow("outbox picked") << u"SpeedButton1"_qs << int(Setting::xRVXUitgaand) << u"/srv/rvx/uit"_qs
                                   << u"/srv/rvx/uit"_qs;
    // An answer of "/" must stay "/" and not lose its only separator.
    QTest::newRow("root keeps its separator")
        << u"SpeedButton3"_qs << int(Setting::xRVXInkomend) << u"/"_qs << u"/"_qs;
    QTest::newRow("inbox cancelled") << u"SpeedButton3"_qs << int(Setting::xRVXInkomend) << QString()
                                     << unchanged;
    QTest::newRow("outbox cancelled")
        << u"SpeedButton1"_qs << int(Setting::xRVXUitgaand) << QString() << unchanged;
}

// Before each row the setting holds "/vorige/map"; a cancelled dialog must leave it unchanged.
void TestHoofdscherm::folderPicker() {
    QFETCH(QString, button);
    QFETCH(int, setting);
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    BridgeFixture f;
    f.core().settings.setText(Setting(setting), QStringLiteral("/vorige/map"));
    if (!answer.isEmpty())
        f.operatorPort.folderAnswers.append(answer);

    f.window().pages().setCurrentIndex(2);
    QTest::mouseClick(f.find<QToolButton>(button), Qt::LeftButton);

    // One dialog title for both buttons, and the field's folder is not where the dialog starts.
    QCOMPARE(f.operatorPort.shown, QStringList{QStringLiteral("folder: XML bestanden @ ")});
    QCOMPARE(f.core().settings.text(Setting(setting)), expected);
    // settingName gives the object name of the field bound to the setting. The field must show the
    // same value as the setting.
    QCOMPARE(f.find<QLineEdit>(settingName(Setting(setting)))->text(), expected);
}

void TestHoofdscherm::commandsOfOtherParts_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("call");

    QTest::newRow("TEST") << u"Button3"_qs << u"testDatabase"_qs;
    QTest::newRow("UPDATE CONTROLE") << u"SpeedButton4"_qs << u"checkForUpdate"_qs;
    QTest::newRow("tray Update") << u"Update1"_qs << u"checkForUpdate"_qs;
}

// f.calls is cleared so that calls made during start-up do not count. tray().action returns null
// for names that are not tray actions, and the control is then clicked as a button. Each command
// must be forwarded exactly once, and the window stays visible.
void TestHoofdscherm::commandsOfOtherParts() {
    QFETCH(QString, control);
    QFETCH(QString, call);
    BridgeFixture f;
    f.calls.clear();
    if (QAction *action = f.window().tray().action(control))
        action->trigger();
    else
        QTest::mouseClick(f.find<QAbstractButton>(control), Qt::LeftButton);
    QCOMPARE(f.calls, QStringList{call});
    QVERIFY(f.window().isVisible());
}

// When testDatabase throws, the error is appended to the log as an ERR line, and the operator is
// shown no box.
void TestHoofdscherm::failingCommandReplacesLog() {
    TestFolder folder;
    FakeClock clock;
    FakeOperator operatorPort;
    ShellCommands commands;
    commands.testDatabase = [] {
        throw RvxError(QStringLiteral("Login failed for user 'rvx'"));
    };
    RunningBridge bridge(folder.path(), clock, operatorPort);
    WindowFront front(bridge, operatorPort, commands);
    bridge.start();
    // log.append puts the clock's stamp before the text: " - order: 1" becomes "09-12 14:05:31 -
    // order: 1".
    bridge.core().log.append(QStringLiteral(" - order: 1"));

    QTest::mouseClick(front.window()->findChild<QPushButton *>(QStringLiteral("Button3")), Qt::LeftButton);

    QCOMPARE(bridge.core().log.lines(),
             (QStringList{QStringLiteral("09-12 14:05:31 - order: 1"),
                          QStringLiteral("09-12 14:05:31 - ERR: Login failed for user 'rvx'")}));
    QVERIFY(operatorPort.shown.isEmpty());
}

// SLUITEN must close the database before it quits, and must hide the window.
void TestHoofdscherm::sluitenClosesDatabaseBeforeWindow() {
    BridgeFixture f;
    f.calls.clear();
    QTest::mouseClick(f.find<QPushButton>(QStringLiteral("Button5")), Qt::LeftButton);
    // closeAccepted is removed, so its place in the order is not checked.
    f.calls.removeAll(u"closeAccepted"_qs);
    QCOMPARE(f.calls, (QStringList{u"closeDatabase"_qs, u"quit"_qs}));
    QVERIFY(!f.window().isVisible());
}

// Separators are listed as "-", so the expected list shows both the text and the place of each
// entry.
void TestHoofdscherm::trayMenuInOrder() {
    BridgeFixture f;
    QStringList entries;
    const QList<QAction *> actions = f.window().tray().menu().actions();
    for (QAction *action : actions)
        entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(entries, (QStringList{u"Update"_qs, u"Details"_qs, u"-"_qs, u"Sluiten"_qs}));
}

// The rotation asks for the line count at every tick, also when the operator never opened the log page.
void TestHoofdscherm::logPageCountsLinesBeforeItIsShown() {
    BridgeFixture f;
    for (int length : {10, 150, 400, 1000})
        f.core().log.append(QStringLiteral(" - ") + QString(length, u'x'));
    const int neverShown = f.core().log.lineCount();
    f.window().pages().setCurrentIndex(1);
    QCOMPARE(f.core().log.lineCount(), neverShown);
}

void TestHoofdscherm::hideAndBringBack_data() {
    QTest::addColumn<bool>("byDoubleClick");
    QTest::newRow("tray Details") << false;
    QTest::newRow("double-click on the icon") << true;
}

// The offscreen test platform has no notification area. Hiding therefore leaves the window
// minimized and not hidden, and both ways back are driven directly on the tray object.
void TestHoofdscherm::hideAndBringBack() {
    QFETCH(bool, byDoubleClick);
    BridgeFixture f;
    QVERIFY(!TrayIcon::available()); // the offscreen platform has no notification area
    f.window().pages().setCurrentIndex(2);
    // setText emits textChanged, which carries the 7 into the setting.
    f.find<QLineEdit>(QStringLiteral("RVX_BDR"))->setText(QStringLiteral("7"));

    QTest::mouseClick(f.find<QPushButton>(QStringLiteral("Button4")), Qt::LeftButton);
    // Button4 saves the settings file as well as minimizing the window.
    QVERIFY(f.core().settingsFile.saved());
    QVERIFY(f.window().isMinimized());
    // Written at once: a session that is lost from here on (the display gone) keeps what was typed.
    QVERIFY(f.folder.read(QStringLiteral("DravelRVX.xml")).contains("<RVX_BDR_Text>7</RVX_BDR_Text>"));

    if (byDoubleClick)
        f.window().tray().doubleClicked();
    else
        f.window().tray().action(QStringLiteral("Details1"))->trigger();
    // Restoring keeps the page that was open and the text that was typed.
    QVERIFY(f.window().isVisible());
    QVERIFY(!f.window().isMinimized());
    QCOMPARE(f.window().pages().currentIndex(), 2);
    QCOMPARE(f.find<QLineEdit>(QStringLiteral("RVX_BDR"))->text(), QStringLiteral("7"));
}

// Every key changes the setting; the file follows once the operator pauses, not at every key.
void TestHoofdscherm::typedSettingIsWrittenOncePaused() {
    BridgeFixture f;
    auto *field = f.find<QLineEdit>(QStringLiteral("RVX_BDR"));
    field->setText(QStringLiteral("4"));
    field->setText(QStringLiteral("42"));
    QVERIFY(!f.folder.exists(QStringLiteral("DravelRVX.xml")));
    QTRY_VERIFY_WITH_TIMEOUT(
        f.folder.read(QStringLiteral("DravelRVX.xml")).contains("<RVX_BDR_Text>42</RVX_BDR_Text>"), 10000);
}

// Another bridge on the inbox stopped giving signs of life while a file it claimed waits there: once its
// sign has stood still past the limit, the operator is told in a box.
void TestHoofdscherm::filesOfASilentBridgeAreShownInABox() {
    BridgeFixture f;
    f.useInboxAndOutbox();
    const QString inbox = f.core().settings.text(Setting::xRVXInkomend);
    QVERIFY(QDir().mkpath(inbox + QStringLiteral("/.rvx-koppelingen")));
    QFile sign(inbox + QStringLiteral("/.rvx-koppelingen/elders.json"));
    QVERIFY(sign.open(QIODevice::WriteOnly));
    // Two adjacent raw string literals form one JSON text, so its quotes need no escaping. The
    // "wall" field is the time the box reports after "sinds".
    sign.write(R"({"name":"elders:/srv/rvx","journal":"/srv/rvx/RVX/VOORTGANG/voortgang.jsonl","backups":"",)"
               R"("run":"1","beat":"7","wall":"2026-12-09T13:58:02.000","claimed":["a.xml.1-1.rvxclaim"]})");
    sign.close();
    QFile claimed(inbox + QStringLiteral("/a.xml.1-1.rvxclaim"));
    QVERIFY(claimed.open(QIODevice::WriteOnly));
    claimed.close();

    f.core().poller.scanNow();
    f.clock.advanceMs(301 * 1000);
    f.core().poller.scanNow();
    // QTRY_COMPARE runs the event loop until the box arrives.
    QTRY_COMPARE(f.operatorPort.shown.size(), 1);
    QVERIFY2(f.operatorPort.shown[0].startsWith(QStringLiteral(
                 "info: 1 bestanden geclaimd door koppeling elders:/srv/rvx wachten sinds 09-12 13:58:02")),
             qPrintable(f.operatorPort.shown[0]));
    // A third scan, with 50 ms of event loop after it, must not repeat the box.
    f.core().poller.scanNow(); // said once
    QTest::qWait(50);
    QCOMPARE(f.operatorPort.shown.size(), 1);
}

// QTEST_MAIN creates the QApplication that the widgets need. The moc include is required because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestHoofdscherm)
#include "test_hoofdscherm.moc"
