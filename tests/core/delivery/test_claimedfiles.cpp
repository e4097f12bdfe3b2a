#include "core/delivery/bookingport.h"
#include "core/delivery/inboxpoller.h"
#include "core/log/activitylog.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

#include "corefixture.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace {

const QByteArray head = "<?xml version=\"1.0\"?>\r\n<exchanges version=\"3.0\">\r\n";
const QByteArray tail = "</exchanges>\r\n";

QByteArray record(int id) {
    return "<order_exchange>\r\n<orderId>" + QByteArray::number(id) + "</orderId>\r\n</order_exchange>\r\n";
}

QByteArray orders(const QList<int> &ids) {
    QByteArray content = head;
    for (int id : ids)
        content += record(id);
    return content + tail;
}

QList<int> range(int first, int last) {
    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}

QStringList texts(const QList<int> &ids) {
    QStringList all;
    for (int id : ids)
        all.append(QString::number(id));
    return all;
}

// Thrown where a test stops the bridge: no handler in the program catches it, as nothing survives a kill.
struct Stop {};

// The booking and the dispatch database in one: rides are stored under their keys, acknowledgements are
// "<id>:<code>" under "Vorta_<code>_<id>_<n>.xml", n from 0 to nameCount - 1.
class Dispatch final : public BookingPort, public AnswerForm {
public:
    Booked VerwerkRit(QString record, const KeyForRide &keyForRide) override {
        const QString id = idOf(record);
        try {
            stage(QStringLiteral("booking"), id);
        } catch (const RecordWaits &waits) {
            throw RecordWaits(waits.message(), id); // as the booking does once it has read the id
        }
        QString key;
        try {
            key = keyForRide(id);
        } catch (const RvxError &) {
            return {false, id}; // as the booking does: a failure before the post refuses the record
        }
        stage(QStringLiteral("posting"), id);
        uncommitted.insert(key, id);
        stage(QStringLiteral("stored"), id);
        return {true, id};
    }
    // A new bridge process: what the last one left uncommitted went with it.
    void groupRides() override { uncommitted.clear(); }
    void commitRides() override {
        // Taken out first: a stop here leaves it uncommitted, as a kill would.
        const QMap<QString, QString> group = std::exchange(uncommitted, {});
        for (const QString &id : group)
            stage(QStringLiteral("committing"), id);
        if (!group.isEmpty() && std::exchange(takeBackNext, false))
            throw RecordWaits(
                QStringLiteral("De database is vergrendeld; de laatst geboekte ritten zijn niet "
                               "opgeslagen en worden opnieuw geboekt"));
        rides.insert(group);
    }
    QStringList newTemporaryKeys(int count) override {
        QStringList keys;
        for (int i = 0; i < count; ++i)
            keys.append(QStringLiteral("K%1").arg(++keysDrawn));
        return keys;
    }
    StoredRide finishStored(QStringView record, const QString &temporaryKey) override {
        if (!rides.contains(temporaryKey) && !uncommitted.contains(temporaryKey))
            return {};
        return {StoredRide::State::Found, idOf(record)};
    }
    QByteArray bytes(const QString &orderId, const QString &code) const override {
        stage(QStringLiteral("answering"), orderId);
        return (orderId + QLatin1Char(':') + code).toUtf8();
    }
    QStringList names(const QString &orderId, const QString &code) const override {
        if (orderId == unnameable)
            throw RvxError(QStringLiteral("Bevestiging niet geschreven: de bestandsnaam is te lang"));
        QStringList names;
        for (int n = 0; n < nameCount; ++n)
            names.append(QStringLiteral("Vorta_%1_%2_%3.xml").arg(code, orderId).arg(n));
        return names;
    }

    static QString idOf(QStringView record) {
        static const QRegularExpression pattern(QStringLiteral("<orderId>(\\d+)</orderId>"));
        return pattern.match(record).captured(1);
    }
    // How many rides carry each order id.
    QMap<QString, int> ridesPerOrder() const {
        QMap<QString, int> count;
        for (const QString &id : rides)
            ++count[id];
        return count;
    }

    QMap<QString, QString> rides;       // key -> order id
    QMap<QString, QString> uncommitted; // booked since the last commit, seen only by this bridge
    bool takeBackNext = false;          // the next commit takes its rides back, as a lost lock would
    int keysDrawn = 0;
    int nameCount = 60;
    QString unnameable; // an order id no acknowledgement name can be made of
    // Called at "booking", "answering", "posting" and "stored" with the order id, and at "committing" with
    // each one booked since the last commit.
    std::function<void(const QString &stage, const QString &orderId)> onStage;

private:
    void stage(const QString &name, const QString &orderId) const {
        if (onStage)
            onStage(name, orderId);
    }
};

} // namespace

class TestClaimedFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stoppedBridgeFinishesEveryOrderOnce_data();
    void stoppedBridgeFinishesEveryOrderOnce();
    void progressIsOnDiskBeforeTheRideIsStored();
    void bridgesSharingAnInboxBookEachFileOnce();
    void failedAcknowledgementKeepsTheRestWaiting();
    void acknowledgementNeverReplacesAnother_data();
    void acknowledgementNeverReplacesAnother();
    void answerWaitsWhileEveryNameIsTaken();
    void answersOfAFileGoOutInOrder();
    void ridesTakenBackAreBookedAgainBeforeTheyAreAnswered_data();
    void ridesTakenBackAreBookedAgainBeforeTheyAreAnswered();
    void recordThatKeepsWaitingIsRefusedAndLetGo();
    void refusalIsDecidedOnceThoughItsAnswerWaits();
    void journalLineOutsideTheInboxIsRefused();
    void swappedClaimedFileIsNotRead_data();
    void swappedClaimedFileIsNotRead();
    void answerThatCannotBeNamedIsRefusedBeforeTheRideIsStored();
    void unreadableProgressRecordIsReportedOnce_data();
    void unreadableProgressRecordIsReportedOnce();

private:
    void drop(const QString &name, const QByteArray &content) const {
        f_->folder.write(QStringLiteral("in/") + name, content);
    }
    void restart();
    // Outbox contents, name -> bytes, hidden files included.
    QMap<QString, QByteArray> outbox() const;
    void verifyEveryOrderOnce(const QStringList &ids) const;

    std::unique_ptr<CoreFixture> f_;
    std::unique_ptr<Dispatch> dispatch_;
    std::unique_ptr<InboxPoller> poller_;
};

void TestClaimedFiles::init() {
    f_ = std::make_unique<CoreFixture>();
    dispatch_ = std::make_unique<Dispatch>();
    restart();
}

void TestClaimedFiles::cleanup() {
    poller_.reset();
    f_.reset();
}

void TestClaimedFiles::restart() {
    poller_ = std::make_unique<InboxPoller>(f_->settings, f_->log, f_->operatorPort, *dispatch_, *dispatch_,
                                            f_->folders, f_->clock);
}

QMap<QString, QByteArray> TestClaimedFiles::outbox() const {
    QMap<QString, QByteArray> files;
    for (const QString &name : f_->folder.list(QStringLiteral("out")))
        files.insert(name, f_->folder.read(QStringLiteral("out/") + name));
    return files;
}

// One ride and one acknowledgement "<id>:1" per order, nothing left behind in the inbox, the outbox or
// the progress folder.
void TestClaimedFiles::verifyEveryOrderOnce(const QStringList &ids) const {
    QMap<QString, int> expectedRides;
    QStringList expectedAnswers;
    for (const QString &id : ids) {
        expectedRides.insert(id, 1);
        expectedAnswers.append(id + QStringLiteral(":1"));
    }
    QCOMPARE(dispatch_->ridesPerOrder(), expectedRides);
    QStringList answers;
    for (const QByteArray &content : outbox())
        answers.append(QString::fromUtf8(content));
    answers.sort();
    expectedAnswers.sort();
    QCOMPARE(answers, expectedAnswers);
    QCOMPARE(f_->inboxEntries(), QStringList());
    QCOMPARE(f_->folder.list(QStringLiteral("program/RVX/VOORTGANG")), QStringList());
}

void TestClaimedFiles::stoppedBridgeFinishesEveryOrderOnce_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<bool>("backups");
    for (const bool backups : {true, false}) {
        for (const char *stage : {"booking", "posting", "stored", "answering", "committing"})
            QTest::addRow("%s, backups %s", stage, backups ? "on" : "off")
                << QString::fromLatin1(stage) << backups;
    }
}

// Stopped in the third batch of a file: the first batch's answers are out, the second's on their way to
// the disk; the rest is finished after the restart without booking or answering anything twice.
void TestClaimedFiles::stoppedBridgeFinishesEveryOrderOnce() {
    QFETCH(QString, stage);
    QFETCH(bool, backups);
    f_->settings.setFlag(Setting::RVXBackup, backups);
    const int batch = ClaimedFiles::batchSize;
    const QList<int> ids = range(1, 2 * batch + 3);
    drop(QStringLiteral("a.xml"), orders(ids));
    // The first batch's rides commit before it is closed: stopped there, nothing is out yet.
    const bool atTheFirstCommit = stage == QStringLiteral("committing");
    dispatch_->onStage = [&](const QString &at, const QString &orderId) {
        if (at == stage && orderId == QString::number(atTheFirstCommit ? batch : 2 * batch + 2))
            throw Stop{};
    };
    QVERIFY_THROWS_EXCEPTION(Stop, poller_->RVXControllerTimer());
    dispatch_->onStage = {};
    const QStringList names = outbox().keys();
    QCOMPARE(
        std::count_if(names.begin(), names.end(), [](const QString &name) { return !name.startsWith(u'.'); }),
        atTheFirstCommit ? 0 : batch);

    restart();
    poller_->RVXControllerTimer();
    verifyEveryOrderOnce(texts(ids));
    QCOMPARE(f_->logTexts(),
             QStringList{QStringLiteral(" - Onderbroken bestand %1 wordt hervat; %2 order(s) "
                                        "waren al afgehandeld")
                             .arg(joinPath(f_->folder.path(QStringLiteral("in")), QStringLiteral("a.xml")))
                             .arg(atTheFirstCommit ? 0 : batch)});
    QCOMPARE(f_->folder.list(QStringLiteral("program/RVX/BACKUPS/UIT")).size(), backups ? ids.size() : 0);
}

void TestClaimedFiles::progressIsOnDiskBeforeTheRideIsStored() {
    drop(QStringLiteral("a.xml"), orders({1}));
    QString recorded;
    QMap<QString, QByteArray> outboxWhilePosting;
    dispatch_->onStage = [&](const QString &at, const QString &) {
        if (at != QStringLiteral("posting"))
            return;
        recorded =
            QString::fromUtf8(f_->folder.read(QStringLiteral("program/RVX/VOORTGANG/voortgang.jsonl")));
        outboxWhilePosting = outbox();
    };
    poller_->RVXControllerTimer();
    QVERIFY2(recorded.contains(QLatin1Char('"') + dispatch_->rides.firstKey() + QLatin1Char('"')),
             qPrintable(recorded));
    // Nothing is answered before the ride is stored.
    QCOMPARE(outboxWhilePosting, (QMap<QString, QByteArray>{}));
    verifyEveryOrderOnce({QStringLiteral("1")});
}

void TestClaimedFiles::bridgesSharingAnInboxBookEachFileOnce() {
    // A second bridge with its own program folder scans while the first is in the middle of its first
    // group of files; more files lie in the inbox than one group takes.
    CoreFixture other;
    other.settings.setText(Setting::xRVXInkomend, f_->settings.text(Setting::xRVXInkomend));
    other.settings.setText(Setting::xRVXUitgaand, f_->settings.text(Setting::xRVXUitgaand));
    Dispatch otherBooking;
    InboxPoller otherPoller(other.settings, other.log, other.operatorPort, otherBooking, otherBooking,
                            other.folders, other.clock);
    drop(QStringLiteral("a.xml"), orders({1, 2}));
    const QList<int> ids = range(1, ClaimedFiles::batchSize + 4);
    for (int id = 3; id <= ids.size(); ++id)
        drop(QStringLiteral("b%1.xml").arg(id, 3, 10, QLatin1Char('0')), orders({id}));
    bool scanned = false;
    dispatch_->onStage = [&](const QString &at, const QString &) {
        if (at == QStringLiteral("stored") && !scanned) {
            scanned = true;
            otherPoller.RVXControllerTimer();
        }
    };
    poller_->RVXControllerTimer();
    QVERIFY(scanned);
    QVERIFY2(!otherBooking.rides.isEmpty(), "the second bridge found nothing to do");
    for (auto it = otherBooking.rides.cbegin(); it != otherBooking.rides.cend(); ++it)
        dispatch_->rides.insert(QLatin1StringView("other-") + it.key(), it.value());
    verifyEveryOrderOnce(texts(ids));
    QCOMPARE(f_->logTexts(), QStringList());
    QCOMPARE(other.logTexts(), QStringList());
}

void TestClaimedFiles::failedAcknowledgementKeepsTheRestWaiting() {
    drop(QStringLiteral("a.xml"), orders({1, 2, 3}));
    // The backup copy of the second acknowledgement cannot be written while its folder is a file: its
    // ride is stored, but the third order waits, and so does the first one's answer, which was to be
    // made durable in the same batch.
    const QString uit = f_->folders.outgoingBackups();
    bool broken = false;
    dispatch_->onStage = [&](const QString &at, const QString &orderId) {
        if (at == QStringLiteral("answering") && orderId == QStringLiteral("2") && !broken) {
            broken = true;
            QVERIFY(QDir().rename(uit, uit + QStringLiteral(".away")));
            f_->folder.write(QStringLiteral("program/RVX/BACKUPS/UIT"), "not a folder");
        }
    };
    poller_->RVXControllerTimer();
    poller_->RVXControllerTimer();
    QCOMPARE(dispatch_->ridesPerOrder(),
             (QMap<QString, int>{{QStringLiteral("1"), 1}, {QStringLiteral("2"), 1}}));
    QCOMPARE(outbox().size(), 0);
    QCOMPARE(f_->log.lines().size(), 1); // said once while the cause lasts
    QVERIFY2(f_->logTexts().first().startsWith(QStringLiteral(" - ERR: Kan bestand ")),
             qPrintable(f_->logTexts().first()));

    QVERIFY(QFile::remove(uit));
    QVERIFY(QDir().rename(uit + QStringLiteral(".away"), uit));
    poller_->RVXControllerTimer();
    verifyEveryOrderOnce({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    QCOMPARE(f_->folder.list(QStringLiteral("program/RVX/BACKUPS/UIT")).size(), 3);
}

void TestClaimedFiles::acknowledgementNeverReplacesAnother_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    const QString first = QStringLiteral("Vorta_1_1_0.xml");
    const QString second = QStringLiteral("Vorta_1_1_1.xml");
    const QString folder = QStringLiteral("program/RVX/BACKUPS/UIT");
    QTest::newRow("outbox: free") << QStringLiteral("out") << QStringList() << first;
    QTest::newRow("outbox: name taken") << QStringLiteral("out") << QStringList{first} << second;
    QTest::newRow("outbox: name taken by a folder")
        << QStringLiteral("out") << QStringList{first + u'/'} << second;
    QTest::newRow("backup: name taken") << folder << QStringList{first} << second;
    QTest::newRow("backup: all 60 taken") << folder << [] {
        QStringList all;
        for (int n = 0; n < 60; ++n)
            all.append(QStringLiteral("Vorta_1_1_%1.xml").arg(n));
        return all;
    }() << QStringLiteral("Vorta_1_1_0_1.xml");
}

void TestClaimedFiles::acknowledgementNeverReplacesAnother() {
    QFETCH(QString, folder);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    for (const QString &name : taken) {
        if (name.endsWith(u'/'))
            f_->folder.mkdir(folder + u'/' + name);
        else
            f_->folder.write(folder + u'/' + name, "older");
    }
    drop(QStringLiteral("a.xml"), orders({1}));
    poller_->RVXControllerTimer();
    QCOMPARE(f_->folder.read(folder + u'/' + expected), QByteArray("1:1"));
    for (const QString &name : taken) {
        if (!name.endsWith(u'/'))
            QCOMPARE(f_->folder.read(folder + u'/' + name), QByteArray("older"));
    }
    QCOMPARE(f_->folder.list(folder).size(), taken.size() + 1);
    QCOMPARE(f_->logTexts(), QStringList());
}

void TestClaimedFiles::answerWaitsWhileEveryNameIsTaken() {
    dispatch_->nameCount = 2;
    f_->folder.write(QStringLiteral("out/Vorta_1_1_0.xml"), "older");
    f_->folder.write(QStringLiteral("out/Vorta_1_1_1.xml"), "older");
    drop(QStringLiteral("a.xml"), orders({1, 2}));
    poller_->RVXControllerTimer();
    poller_->RVXControllerTimer();
    QCOMPARE(dispatch_->ridesPerOrder(), (QMap<QString, int>{{QStringLiteral("1"), 1}}));
    QCOMPARE(f_->log.lines().size(), 1);
    QVERIFY2(f_->logTexts().first().contains(QStringLiteral("Elke naam voor bevestiging Vorta_1_1_0.xml")),
             qPrintable(f_->logTexts().first()));

    QFile::remove(f_->folder.path(QStringLiteral("out/Vorta_1_1_1.xml"))); // RVX took one
    poller_->RVXControllerTimer();
    QCOMPARE(f_->folder.read(QStringLiteral("out/Vorta_1_1_1.xml")), QByteArray("1:1"));
    QCOMPARE(f_->folder.read(QStringLiteral("out/Vorta_1_1_0.xml")), QByteArray("older"));
    QCOMPARE(f_->folder.read(QStringLiteral("out/Vorta_1_2_0.xml")), QByteArray("2:1"));
    QCOMPARE(dispatch_->ridesPerOrder().size(), 2);
    QCOMPARE(f_->inboxEntries(), QStringList());
}

// The first answer's names are all taken after it was staged, before it could go out: the second answer,
// staged and synced with it, waits for it, so that RVX never reads a file's answers out of order.
void TestClaimedFiles::answersOfAFileGoOutInOrder() {
    dispatch_->nameCount = 2;
    drop(QStringLiteral("a.xml"), orders({1, 2}));
    dispatch_->onStage = [&](const QString &at, const QString &orderId) {
        if (at == QStringLiteral("answering") && orderId == QStringLiteral("2")) {
            f_->folder.write(QStringLiteral("out/Vorta_1_1_0.xml"), "older");
            f_->folder.write(QStringLiteral("out/Vorta_1_1_1.xml"), "older");
        }
    };
    poller_->RVXControllerTimer();
    dispatch_->onStage = {};
    const auto published = [this] {
        QStringList names = outbox().keys();
        names.removeIf([](const QString &name) { return name.startsWith(u'.'); });
        return names;
    };
    QCOMPARE(published(),
             (QStringList{QStringLiteral("Vorta_1_1_0.xml"), QStringLiteral("Vorta_1_1_1.xml")}));
    QCOMPARE(f_->log.lines().size(), 1);
    QVERIFY2(f_->logTexts().first().contains(QStringLiteral("Elke naam voor bevestiging Vorta_1_1_0.xml")),
             qPrintable(f_->logTexts().first()));

    QFile::remove(f_->folder.path(QStringLiteral("out/Vorta_1_1_0.xml"))); // RVX took one
    poller_->RVXControllerTimer();
    QCOMPARE(f_->folder.read(QStringLiteral("out/Vorta_1_1_0.xml")), QByteArray("1:1"));
    QCOMPARE(f_->folder.read(QStringLiteral("out/Vorta_1_2_0.xml")), QByteArray("2:1"));
    QCOMPARE(dispatch_->ridesPerOrder(),
             (QMap<QString, int>{{QStringLiteral("1"), 1}, {QStringLiteral("2"), 1}}));
    QCOMPARE(f_->inboxEntries(), QStringList());
    QCOMPARE(f_->folder.list(QStringLiteral("program/RVX/VOORTGANG")), QStringList());
}

void TestClaimedFiles::ridesTakenBackAreBookedAgainBeforeTheyAreAnswered_data() {
    QTest::addColumn<int>("takenBack");    // an order whose group's commit takes its rides back
    QTest::addColumn<int>("filesWaiting"); // each says why once
    QTest::newRow("the first batch's") << 1 << 1;
    QTest::newRow("the end of the scan's") << ClaimedFiles::batchSize + 1 << 2;
}

// The rides of a group commit together; a commit that takes them back (a lock, a lost connection) must
// not let their answers out. The file waits, and the next scan books each of them once and answers it.
void TestClaimedFiles::ridesTakenBackAreBookedAgainBeforeTheyAreAnswered() {
    QFETCH(int, takenBack);
    QFETCH(int, filesWaiting);
    const int batch = ClaimedFiles::batchSize;
    const QList<int> ids = range(1, batch + 5);
    drop(QStringLiteral("a.xml"), orders(ids.mid(0, batch + 3)));
    drop(QStringLiteral("b.xml"), orders(ids.mid(batch + 3)));
    dispatch_->onStage = [&](const QString &at, const QString &orderId) {
        if (at == QStringLiteral("committing") && orderId == QString::number(takenBack))
            dispatch_->takeBackNext = true;
    };
    poller_->RVXControllerTimer();
    dispatch_->onStage = {};

    QVERIFY(!dispatch_->ridesPerOrder().contains(QString::number(takenBack)));
    const QMap<QString, int> stored = dispatch_->ridesPerOrder();
    int published = 0;
    const QMap<QString, QByteArray> out = outbox();
    for (auto answer = out.cbegin(); answer != out.cend(); ++answer) {
        if (answer.key().startsWith(u'.'))
            continue; // staged, not out
        const QString id = QString::fromUtf8(answer.value()).section(u':', 0, 0);
        QVERIFY2(stored.value(id) == 1, qPrintable(id));
        ++published;
    }
    QVERIFY(published < ids.size());
    QCOMPARE(f_->logTexts()
                 .filter(QRegularExpression(QStringLiteral("niet opgeslagen en worden opnieuw geboekt$")))
                 .size(),
             filesWaiting);

    poller_->RVXControllerTimer();
    verifyEveryOrderOnce(texts(ids));
}

void TestClaimedFiles::recordThatKeepsWaitingIsRefusedAndLetGo() {
    drop(QStringLiteral("a.xml"), orders({1, 2}));
    dispatch_->onStage = [](const QString &at, const QString &orderId) {
        if (at == QStringLiteral("booking") && orderId == QStringLiteral("1"))
            throw RecordWaits(QStringLiteral("database is locked"));
    };
    poller_->RVXControllerTimer();
    f_->clock.advanceMs(4 * 60 * 1000);
    poller_->RVXControllerTimer();
    QCOMPARE(outbox(), (QMap<QString, QByteArray>{}));
    QCOMPARE(f_->logTexts(), QStringList{QStringLiteral(" - ERR: database is locked")});

    f_->clock.advanceMs(60 * 1000);
    poller_->RVXControllerTimer();
    QCOMPARE(outbox(), (QMap<QString, QByteArray>{{QStringLiteral("Vorta_2_1_0.xml"), "1:2"},
                                                  {QStringLiteral("Vorta_1_2_0.xml"), "2:1"}}));
    QCOMPARE(f_->logTexts().size(), 2);
    QVERIFY2(f_->logTexts().last().contains(QStringLiteral("na 5 minuten")),
             qPrintable(f_->logTexts().last()));
    QCOMPARE(f_->inboxEntries(), QStringList());
    QCOMPARE(f_->folder.list(QStringLiteral("program/RVX/VOORTGANG")), QStringList());
}

// The refusal after the wait cannot go out at once (its only name is taken): it is not booked, waited for
// and refused again at the next scans, and it is said once.
void TestClaimedFiles::refusalIsDecidedOnceThoughItsAnswerWaits() {
    dispatch_->nameCount = 1;
    drop(QStringLiteral("a.xml"), orders({1}));
    f_->folder.write(QStringLiteral("out/Vorta_2_1_0.xml"), "RVX has not taken this yet");
    int bookings = 0;
    dispatch_->onStage = [&](const QString &at, const QString &) {
        if (at == QStringLiteral("booking")) {
            ++bookings;
            throw RecordWaits(QStringLiteral("database is locked"));
        }
    };
    poller_->RVXControllerTimer();
    f_->clock.advanceMs(5 * 60 * 1000);
    poller_->RVXControllerTimer();
    poller_->RVXControllerTimer();
    QCOMPARE(bookings, 2);
    QCOMPARE(f_->logTexts().filter(QStringLiteral("geweigerd")).size(), 1);

    QFile::remove(f_->folder.path(QStringLiteral("out/Vorta_2_1_0.xml"))); // RVX took it
    poller_->RVXControllerTimer();
    QCOMPARE(outbox(), (QMap<QString, QByteArray>{{QStringLiteral("Vorta_2_1_0.xml"), "1:2"}}));
    QCOMPARE(bookings, 2);
    QCOMPARE(f_->logTexts().filter(QStringLiteral("geweigerd")).size(), 1);
    QCOMPARE(f_->inboxEntries(), QStringList());
}

// A line of the journal that points at a file outside the inbox (written by hand, or by whoever could
// write there) must not make the bridge book that file and remove it.
void TestClaimedFiles::journalLineOutsideTheInboxIsRefused() {
    const QString elsewhere = f_->folder.mkdir(QStringLiteral("elsewhere"));
    const QString token = QStringLiteral("20261213000000000-0000abcd");
    const QString secret = elsewhere + QStringLiteral("/secret.xml");
    f_->folder.write(QStringLiteral("elsewhere/secret.xml.") + token + QStringLiteral(".rvxclaim"),
                     orders({9}));
    f_->folder.write(
        QStringLiteral("program/RVX/VOORTGANG/voortgang.jsonl"),
        QStringLiteral("{\"answers\":{},\"claimedPath\":\"%1.%2.rvxclaim\",\"fileName\":\"secret.xml\","
                       "\"finished\":0,\"inboxPath\":\"%1\",\"keys\":{},\"token\":\"%2\"}\n")
            .arg(secret, token)
            .toUtf8());
    restart();
    poller_->RVXControllerTimer();
    QCOMPARE(dispatch_->rides.size(), 0);
    QCOMPARE(outbox(), (QMap<QString, QByteArray>{}));
    QCOMPARE(f_->folder.list(QStringLiteral("elsewhere")).size(), 1);
    QCOMPARE(f_->logTexts().filter(QStringLiteral("buiten de inkomende map")).size(), 1);
}

void TestClaimedFiles::swappedClaimedFileIsNotRead_data() {
    QTest::addColumn<QString>("swap");
    QTest::newRow("link to a private file") << QStringLiteral("link");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("another regular file") << QStringLiteral("file");
}

// Whoever writes the inbox can replace a claimed file while its orders wait (here for a locked
// database): the resume reads nothing but the file that was claimed, never blocks and never follows a link.
void TestClaimedFiles::swappedClaimedFileIsNotRead() {
    QFETCH(QString, swap);
    drop(QStringLiteral("a.xml"), orders({1}));
    bool locked = true;
    dispatch_->onStage = [&](const QString &at, const QString &) {
        if (at == QStringLiteral("booking") && locked)
            throw RecordWaits(QStringLiteral("database is locked"));
    };
    poller_->RVXControllerTimer();
    const QStringList claimed = f_->inboxEntries();
    QCOMPARE(claimed.size(), 1);
    const QString path = f_->folder.path(QStringLiteral("in/") + claimed.constFirst());
    QVERIFY(QFile::remove(path));
    const QByteArray other = orders({2});
    if (swap == u"link")
        QVERIFY(QFile::link(f_->folder.write(QStringLiteral("private.xml"), other), path));
    else if (swap == u"zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (swap == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (swap == u"folder")
        f_->folder.mkdir(QStringLiteral("in/") + claimed.constFirst());
    else
        f_->folder.write(QStringLiteral("in/") + claimed.constFirst(), other);

    locked = false;
    f_->clock.advanceMs(10000);
    poller_->RVXControllerTimer();
    QCOMPARE(dispatch_->rides.size(), 0);
    QCOMPARE(outbox(), (QMap<QString, QByteArray>{}));
    QVERIFY2(!f_->logTexts().filter(claimed.constFirst()).isEmpty(), qPrintable(f_->logTexts().join(u'\n')));
}

void TestClaimedFiles::answerThatCannotBeNamedIsRefusedBeforeTheRideIsStored() {
    dispatch_->unnameable = QStringLiteral("2");
    drop(QStringLiteral("a.xml"), orders({1, 2, 3}));
    poller_->RVXControllerTimer();
    QCOMPARE(dispatch_->ridesPerOrder(),
             (QMap<QString, int>{{QStringLiteral("1"), 1}, {QStringLiteral("3"), 1}}));
    // Refused as a refusal without an identifier is answered.
    QCOMPARE(outbox(), (QMap<QString, QByteArray>{{QStringLiteral("Vorta_1_1_0.xml"), "1:1"},
                                                  {QStringLiteral("Vorta_2__0.xml"), ":2"},
                                                  {QStringLiteral("Vorta_1_3_0.xml"), "3:1"}}));
    QCOMPARE(f_->inboxEntries(), QStringList());
}

void TestClaimedFiles::unreadableProgressRecordIsReportedOnce_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("reported");
    const QByteArray done = "{\"token\":\"y\",\"done\":true}\n";
    // A write cut off by a stop or a power cut: the step it was written for never happened.
    QTest::newRow("last line cut off") << QByteArray("{\"token\":\"x\",\"claimedPath\":") << false;
    QTest::newRow("zeros at the end") << done + QByteArray(16, '\0') << false;
    QTest::newRow("unreadable line") << "not a state\n" + done << true;
    QTest::newRow("answer without its folder")
        << "{\"token\":\"x\",\"claimedPath\":\"/nowhere\",\"finished\":0,\"answers\":{\"0\":{\"names\":"
           "\"a.xml\"}}}\n" +
               done
        << true;
    // Two claims of one file would book its orders twice.
    QTest::newRow("claimed file of another claim")
        << "{\"token\":\"x\",\"claimedPath\":\"/nowhere/a.xml.x.rvxclaim\",\"finished\":0}\n"
           "{\"token\":\"z\",\"claimedPath\":\"/nowhere/a.xml.x.rvxclaim\",\"finished\":0}\n" +
               done
        << true;
}

void TestClaimedFiles::unreadableProgressRecordIsReportedOnce() {
    QFETCH(QByteArray, content);
    QFETCH(bool, reported);
    f_->folder.write(QStringLiteral("program/RVX/VOORTGANG/voortgang.jsonl"), content);
    drop(QStringLiteral("a.xml"), orders({1}));
    poller_->RVXControllerTimer();
    poller_->RVXControllerTimer();
    // (A readable line whose file lies outside the inbox is reported too, in a line of its own.)
    QCOMPARE(f_->logTexts().filter(QStringLiteral("onleesbaar")).size(), reported ? 1 : 0);
    QCOMPARE(dispatch_->ridesPerOrder(), (QMap<QString, int>{{QStringLiteral("1"), 1}}));
}

QTEST_GUILESS_MAIN(TestClaimedFiles)
#include "test_claimedfiles.moc"
