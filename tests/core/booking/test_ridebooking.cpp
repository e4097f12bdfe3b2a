// The bridge's whole job on real databases: an order file in the inbox becomes a ride row, a journal row,
// log lines and an acknowledgement file. Every test runs on SQLite and on PostgreSQL.
#include "core/log/activitylog.h"

#include "bookingbridge.h"

#include <QTest>

#include <utility>

namespace {

// Orders with amounts written with a decimal point.
struct Bridge : BookingBridge {
    explicit Bridge(TestDatabase::Kind kind)
        : BookingBridge(kind) {
        // Set in the constructor so that every test in this file, on both backends, reads amounts
        // with this separator.
        booking.database.RIT.setDecimalSeparator(u'.');
    }
};

// Builds a complete exchange file for receiver VORTA01 whose order status is normal. `transport`
// goes inside transport_order. `beforeTransport` goes into order_exchange ahead of it, where some
// tests put a second orderId that ends up in the journal remark.
QByteArray order(const QByteArray &transport, const QByteArray &beforeTransport = {}) {
    return "<exchanges version=\"3.0\">\r\n<order_exchange>\r\n<receiver>VORTA01</receiver>\r\n" +
           beforeTransport + "<transport_order>\r\n" + transport +
           "<order_status><code>normal</code></order_status>\r\n</transport_order>\r\n</order_exchange>\r\n"
           "</exchanges>\r\n";
}

// The exact bytes expected in an answer file, including the Latin-1 header and CRLF line ends. The
// task event time is the bridge clock's fixed time, and the code is 1 for an accepted order and 2
// for a refused one, as the tests use them.
QByteArray acknowledgement(const QByteArray &orderId, const QByteArray &code) {
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\r\n<exchanges "
           "version=\"3.0\">\r\n<order_exchange>\r\n"
           "<actor>VORTA</actor>\r\n<orderId>" +
           orderId +
           "</orderId>\r\n<taskevents>\r\n<taskevent>\r\n"
           "<taskevent_DateTime>2026-12-09T14:05:31</taskevent_DateTime>\r\n<TaskEventKindCode>" +
           code +
           "</TaskEventKindCode>\r\n</taskevent>\r\n</taskevents>\r\n</order_exchange>\r\n</exchanges>\r\n";
}

// An invalid expected value demands NULL. Doubles are compared within 1e-9, so a backend's
// floating storage of 12.34 still matches. Date-times are compared as QDateTime, so the backends'
// text formats don't matter. Any other value must be non-NULL and equal as a string, so NULL never
// passes for an empty or zero expectation. The failure message names the column, the value found
// and the value expected.
void compareColumn(const QVariantMap &row, const QString &column, const QVariant &expected) {
    const QVariant actual = row.value(column);
    const QString found = column + QStringLiteral(": '") + actual.toString() +
                          QStringLiteral("', expected '") + expected.toString() + QLatin1Char('\'');
    if (!expected.isValid())
        QVERIFY2(actual.isNull(), qPrintable(found));
    else if (expected.typeId() == QMetaType::Double)
        QVERIFY2(qAbs(actual.toDouble() - expected.toDouble()) < 1e-9, qPrintable(found));
    else if (expected.typeId() == QMetaType::QDateTime)
        QVERIFY2(actual.toDateTime() == expected.toDateTime(), qPrintable(found));
    else
        QVERIFY2(!actual.isNull() && actual.toString() == expected.toString(), qPrintable(found));
}

} // namespace

class TestRideBooking : public QObject {
    Q_OBJECT

private slots:
    // One row per database backend, so every test function runs on SQLite and again on PostgreSQL.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup() { bridge_.reset(); }

    void fullOrderBooksEveryColumn();
    void refusedAndSkippedRecords_data();
    void refusedAndSkippedRecords();
    void ridesOnAccountStoreNoAmounts();
    void twoRecordsBookTwoRides();
    void quoteInTheRemarkIsStoredAsIs();
    void failedJournalStillAcceptsTheOrder();
    void lostDatabaseWaitsBeforeItRefuses_data();
    void lostDatabaseWaitsBeforeItRefuses();
    void faultAtTheJournalRowTakesTheRideBack_data();
    void faultAtTheJournalRowTakesTheRideBack();

    // Finishing a ride an interrupted booking stored.
    void storedRideIsFinishedNotBookedAgain_data();
    void storedRideIsFinishedNotBookedAgain();
    void sharedKeyNeverTakesAnotherOrdersRide();

private:
    // Returns the first planning row. The tests call it only when exactly one ride exists.
    QVariantMap ride() { return bridge_->database.row(QStringLiteral("select * from planning")); }
    int count(const char *table) { return bridge_->count(table); }

    std::unique_ptr<Bridge> bridge_;
};

// A new bridge is made for every test and data row, so no rows, files or settings carry over.
// PostgreSQL is skipped, with its reason, when it is unavailable.
void TestRideBooking::init() {
    QFETCH_GLOBAL(TestDatabase::Kind, backend);
    if (backend == TestDatabase::Kind::Postgres && !TestDatabase::postgresMissingReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
    bridge_ = std::make_unique<Bridge>(backend);
    QVERIFY2(bridge_->database.problem().isEmpty(), qPrintable(bridge_->database.problem()));
}

// One order file gives exactly one log line, one ride and one journal row. Every named planning
// column is checked, including columns that must stay at their defaults and columns that must stay
// NULL.
void TestRideBooking::fullOrderBooksEveryColumn() {
    bridge_->receive(fixture(QStringLiteral("orders/full_order.xml")));
    QCOMPARE(bridge_->logTexts(), QStringList{QStringLiteral(" - order: 4711")});
    QCOMPARE(count("planning"), 1);

    const QVariantMap row = ride();
    const QDateTime now(QDate(2026, 12, 9), QTime(14, 5, 31));
    const QDateTime pickup(QDate(2010, 6, 15), QTime(14, 30));
    // The remark lines are joined with CRLF and each one ends with it; the unit specification and
    // indication lines come after the order's own remarks.
    const QString remarks =
        QStringLiteral("Aantal rolstoelen: 1\r\nOpmerking: Graag aanbellen\r\nReferentie: REF 99\r\nOPH. "
                       "NAAM: Zorgcentrum De "
                       "Linde\r\nOph. memo: Wacht bij de hoofdingang\r\nBST. NAAM: Polikliniek Oost\r\nBest. "
                       "memo: Ingang B\r\n"
                       "US: Pashouder - 1\r\nUS: Med. Begeleider - 2\r\nScootmobiel\r\nKamer tot kamer\r\n");
    // Values are stored as the file gives them: the escaped &amp; and trailing blanks in the
    // street and house number stay. pla_txtext_vanaf and pla_tvtext_verwacht take the bridge
    // clock's time, `now`.
    const QList<std::pair<const char *, QVariant>> expected = {
        // the order's own values
        {"pla_temp", QStringLiteral("P20261209140531123142")},
        {"pla_bdr_id", 1},
        {"pla_reiziger", 1},
        {"pla_tarief_bedrijf", 1},
        {"pla_extern", 4711},
        {"pla_extern_projectnummer", QStringLiteral("LIJN-2010-0615-0001-")},
        {"pla_extern_ritnummer", 4711},
        {"pla_spoed", 0},
        {"pla_rc", 0},
        {"pla_km_sqr", 12.34},
        {"pla_km_map", 12.34},
        {"pla_pasnummer", QStringLiteral("PAS123456")},
        {"pla_naam_reiziger", QStringLiteral("JANSEN-DE VRIES, AN")},
        {"pla_datum", pickup},
        {"pla_tijdstip", pickup},
        {"pla_eigenaar", QStringLiteral("004")},
        {"pla_bedrag_3", 12.5},
        {"pla_bedrag_4", 3.25},
        {"pla_bedrag", 15.75},
        {"pla_ophstraat", QStringLiteral("Stationsplein &amp; ")},
        {"pla_ophnummer", QStringLiteral("12 bis")},
        {"pla_ophpostcode", QStringLiteral("1234 AB")},
        {"pla_ophstad", QStringLiteral("Amsterdam")},
        {"pla_besstraat", QStringLiteral("Ziekenhuisweg")},
        {"pla_bestnummer", QStringLiteral("1 ")},
        {"pla_bestpostcode", QStringLiteral("5678 CD")},
        {"pla_beststad", QStringLiteral("Utrecht")},
        {"pla_zone_van", 101},
        {"pla_zone_naar", 204},
        {"pla_telefoon", QStringLiteral("0612345678")},
        {"pla_sms", 1},
        {"pla_smsnummer", QStringLiteral("0612345678")},
        {"pla_rollers", 0},
        {"pla_lopers", 3},
        {"pla_bellen", 1},
        {"pla_rolstoel", 1},
        {"pla_soortwagen", QStringLiteral("R")},
        {"pla_filter", QStringLiteral("P")},
        {"pla_tekst", remarks},
        // the defaults that stand
        {"pla_status", QStringLiteral("W")},
        {"pla_isretour", 0},
        {"pla_txtext_actief", 0},
        {"pla_proces", 0},
        {"pla_voorin", 0},
        {"pla_soortvervoer", QStringLiteral("P")},
        {"pla_soortrit", QStringLiteral("S")},
        {"pla_minuten", 0},
        {"pla_hulpstukken", 0},
        {"pla_mut", 1},
        {"pla_van", 0},
        {"pla_naar", 0},
        {"pla_route", 0},
        {"pla_chauffeur", 0},
        {"pla_wagen", 0},
        {"pla_combineren", 1},
        {"pla_ntr", 0},
        {"pla_vektis", 0},
        {"pla_vektis_subnummer", 0},
        {"pla_uzovi", 0},
        {"pla_begeleiding", 0},
        {"pla_txtext_vanaf", now},
        {"pla_tvtext_verwacht", now},
        // never written
        {"pla_opmerking", QVariant()},
        {"pla_vervoer", QVariant()},
        {"pla_bedrag_1", QVariant()},
        {"pla_tijdstip_locatie", QVariant()},
    };
    for (const auto &[column, value] : expected)
        compareColumn(row, QString::fromLatin1(column), value);

    // The journal row must point at the new ride through tra_rit, carry code 91 and hold the order
    // id as text.
    const QVariantMap journal = bridge_->database.row(QStringLiteral("select * from TRANSACTIES"));
    compareColumn(journal, QStringLiteral("tra_gebruiker"), 0);
    compareColumn(journal, QStringLiteral("tra_ritstaat"), 0);
    compareColumn(journal, QStringLiteral("tra_rit"), row.value(QStringLiteral("pla_id")));
    compareColumn(journal, QStringLiteral("tra_wagen"), 0);
    compareColumn(journal, QStringLiteral("tra_chauffeur"), 0);
    compareColumn(journal, QStringLiteral("tra_code"), 91);
    compareColumn(journal, QStringLiteral("tra_opmerking"), QStringLiteral("4711"));

    // The same acknowledgement bytes must appear both in the outbox and in the backup folder under
    // the same name.
    const QString name = QStringLiteral("Vorta_1_4711_311231.xml");
    QCOMPARE(bridge_->outbox(), QStringList{name});
    QCOMPARE(bridge_->folder.read(QStringLiteral("out/") + name), acknowledgement("4711", "1"));
    QCOMPARE(bridge_->folder.read(QStringLiteral("program/RVX/BACKUPS/UIT/") + name),
             acknowledgement("4711", "1"));
}

// Each fixture must leave no ride and no journal row, only the listed log lines and exactly one
// answer, whose orderId is empty. A cancelled order is answered 1 without being booked. A foreign
// carrier, a missing transport order or an order id that is not a number is answered 2.
void TestRideBooking::refusedAndSkippedRecords_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("another carrier") << QStringLiteral("other_carrier.xml")
                                     << QStringList{QStringLiteral(" - order: 4711"),
                                                    QStringLiteral(" - ongeldige vervoerder: ANDERE"),
                                                    QStringLiteral(" - ERR: Operation aborted")}
                                     << acknowledgement("", "2");
    QTest::newRow("cancelled") << QStringLiteral("status_cancelled.xml")
                               << QStringList{QStringLiteral(" - order: 4711")} << acknowledgement("", "1");
    QTest::newRow("no transport order")
        << QStringLiteral("missing_transport_order.xml") << QStringList{QStringLiteral(" - order: 4711")}
        << acknowledgement("", "2");
    QTest::newRow("order id not a number")
        << QStringLiteral("orderid_not_numeric.xml")
        << QStringList{QStringLiteral(" - order: 47A11"),
                       QStringLiteral(" - ERR: '47A11' is not a valid integer value for field 'pla_extern'")}
        << acknowledgement("", "2");
}

void TestRideBooking::refusedAndSkippedRecords() {
    QFETCH(QString, file);
    QFETCH(QStringList, log);
    QFETCH(QByteArray, answer);
    bridge_->receive(fixture(QStringLiteral("orders/") + file));
    QCOMPARE(bridge_->logTexts(), log);
    QCOMPARE(count("planning"), 0);
    QCOMPARE(count("TRANSACTIES"), 0);
    const QStringList outbox = bridge_->outbox();
    QCOMPARE(outbox.size(), 1);
    QCOMPARE(bridge_->folder.read(QStringLiteral("out/") + outbox.first()), answer);
}

// With this setting and CashPayment False, pla_rc becomes 1 and every amount is 0, whatever
// p_TotalCost and s_TotalCost say. The two totals are written with different separators and
// neither is stored.
void TestRideBooking::ridesOnAccountStoreNoAmounts() {
    bridge_->settings.setFlag(Setting::RVX_RittenOpRekening, true);
    bridge_->receive(
        order("<orderId>12</orderId>\r\n<CashPayment>False</CashPayment>\r\n<p_TotalCost>12.50</p_TotalCost>"
              "\r\n<s_TotalCost>1,25</s_TotalCost>\r\n"));
    const QVariantMap row = ride();
    compareColumn(row, QStringLiteral("pla_rc"), 1);
    compareColumn(row, QStringLiteral("pla_bedrag_3"), 0.0);
    compareColumn(row, QStringLiteral("pla_bedrag_4"), 0.0);
    compareColumn(row, QStringLiteral("pla_bedrag"), 0.0);
    compareColumn(row, QStringLiteral("pla_tekst"), QVariant()); // no remark line: left unset
}

// Two records in one file give two rides with different keys, two journal rows and two answers.
void TestRideBooking::twoRecordsBookTwoRides() {
    bridge_->receive(fixture(QStringLiteral("orders/two_records.xml")));
    QCOMPARE(count("planning"), 2);
    QCOMPARE(count("TRANSACTIES"), 2);
    QCOMPARE(
        bridge_->database.scalar(QStringLiteral("select count(distinct pla_temp) from planning")).toInt(), 2);
    QCOMPARE(bridge_->outbox().size(), 2);
    // Each journal row names its own ride, although both were drawn in the same second with the same number.
    QCOMPARE(bridge_->database
                 .scalar(QStringLiteral(
                     "select count(*) from TRANSACTIES t join planning p on p.pla_id = t.tra_rit "
                     "where cast(p.pla_extern as varchar(20)) = t.tra_opmerking"))
                 .toInt(),
             2);
}

// The journal remark is taken from the orderId placed before transport_order, while the ride is
// booked under 77. The quotes and SQL text must be stored verbatim, and planning must still hold
// its one ride afterwards.
void TestRideBooking::quoteInTheRemarkIsStoredAsIs() {
    const QString remark = QStringLiteral("O'Brien'); DROP TABLE planning; --");
    bridge_->receive(order("<orderId>77</orderId>\r\n", "<orderId>" + remark.toLatin1() + "</orderId>\r\n"));
    QCOMPARE(count("planning"), 1);
    QCOMPARE(bridge_->database.scalar(QStringLiteral("select tra_opmerking from TRANSACTIES")).toString(),
             remark);
}

void TestRideBooking::failedJournalStillAcceptsTheOrder() {
    // With the table gone, the journal insert fails on both backends.
    QVERIFY(bridge_->database.exec(QStringLiteral("drop table TRANSACTIES")));
    bridge_->receive(order("<orderId>88</orderId>\r\n<comment>Graag aanbellen</comment>\r\n"));
    QCOMPARE(count("planning"), 1);
    // The ride went in a second time, on its own, with the whole row the first one had.
    QCOMPARE(bridge_->database.scalar(QStringLiteral("select pla_tekst from planning")).toString(),
             QStringLiteral("Opmerking: Graag aanbellen\r\n"));
    // The order's line stays; the failure follows it as an error line.
    QCOMPARE(bridge_->log.lines().size(), 2);
    QVERIFY(bridge_->log.lines().first().contains(QStringLiteral(" - order: 88")));
    QVERIFY2(bridge_->log.lines().last().startsWith(QStringLiteral("09-12 14:05:31 - ERR: ")),
             qPrintable(bridge_->log.lines().last()));
    // Despite the journal failure the order is answered 1 and its ride stays stored.
    QCOMPARE(bridge_->outbox(), QStringList{QStringLiteral("Vorta_1_88_311231.xml")});
}

// The two rows split on whether the database is back when the five minutes have run out.
void TestRideBooking::lostDatabaseWaitsBeforeItRefuses_data() {
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("database back within five minutes") << true;
    QTest::newRow("database gone for five minutes") << false;
}

void TestRideBooking::lostDatabaseWaitsBeforeItRefuses() {
    QFETCH(bool, comesBack);
    // The real server is saved so that the comesBack row can restore it.
    const QString server = bridge_->settings.text(Setting::xLoginServer);
    // An SQLite path inside a folder that does not exist cannot be opened, so every connect
    // attempt fails.
    bridge_->settings.setText(Setting::xLoginServer,
                              QStringLiteral("sqlite:") +
                                  bridge_->folder.path(QStringLiteral("no/such/folder/x.db")));
    // The first attempt happens during receive. The scan 10 seconds later tries again, and that
    // failure must not add a second error line.
    bridge_->receive(order("<orderId>99</orderId>\r\n"));
    bridge_->clock.advanceMs(10000);
    bridge_->poller.RVXControllerTimer();
    QCOMPARE(bridge_->outbox(), QStringList()); // it waits, unanswered
    QStringList log = bridge_->logTexts();
    QCOMPARE(log.size(), 2); // said once while it lasts
    QCOMPARE(log.at(0), QStringLiteral(" - order: 99"));
    QVERIFY2(log.at(1).startsWith(QStringLiteral(" - ERR: ")), qPrintable(log.at(1)));

    if (comesBack)
        bridge_->settings.setText(Setting::xLoginServer, server);
    // Moving the clock on by the full five minutes reaches the point where the order is either
    // booked or refused.
    bridge_->clock.advanceMs(5 * 60 * 1000);
    bridge_->poller.RVXControllerTimer();
    QCOMPARE(count("planning"), comesBack ? 1 : 0);
    // Refused or not, RVX learns which order it was.
    QCOMPARE(bridge_->outbox(), QStringList{comesBack ? QStringLiteral("Vorta_1_99_411241.xml")
                                                      : QStringLiteral("Vorta_2_99_411241.xml")});
    log = bridge_->logTexts();
    // When the database comes back no further line is added; otherwise the refusal adds a third
    // line that names the five minutes.
    QCOMPARE(log.size(), comesBack ? 2 : 3);
    if (!comesBack)
        QVERIFY2(log.at(2).contains(QStringLiteral("na 5 minuten")), qPrintable(log.at(2)));
}

void TestRideBooking::faultAtTheJournalRowTakesTheRideBack_data() {
    // linkLost needs PostgreSQL, which can kill the bridge's connection. The reader case needs
    // SQLite, where an open read transaction keeps a commit from completing.
    QTest::addColumn<bool>("linkLost"); // else a reader holds the commit up
    QTest::newRow("link lost before the journal row") << true;
    QTest::newRow("commit waits for a reader") << false;
}

// A passing fault between the ride and its journal row leaves neither; the record waits, and its next
// try books exactly one ride with its journal row.
void TestRideBooking::faultAtTheJournalRowTakesTheRideBack() {
    QFETCH(bool, linkLost);
    const bool onSqlite = bridge_->database.kind() == TestDatabase::Kind::Sqlite;
    if (linkLost && onSqlite)
        QSKIP("An SQLite file has no link to lose");
    if (!linkLost && !onSqlite)
        QSKIP("A PostgreSQL reader does not hold a commit up");
    // std::exchange turns `struck` on at the first claim check and leaves it on, so the fault
    // strikes only the first try and the retry runs unhindered.
    bool struck = false;
    // Just before the journal row, as the delivery checks its claim there.
    bridge_->booking.rides.setClaimCheck([&] {
        if (std::exchange(struck, true))
            return;
        // Terminates every other session on this database, expecting exactly one: the bridge's
        // own.
        if (linkLost)
            QCOMPARE(
                bridge_->database
                    .scalar(QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                           "where datname = current_database() and pid <> pg_backend_pid()"))
                    .toInt(),
                1);
        else
            QVERIFY(bridge_->database.exec(QStringLiteral("BEGIN")) &&
                    bridge_->database.scalar(QStringLiteral("select count(*) from planning")).isValid());
    });
    bridge_->receive(order("<orderId>66</orderId>\r\n"));
    QVERIFY(struck);
    // Ends the read transaction so the counts below see the file as committed and the retry can
    // write.
    if (!linkLost)
        QVERIFY(bridge_->database.exec(QStringLiteral("ROLLBACK")));
    // Neither the ride nor its journal row survived, and nothing was answered, so the record waits
    // for another try.
    QCOMPARE(count("planning"), 0);
    QCOMPARE(count("TRANSACTIES"), 0);
    QCOMPARE(bridge_->outbox(), QStringList());

    // The next scan retries the record and books one ride whose journal row points at it.
    bridge_->clock.advanceMs(10000);
    bridge_->poller.RVXControllerTimer();
    QCOMPARE(count("planning"), 1);
    QCOMPARE(count("TRANSACTIES"), 1);
    QCOMPARE(bridge_->database.scalar(QStringLiteral("select tra_rit from TRANSACTIES")),
             bridge_->database.scalar(QStringLiteral("select pla_id from planning")));
    QCOMPARE(bridge_->outbox(), QStringList{QStringLiteral("Vorta_1_66_411241.xml")});
}

namespace {

// Turns the file into Latin-1 text with LF line ends and cuts the first record, from its opening
// tag to the end of its closing tag (17 is that tag's length). Its lines are what finishStored
// takes.
QStringList recordOf(const QByteArray &file) {
    const QString text = QString::fromLatin1(file).replace(u"\r\n"_qs, u"\n"_qs);
    const qsizetype start = text.indexOf(u"<order_exchange>");
    const qsizetype end = text.indexOf(u"</order_exchange>") + 17;
    return text.mid(start, end - start).split(u'\n');
}

} // namespace

void TestRideBooking::storedRideIsFinishedNotBookedAgain_data() {
    QTest::addColumn<bool>("journalWritten");
    QTest::newRow("stopped before the journal row") << false;
    QTest::newRow("stopped after the journal row") << true;
}

// receive stores the ride together with its journal row. The false row then deletes the journal
// row, which leaves the state of a booking stopped before it.
void TestRideBooking::storedRideIsFinishedNotBookedAgain() {
    QFETCH(bool, journalWritten);
    const QByteArray file = order("<orderId>55</orderId>\r\n", "<orderId>55</orderId>\r\n");
    bridge_->receive(file);
    if (!journalWritten)
        QVERIFY(bridge_->database.exec(QStringLiteral("delete from TRANSACTIES")));
    const QString key = bridge_->database.scalar(QStringLiteral("select pla_temp from planning")).toString();

    // Found with orderId 55 and exactly one journal row in both rows: a missing journal row is
    // added, and an existing one is not duplicated.
    const StoredRide found = bridge_->booking.rides.finishStored(recordOf(file), key);
    QCOMPARE(found.state, StoredRide::State::Found);
    QCOMPARE(found.orderId, QStringLiteral("55"));
    QCOMPARE(count("planning"), 1);
    QCOMPARE(count("TRANSACTIES"), 1);
    QCOMPARE(bridge_->database.scalar(QStringLiteral("select tra_rit from TRANSACTIES")),
             bridge_->database.scalar(QStringLiteral("select pla_id from planning")));

    // A key that matches no ride gives NotStored with an empty orderId, and finishStored adds no
    // journal row.
    const StoredRide notStored =
        bridge_->booking.rides.finishStored(recordOf(file), QStringLiteral("P-never-drawn"));
    QCOMPARE(notStored.state, StoredRide::State::NotStored);
    QVERIFY(notStored.orderId.isEmpty());
}

void TestRideBooking::sharedKeyNeverTakesAnotherOrdersRide() {
    // Two bridges drew the same key; the other bridge's ride is 5001, ours 5002.
    const QByteArray file = fixture(QStringLiteral("orders/two_records.xml"));
    bridge_->receive(file);
    // Both stored rides now carry key P1 and neither has a journal row.
    QVERIFY(bridge_->database.exec(QStringLiteral("update planning set pla_temp = 'P1'")));
    QVERIFY(bridge_->database.exec(QStringLiteral("delete from TRANSACTIES")));
    QStringList ours = recordOf(file);
    // Every 5001 in the record becomes 5002, so the record stands for ride 5002 while sharing its
    // key with 5001.
    for (QString &line : ours)
        line.replace(QStringLiteral("5001"), QStringLiteral("5002"));

    // The key matches two rides, and the order id in the record singles out 5002; only that ride
    // gets the journal row.
    QCOMPARE(bridge_->booking.rides.finishStored(ours, QStringLiteral("P1")).state, StoredRide::State::Found);
    QCOMPARE(bridge_->database
                 .scalar(QStringLiteral("select p.pla_extern from TRANSACTIES t join planning p "
                                        "on p.pla_id = t.tra_rit"))
                 .toInt(),
             5002);
    QCOMPARE(count("TRANSACTIES"), 1);

    // Resumed, an order whose ride was never stored does not take the other order's ride for its own.
    QVERIFY(bridge_->database.exec(QStringLiteral("delete from TRANSACTIES")));
    // With ride 5002 gone, the key still matches ride 5001, but the order id does not, so
    // finishStored must report NotStored and write nothing.
    QVERIFY(bridge_->database.exec(QStringLiteral("delete from planning where pla_extern = 5002")));
    QCOMPARE(bridge_->booking.rides.finishStored(ours, QStringLiteral("P1")).state,
             StoredRide::State::NotStored);
    QCOMPARE(count("TRANSACTIES"), 0);
    // Books the file again and resets the key and journal rows, so two rides again share P1.
    bridge_->receive(file);
    QVERIFY(bridge_->database.exec(QStringLiteral("update planning set pla_temp = 'P1'")));
    QVERIFY(bridge_->database.exec(QStringLiteral("delete from TRANSACTIES")));

    // When the order does not single one out, no ride gets the journal row.
    QVERIFY(bridge_->database.exec(QStringLiteral("update planning set pla_extern = 5002")));
    QCOMPARE(bridge_->booking.rides.finishStored(ours, QStringLiteral("P1")).state,
             StoredRide::State::Ambiguous);
    QCOMPARE(count("TRANSACTIES"), 0);
    QVERIFY2(bridge_->logTexts().last().contains(QStringLiteral("tijdelijke sleutel P1")),
             qPrintable(bridge_->logTexts().last()));
}

QTEST_GUILESS_MAIN(TestRideBooking)
#include "test_ridebooking.moc"
