// Bridges on one inbox that see each other: the files of one that fell silent are reported and finished by
// one of the others, and an owner that was only paused, and wakes up, takes no step for them any more.
#include "core/delivery/bookingport.h"
#include "core/delivery/inboxpoller.h"
#include "core/delivery/signsoflife.h"
#include "core/inbox/inboxlisting.h"
#include "core/log/activitylog.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

#include "corefixture.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QByteArray head = "<?xml version=\"1.0\"?>\r\n<exchanges version=\"3.0\">\r\n";
const QByteArray tail = "</exchanges>\r\n";

QByteArray orders(int first, int last) {
    QByteArray content = head;
    for (int id = first; id <= last; ++id)
        content +=
            "<order_exchange>\r\n<orderId>" + QByteArray::number(id) + "</orderId>\r\n</order_exchange>\r\n";
    return content + tail;
}

// Thrown where a test kills a bridge for good: no handler in the program catches it.
struct Stop {};

// The dispatch database the bridges share: rides under their keys, journal rows per ride.
struct Database {
    QMap<QString, QString> rides;   // key -> order id
    QMap<QString, int> journalRows; // key -> rows
    int keysDrawn = 0;

    QMap<QString, int> ridesPerOrder() const {
        QMap<QString, int> count;
        for (const QString &id : rides)
            ++count[id];
        return count;
    }
};

// One bridge's booking on the shared database, with a hook at each of its steps: "booking" (before the
// key), "posting" (the key handed out, before the insert), "stored" (before the journal row) and
// "answering" (the answer being staged).
class Booking final : public BookingPort, public AnswerForm {
public:
    explicit Booking(Database &database)
        : database_(database) {}

    Booked VerwerkRit(QString record, const KeyForRide &keyForRide) override {
        const QString id = idOf(record);
        stage(QStringLiteral("booking"), id);
        const QString key = keyForRide(id);
        stage(QStringLiteral("posting"), id);
        database_.rides.insert(key, id);
        stage(QStringLiteral("stored"), id);
        writeJournalRow(key);
        return {true, id};
    }
    QStringList newTemporaryKeys(int count) override {
        QStringList keys;
        for (int i = 0; i < count; ++i)
            keys.append(QStringLiteral("K%1").arg(++database_.keysDrawn));
        return keys;
    }
    StoredRide finishStored(QStringView record, const QString &temporaryKey) override {
        if (!database_.rides.contains(temporaryKey))
            return {};
        if (database_.journalRows.value(temporaryKey) == 0)
            writeJournalRow(temporaryKey);
        return {StoredRide::State::Found, idOf(record)};
    }
    void setClaimCheck(ClaimCheck check) override { claimCheck_ = std::move(check); }
    QByteArray bytes(const QString &orderId, const QString &code) const override {
        stage(QStringLiteral("answering"), orderId);
        return (orderId + QLatin1Char(':') + code).toUtf8();
    }
    QStringList names(const QString &orderId, const QString &code) const override {
        QStringList names;
        for (int n = 0; n < 60; ++n)
            names.append(QStringLiteral("Vorta_%1_%2_%3.xml").arg(code, orderId).arg(n));
        return names;
    }

    std::function<void(const QString &stage, const QString &orderId)> onStage;

private:
    static QString idOf(QStringView record) {
        static const QRegularExpression pattern(QStringLiteral("<orderId>(\\d+)</orderId>"));
        return pattern.match(record).captured(1);
    }
    void writeJournalRow(const QString &key) {
        checkClaim();
        ++database_.journalRows[key];
        checkClaim();
    }
    // As on a driver without transactions: the ride is committed before its journal row is written.
    void checkClaim() const {
        if (!claimCheck_)
            return;
        try {
            claimCheck_();
        } catch (ClaimLost &lost) {
            lost.rideCommitted = true;
            throw;
        }
    }
    void stage(const QString &name, const QString &orderId) const {
        if (onStage)
            onStage(name, orderId);
    }

    Database &database_;
    ClaimCheck claimCheck_;
};

// One bridge in a program folder of its own, on the first bridge's inbox and outbox.
struct Bridge {
    Bridge(Database &database, const Bridge *first)
        : booking(database) {
        if (first) {
            f.settings.setText(Setting::xRVXInkomend, first->f.settings.text(Setting::xRVXInkomend));
            f.settings.setText(Setting::xRVXUitgaand, first->f.settings.text(Setting::xRVXUitgaand));
        }
        FileOnlySettings fileOnly = f.settings.fileOnly();
        fileOnly.takeoverSeconds = limitSeconds;
        f.settings.setFileOnly(fileOnly);
        restart();
    }
    void restart() {
        poller = std::make_unique<InboxPoller>(f.settings, f.log, f.operatorPort, booking, booking, f.folders,
                                               f.clock);
    }
    void tick() { poller->RVXControllerTimer(); }
    // Sees the others' signs as they are, then finds them unchanged once the limit has passed.
    void tickAcrossTheLimit() {
        tick();
        f.clock.advanceMs((limitSeconds + 1) * 1000);
        tick();
    }
    QString inbox() const { return f.settings.text(Setting::xRVXInkomend); }
    QString outbox() const { return f.settings.text(Setting::xRVXUitgaand); }

    static constexpr int limitSeconds = 60;
    CoreFixture f;
    Booking booking;
    std::unique_ptr<InboxPoller> poller;
};

QStringList matching(const QStringList &lines, const QString &pattern) {
    return lines.filter(QRegularExpression(pattern));
}

} // namespace

class TestClaimTakeover : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void silentOwnersFilesAreFinishedOnce_data();
    void silentOwnersFilesAreFinishedOnce();
    void wokenOwnerTakesNoStepTwice_data();
    void wokenOwnerTakesNoStepTwice();
    void takerStoppedBeforeItAdoptedTheOwnersState();
    void signsTellSilenceByTheReadersClock();
    void signIsNeverWrittenThroughALink_data();
    void signIsNeverWrittenThroughALink();
    void signNamingAnotherBridgesJournalIsNotFollowed();
    void ownerJournalThatCannotBeReadIsReported();

private:
    // One ride per order, one journal row per ride, one answer "<id>:1" per order, nothing left in the
    // inbox or the outbox; `doubled` orders have two rides (the window the fencing leaves).
    void verifyEveryOrderOnce(int orders, const QStringList &doubled = {}) const;

    std::unique_ptr<Database> database_;
    std::unique_ptr<Bridge> owner_;
    std::unique_ptr<Bridge> taker_;
    std::unique_ptr<Bridge> third_;
};

void TestClaimTakeover::init() {
    database_ = std::make_unique<Database>();
    owner_ = std::make_unique<Bridge>(*database_, nullptr);
    taker_ = std::make_unique<Bridge>(*database_, owner_.get());
    third_ = std::make_unique<Bridge>(*database_, owner_.get());
}

void TestClaimTakeover::cleanup() {
    third_.reset();
    taker_.reset();
    owner_.reset();
    database_.reset();
}

void TestClaimTakeover::verifyEveryOrderOnce(int orders, const QStringList &doubled) const {
    QMap<QString, int> expectedRides;
    QStringList expectedAnswers;
    for (int id = 1; id <= orders; ++id) {
        expectedRides.insert(QString::number(id), doubled.contains(QString::number(id)) ? 2 : 1);
        expectedAnswers.append(QString::number(id) + QStringLiteral(":1"));
    }
    QCOMPARE(database_->ridesPerOrder(), expectedRides);
    for (auto it = database_->rides.cbegin(); it != database_->rides.cend(); ++it) {
        const int expected = doubled.contains(it.value()) ? database_->journalRows.value(it.key()) : 1;
        QCOMPARE(database_->journalRows.value(it.key()), expected);
    }
    QStringList answers;
    const QDir outbox(owner_->outbox());
    for (const QString &name : outbox.entryList(QDir::Files | QDir::Hidden)) {
        QFile file(outbox.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        answers.append(QString::fromUtf8(file.readAll()));
    }
    answers.sort();
    expectedAnswers.sort();
    QCOMPARE(answers, expectedAnswers);
    QCOMPARE(owner_->f.inboxEntries(), QStringList());
}

void TestClaimTakeover::silentOwnersFilesAreFinishedOnce_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<bool>("backups");
    for (const bool backups : {true, false}) {
        for (const char *stage : {"booking", "posting", "stored", "answering"})
            QTest::addRow("killed at %s, backups %s", stage, backups ? "on" : "off")
                << QString::fromLatin1(stage) << backups;
    }
}

// The owner is killed in the third batch of a file (the first batch's answers are out, the second's on
// their way), before it claimed the next file; it never comes back. Of the two others, the first to find
// it silent reports its file and finishes it; the other finds nothing left to take.
void TestClaimTakeover::silentOwnersFilesAreFinishedOnce() {
    QFETCH(QString, stage);
    QFETCH(bool, backups);
    const int batch = ClaimedFiles::batchSize;
    const int orders = 2 * batch + 5;
    for (Bridge *bridge : {owner_.get(), taker_.get(), third_.get()})
        bridge->f.settings.setFlag(Setting::RVXBackup, backups);
    owner_->f.folder.write(QStringLiteral("in/a.xml"), ::orders(1, 2 * batch + 3));
    owner_->f.folder.write(QStringLiteral("in/b.xml"), ::orders(2 * batch + 4, orders));
    owner_->booking.onStage = [&](const QString &at, const QString &orderId) {
        if (at == stage && orderId == QString::number(2 * batch + 2))
            throw Stop{};
    };
    QVERIFY_THROWS_EXCEPTION(Stop, owner_->tick());
    const QString ownerName = owner_->f.folders.program();

    taker_->tickAcrossTheLimit();
    third_->tickAcrossTheLimit();

    verifyEveryOrderOnce(orders);
    const QStringList said = taker_->f.logTexts();
    QCOMPARE(
        matching(said, QStringLiteral("^ - Let op: 1 bestanden geclaimd door koppeling .*%1 wachten sinds "
                                      "09-12 14:05:31; die koppeling geeft geen teken van leven meer")
                           .arg(QRegularExpression::escape(ownerName)))
            .size(),
        1);
    QCOMPARE(matching(said,
                      QStringLiteral("^ - Bestand .*a\\.xml van koppeling .* is overgenomen; %1 order\\(s\\) "
                                     "waren al afgehandeld$")
                          .arg(batch))
                 .size(),
             1);
    QVERIFY(!taker_->poller->strandedNotice().isEmpty());
    QCOMPARE(taker_->f.operatorPort.shown, QStringList()); // the window shows the box, the core never does
    QCOMPARE(third_->f.logTexts(), QStringList());
    const QStringList copies =
        QDir(owner_->f.folders.outgoingBackups()).entryList({QStringLiteral("*.xml")}) +
        QDir(taker_->f.folders.outgoingBackups()).entryList({QStringLiteral("*.xml")});
    QCOMPARE(copies.size(), backups ? orders : 0);
    QCOMPARE(taker_->f.folder.list(QStringLiteral("program/RVX/VOORTGANG")), QStringList());
}

void TestClaimTakeover::wokenOwnerTakesNoStepTwice_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QStringList>("doubled");
    QTest::addColumn<QString>("ownerSays");
    const QString lost =
        QStringLiteral("^ - Let op: Bestand .*a\\.xml is door een andere koppeling overgenomen");
    const QString checkRide = QStringLiteral("^ - ERR: Order 5 is opgeslagen terwijl een andere koppeling");
    // Paused before its key: the claim is checked once the key is on record, and found lost.
    QTest::newRow("paused before the key") << QStringLiteral("booking") << QStringList() << lost;
    // Paused after its insert: the bridge that took over found the ride by its key; the owner writes no
    // journal row, and says that this order's rides must be checked.
    QTest::newRow("paused before the journal row") << QStringLiteral("stored") << QStringList() << checkRide;
    // Paused while its answer is staged: never published, and removed.
    QTest::newRow("paused while answering") << QStringLiteral("answering") << QStringList() << lost;
    // The window the fencing leaves: between the check and the insert. The second ride is said.
    QTest::newRow("paused between the check and the insert")
        << QStringLiteral("posting") << QStringList{QStringLiteral("5")} << checkRide;
}

// The owner is paused (as SIGSTOP or a suspended machine would) at one step of order 5, long enough for
// another bridge to find it silent and finish its file; then it goes on.
void TestClaimTakeover::wokenOwnerTakesNoStepTwice() {
    QFETCH(QString, stage);
    QFETCH(QStringList, doubled);
    QFETCH(QString, ownerSays);
    const int orders = 10;
    owner_->f.folder.write(QStringLiteral("in/a.xml"), ::orders(1, 8));
    // Claimed in the same scan and not yet begun when the owner is paused: lost as a whole.
    owner_->f.folder.write(QStringLiteral("in/b.xml"), ::orders(9, orders));
    bool paused = false;
    owner_->booking.onStage = [&](const QString &at, const QString &orderId) {
        if (at == stage && orderId == QStringLiteral("5") && !paused) {
            paused = true;
            taker_->tickAcrossTheLimit();
        }
    };
    owner_->tick();
    QVERIFY(paused);
    owner_->tick();

    verifyEveryOrderOnce(orders, doubled);
    QCOMPARE(matching(owner_->f.logTexts(), ownerSays).size(), 1);
    QCOMPARE(
        matching(owner_->f.logTexts(),
                 QStringLiteral("^ - Let op: Bestand .*b\\.xml is door een andere koppeling overgenomen"))
            .size(),
        1);
    // Nothing the operator must act on but the second ride that may be there.
    QCOMPARE(matching(owner_->f.logTexts(), QStringLiteral("^ - ERR: ")).size(),
             ownerSays.startsWith(u"^ - ERR: ") ? 1 : 0);
    QCOMPARE(matching(taker_->f.logTexts(),
                      QStringLiteral("^ - Bestand .*[ab]\\.xml van koppeling .* is overgenomen"))
                 .size(),
             2);
    // The owner's journal keeps the claim until its next start, for a taker that has not read it yet.
    owner_->restart();
    owner_->tick();
    QCOMPARE(owner_->f.folder.list(QStringLiteral("program/RVX/VOORTGANG")), QStringList());
    verifyEveryOrderOnce(orders, doubled);
}

// The taker stops right after its rename, before it read the owner's journal again and moved the owner's
// staged answers: at its next start it adopts them, and books and answers nothing twice.
void TestClaimTakeover::takerStoppedBeforeItAdoptedTheOwnersState() {
    const int batch = ClaimedFiles::batchSize;
    const int orders = batch + 5;
    owner_->f.folder.write(QStringLiteral("in/a.xml"), ::orders(1, orders));
    owner_->booking.onStage = [&](const QString &at, const QString &orderId) {
        if (at == QStringLiteral("stored") && orderId == QString::number(batch + 2))
            throw Stop{};
    };
    QVERIFY_THROWS_EXCEPTION(Stop, owner_->tick());
    taker_->tick();
    taker_->f.clock.advanceMs((Bridge::limitSeconds + 1) * 1000);
    // The first file the taker turns to after its rename is the one it took over.
    taker_->f.operatorPort.onPendingEvents = [&] {
        if (!matching(taker_->f.logTexts(), QStringLiteral(" is overgenomen; ")).isEmpty())
            throw Stop{};
    };
    QVERIFY_THROWS_EXCEPTION(Stop, taker_->tick());
    taker_->f.operatorPort.onPendingEvents = {};
    QVERIFY(!database_->rides.isEmpty());

    taker_->restart();
    taker_->tick();
    verifyEveryOrderOnce(orders);
    QCOMPARE(taker_->f.folder.list(QStringLiteral("program/RVX/VOORTGANG")), QStringList());
}

void TestClaimTakeover::signIsNeverWrittenThroughALink_data() {
    QTest::addColumn<bool>("folderIsALink");
    QTest::newRow("the staged sign's name links to a file elsewhere") << false;
    QTest::newRow("the sign folder links to a folder elsewhere") << true;
}

// The inbox's writer may put a link where a bridge writes its sign: nothing elsewhere is written through
// it.
void TestClaimTakeover::signIsNeverWrittenThroughALink() {
    QFETCH(bool, folderIsALink);
    const QString inbox = owner_->inbox();
    SignsOfLife signs(owner_->f.clock, owner_->f.folders);
    const QString elsewhere = owner_->f.folder.mkdir(QStringLiteral("elsewhere"));
    const QString victim = owner_->f.folder.write(QStringLiteral("elsewhere/DravelRVX.xml"), "settings");
    const QString signFolder = inbox + u'/' + SignsOfLife::folderName;
    if (folderIsALink) {
        QVERIFY(QFile::link(elsewhere, signFolder));
        QVERIFY_THROWS_EXCEPTION(RvxError, signs.beat(inbox, {}));
        QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList{u"DravelRVX.xml"_qs});
    } else {
        QVERIFY(QDir().mkdir(signFolder));
        QVERIFY(QFile::link(victim, signFolder + u"/."_qs + signs.id() + u".tmp"_qs));
        signs.beat(inbox, {});
        QVERIFY(QFileInfo::exists(signFolder + u'/' + signs.id() + u".json"_qs));
    }
    QCOMPARE(owner_->f.folder.read(QStringLiteral("elsewhere/DravelRVX.xml")), QByteArray("settings"));
}

// Anyone who can write into the inbox can put a sign there: one under a name of its own that names a
// bridge's journal is found silent like any other, but that journal is not the sign's to offer.
void TestClaimTakeover::signNamingAnotherBridgesJournalIsNotFollowed() {
    const QString inbox = owner_->inbox();
    SignsOfLife owner(owner_->f.clock, owner_->f.folders);
    SignsOfLife reader(taker_->f.clock, taker_->f.folders);
    owner_->f.folder.write(QStringLiteral("in/a.xml.1-1.rvxclaim"), "claimed");
    owner.beat(inbox, {QStringLiteral("a.xml.1-1.rvxclaim")});
    const QString signs = inbox + u'/' + SignsOfLife::folderName + u'/';
    const QString forged = QStringLiteral("0123456789abcdef0123");
    QVERIFY(QFile::copy(signs + owner.id() + u".json"_qs, signs + forged + u".json"_qs));

    const qint64 limit = 60000;
    QCOMPARE(reader.silent(inbox, limit).size(), 0);
    taker_->f.clock.advanceMs(limit + 1);
    QMap<QString, bool> journalIsItsOwn;
    for (const SilentBridge &bridge : reader.silent(inbox, limit))
        journalIsItsOwn.insert(bridge.sign.id, bridge.journalIsItsOwn);
    QCOMPARE(journalIsItsOwn, (QMap<QString, bool>{{owner.id(), true}, {forged, false}}));
}

// Silence is counted by the reader's own clock from the moment it saw a sign as it is, never by the
// writer's: the machines' clocks may differ.
void TestClaimTakeover::signsTellSilenceByTheReadersClock() {
    const QString inbox = owner_->inbox();
    FakeClock ownerClock;
    ownerClock.set(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    SignsOfLife owner(ownerClock, owner_->f.folders);
    SignsOfLife reader(taker_->f.clock, taker_->f.folders);
    owner_->f.folder.write(QStringLiteral("in/a.xml.1-1.rvxclaim"), "claimed");
    owner.beat(inbox, {QStringLiteral("a.xml.1-1.rvxclaim"), QStringLiteral("gone.xml.2-2.rvxclaim")});
    reader.beat(inbox, {QStringLiteral("a.xml.1-1.rvxclaim")});

    // The signs are no inbox files.
    QCOMPARE(xmlEntries(inbox).size(), 0);
    const qint64 limit = 60000;
    QCOMPARE(reader.silent(inbox, limit).size(), 0); // first seen: fresh
    taker_->f.clock.advanceMs(limit);
    QCOMPARE(reader.silent(inbox, limit).size(), 0);
    taker_->f.clock.advanceMs(1);
    QList<SilentBridge> silent = reader.silent(inbox, limit);
    QCOMPARE(silent.size(), 1);
    QCOMPARE(silent[0].sign.id, owner.id());
    QCOMPARE(silent[0].stranded, QStringList{QStringLiteral("a.xml.1-1.rvxclaim")});
    QCOMPARE(silent[0].sign.wall, ownerClock.now());
    // A sign of life, or a restart, starts the count again.
    owner.beat(inbox, {QStringLiteral("a.xml.1-1.rvxclaim")});
    QCOMPARE(reader.silent(inbox, limit).size(), 0);
    taker_->f.clock.advanceMs(limit + 1);
    QCOMPARE(reader.silent(inbox, limit).size(), 1);
    SignsOfLife restarted(ownerClock, owner_->f.folders);
    restarted.beat(inbox, {QStringLiteral("a.xml.1-1.rvxclaim")});
    QCOMPARE(reader.silent(inbox, limit).size(), 0);
    // Nothing left in the inbox: nothing to report.
    QVERIFY(QFile::remove(joinPath(inbox, QStringLiteral("a.xml.1-1.rvxclaim"))));
    taker_->f.clock.advanceMs(limit + 1);
    QCOMPARE(reader.silent(inbox, limit).size(), 0);
}

// A sign that names a journal which is a link (or another user's file) gets no file taken: reading it would
// trust whoever wrote the inbox. The files wait, and the operator is told why.
void TestClaimTakeover::ownerJournalThatCannotBeReadIsReported() {
    owner_->f.folder.write(QStringLiteral("in/a.xml"), ::orders(1, 3));
    owner_->booking.onStage = [&](const QString &at, const QString &) {
        if (at == QStringLiteral("booking"))
            throw Stop{};
    };
    QVERIFY_THROWS_EXCEPTION(Stop, owner_->tick());
    const QString journal = owner_->f.folder.path(QStringLiteral("program/RVX/VOORTGANG/voortgang.jsonl"));
    QVERIFY(QFile::rename(journal, journal + QStringLiteral(".elders")));
    QVERIFY(QFile::link(journal + QStringLiteral(".elders"), journal));
    QSignalSpy found(taker_->poller.get(), &InboxPoller::strandedClaimsFound);

    taker_->tickAcrossTheLimit();
    taker_->tick();

    QCOMPARE(database_->rides.size(), 0);
    const QStringList said = taker_->f.logTexts();
    QCOMPARE(said.size(), 2);
    QVERIFY2(said[0].startsWith(QStringLiteral(" - Let op: 1 bestanden geclaimd door koppeling ")),
             qPrintable(said[0]));
    QVERIFY2(said[1].startsWith(QStringLiteral(" - ERR: 1 bestanden geclaimd door koppeling ")) &&
                 said[1].contains(QStringLiteral("; ze kunnen niet worden overgenomen: Voortgangsbestand")),
             qPrintable(said[1]));
    QCOMPARE(found.size(), 2);
    QVERIFY(taker_->poller->strandedNotice().contains(QStringLiteral("ze kunnen niet worden overgenomen")));
}

QTEST_GUILESS_MAIN(TestClaimTakeover)
#include "test_claimtakeover.moc"
