// New files are picked up when their writer finishes them, without waiting for the tick. The tick is
// an hour away in these tests, so whatever is booked was started by the watch.
#include "core/bridge/bridgecore.h"
#include "core/delivery/inboxpoller.h"
#include "core/inbox/inboxwatch.h"
#include "core/platform/clock.h"
#include "core/settings/settings.h"

#include "corefixture.h"
#include "recordingorders.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int anHourMs = 3600 * 1000;

QByteArray orderFile(int id) {
    return "<?xml version=\"1.0\"?>\r\n<exchanges version=\"3.0\">\r\n<order_exchange>\r\n<orderId>" +
           QByteArray::number(id) + "</orderId>\r\n</order_exchange>\r\n</exchanges>\r\n";
}

QString orderIdOf(const QStringList &record) {
    return record.value(1).section(u'>', 1).section(u'<', 0, 0);
}

// No file descriptor can be opened while it lives, as when the process has used up its share.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit limit = saved_;
        limit.rlim_cur = rlim_t(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

// The process acts as another user (nobody) while it lives, as a bridge that runs as a user of its own
// and reads files written by RVX's user; every folder of the test is opened to it.
class ActingAsAnotherUser {
public:
    explicit ActingAsAnotherUser(const QString &folder) {
        QDirIterator folders(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QFile::setPermissions(folder, QFile::Permissions(0x7777));
        while (folders.hasNext())
            QFile::setPermissions(folders.next(), QFile::Permissions(0x7777));
        ok_ = ::seteuid(65534) == 0;
    }
    ~ActingAsAnotherUser() {
        if (ok_ && ::seteuid(0) != 0)
            qFatal("cannot act as root again");
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

} // namespace

class TestInboxWatch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void finishedFileIsBookedWithoutTheTick_data();
    void finishedFileIsBookedWithoutTheTick();
    void burstOfFilesGivesOneScan();
    void fileStillOpenIsNotTakenEarly();
    void fileFinishedDuringAScanIsTakenRightAfterIt();
    void fileOfAnotherUserIsTakenAfterTheStabilityPeriod_data();
    void fileOfAnotherUserIsTakenAfterTheStabilityPeriod();
    void followsTheInboxSetting();
    void watchResumesAfterTheFolderIsBack_data();
    void watchResumesAfterTheFolderIsBack();
    void withoutInotifyTheTickGoesOn();
    void theRunningBridgeWatchesItsInbox();

private:
    void startWatch() { watch_ = std::make_unique<InboxWatch>(f_->settings, *poller_); }
    QString inbox(const QString &name = QString()) const { return f_->folder.path(u"in/"_qs + name); }
    void write(const QString &path, int id) const;
    QStringList bookedIds() const;

    std::unique_ptr<CoreFixture> f_;
    std::unique_ptr<RecordingOrders> orders_;
    std::unique_ptr<InboxPoller> poller_;
    std::unique_ptr<InboxWatch> watch_;
};

void TestInboxWatch::init() {
    f_ = std::make_unique<CoreFixture>();
    orders_ = std::make_unique<RecordingOrders>();
    orders_->book = [](const QStringList &record) -> Booked {
        return {true, orderIdOf(record)};
    };
    poller_ = std::make_unique<InboxPoller>(f_->settings, f_->log, f_->operatorPort, *orders_, *orders_,
                                            f_->folders, f_->clock);
    poller_->RVXController().setInterval(anHourMs);
    poller_->RVXController().start();
    startWatch();
}

void TestInboxWatch::cleanup() {
    watch_.reset();
    poller_.reset();
    orders_.reset();
    f_.reset();
}

void TestInboxWatch::write(const QString &path, int id) const {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(orderFile(id)), orderFile(id).size());
    file.close();
}

QStringList TestInboxWatch::bookedIds() const {
    QStringList ids;
    for (const QStringList &record : orders_->records)
        ids.append(orderIdOf(record));
    return ids;
}

void TestInboxWatch::finishedFileIsBookedWithoutTheTick_data() {
    QTest::addColumn<QString>("writtenAs");
    QTest::addColumn<QString>("finishedAs");
    QTest::newRow("written in place") << u"in/a.xml"_qs << u"in/a.xml"_qs;
    QTest::newRow("upper-case name") << u"in/A.XML"_qs << u"in/A.XML"_qs;
    QTest::newRow("renamed in the inbox") << u"in/a.tmp"_qs << u"in/a.xml"_qs;
    QTest::newRow("moved in from elsewhere") << u"program/a.xml"_qs << u"in/a.xml"_qs;
}

void TestInboxWatch::finishedFileIsBookedWithoutTheTick() {
    QFETCH(QString, writtenAs);
    QFETCH(QString, finishedAs);
    QVERIFY(watch_->isWatching());
    write(f_->folder.path(writtenAs), 7);
    if (writtenAs != finishedAs)
        QVERIFY(QFile::rename(f_->folder.path(writtenAs), f_->folder.path(finishedAs)));

    QTRY_COMPARE(orders_->acknowledgements, QStringList{u"7:1"_qs});
    QVERIFY(QDir(inbox()).isEmpty());
    // Afterwards the timer counts its interval from the end of that scan, as after a tick.
    QVERIFY(poller_->RVXController().isActive());
    QVERIFY(poller_->RVXController().remainingTime() > anHourMs - 60000);
}

void TestInboxWatch::burstOfFilesGivesOneScan() {
    QSignalSpy scans(poller_.get(), &InboxPoller::scanFinished);
    for (int id = 1; id <= 5; ++id)
        write(inbox(QStringLiteral("order%1.xml").arg(id)), id);
    QTRY_COMPARE(orders_->records.size(), 5);
    QTest::qWait(InboxWatch::settleMs * 2);
    QCOMPARE(scans.size(), 1);
}

void TestInboxWatch::fileStillOpenIsNotTakenEarly() {
    QFile open(inbox(u"open.xml"_qs));
    QVERIFY(open.open(QIODevice::WriteOnly));
    QVERIFY(open.write(orderFile(1)) > 0);
    QVERIFY(open.flush());
    write(inbox(u"closed.xml"_qs), 2);

    QTRY_COMPARE(bookedIds(), QStringList{u"2"_qs});
    QVERIFY(QFile::exists(inbox(u"open.xml"_qs)));
    QVERIFY(f_->log.lines().isEmpty());

    open.close();
    QTRY_COMPARE(bookedIds(), (QStringList{u"2"_qs, u"1"_qs}));
}

// The file arrives after the scan listed the folder: the scan must not start another one inside itself,
// and the file must not wait for the tick.
void TestInboxWatch::fileFinishedDuringAScanIsTakenRightAfterIt() {
    write(inbox(u"first.xml"_qs), 1);
    bool written = false;
    f_->operatorPort.onPendingEvents = [&] {
        if (std::exchange(written, true))
            return;
        write(inbox(u"second.xml"_qs), 2);
        QTest::qWait(InboxWatch::settleMs * 3); // the window handles its events; the watch fires here
        QVERIFY(orders_->records.isEmpty());
    };
    poller_->RVXControllerTimer();
    QCOMPARE(bookedIds(), QStringList{u"1"_qs});

    QTRY_COMPARE(bookedIds(), (QStringList{u"1"_qs, u"2"_qs}));
}

void TestInboxWatch::fileOfAnotherUserIsTakenAfterTheStabilityPeriod_data() {
    QTest::addColumn<QByteArray>("name"); // as the file system holds it
    QTest::newRow("UTF-8 name") << QByteArray("a.xml");
    QTest::newRow("Windows-1252 name") << QByteArray("caf\xE9.xml");
}

// No read lease on another user's file: the first scan starts the stability period, one more after it
// takes the file, long before the tick.
void TestInboxWatch::fileOfAnotherUserIsTakenAfterTheStabilityPeriod() {
    QFETCH(QByteArray, name);
    if (::geteuid() != 0)
        QSKIP("acting as another user needs root");
    SystemClock clock;
    watch_.reset();
    poller_ = std::make_unique<InboxPoller>(f_->settings, f_->log, f_->operatorPort, *orders_, *orders_,
                                            f_->folders, clock);
    poller_->RVXController().setInterval(anHourMs);
    poller_->RVXController().start();
    startWatch();
    QSignalSpy scans(poller_.get(), &InboxPoller::scanFinished);

    write(inbox(u"a.tmp"_qs), 1);
    const QByteArray folder = QFile::encodeName(inbox(QString()));
    QCOMPARE(::rename(QByteArray(folder + "a.tmp").constData(), QByteArray(folder + name).constData()), 0);
    ActingAsAnotherUser bridgeUser(f_->folder.path());
    QVERIFY(bridgeUser.ok());
    QTRY_VERIFY(scans.size() == 1);
    QVERIFY(orders_->records.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(bookedIds(), QStringList{u"1"_qs}, 2 * InboxFileReader::stableForMs + 1000);
    QCOMPARE(scans.size(), 2);
    QVERIFY(f_->log.lines().isEmpty());
}

void TestInboxWatch::followsTheInboxSetting() {
    const QString other = f_->folder.mkdir(u"other"_qs);
    f_->settings.setText(Setting::xRVXInkomend, other);
    QVERIFY(watch_->isWatching());
    write(other + u"/a.xml"_qs, 3);
    QTRY_COMPARE(bookedIds(), QStringList{u"3"_qs});
}

void TestInboxWatch::watchResumesAfterTheFolderIsBack_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("missing at start") << u"missing"_qs;
    QTest::newRow("removed and made again") << u"remade"_qs;
    QTest::newRow("renamed and replaced") << u"replaced"_qs;
}

void TestInboxWatch::watchResumesAfterTheFolderIsBack() {
    QFETCH(QString, change);
    if (change == u"missing") {
        QVERIFY(QDir(inbox()).removeRecursively());
        watch_.reset();
        startWatch();
    } else if (change == u"remade") {
        QVERIFY(QDir(inbox()).removeRecursively());
    } else {
        QVERIFY(QDir().rename(inbox(), f_->folder.path(u"in.old"_qs)));
    }
    QTest::qWait(InboxWatch::settleMs); // the watch hears of it
    QVERIFY(!watch_->isWatching());
    f_->folder.mkdir(u"in"_qs);

    // Until the next scan only the tick finds the file.
    write(inbox(u"a.xml"_qs), 1);
    poller_->RVXControllerTimer();
    QCOMPARE(bookedIds(), QStringList{u"1"_qs});
    QVERIFY(watch_->isWatching());

    write(inbox(u"b.xml"_qs), 2);
    QTRY_COMPARE(bookedIds(), (QStringList{u"1"_qs, u"2"_qs}));
    if (change == u"replaced")
        QVERIFY(QDir(f_->folder.path(u"in.old"_qs)).isEmpty());
}

void TestInboxWatch::withoutInotifyTheTickGoesOn() {
    watch_.reset();
    {
        NoFreeDescriptors exhausted;
        startWatch();
    }
    QVERIFY(!watch_->isWatching());
    write(inbox(u"a.xml"_qs), 1);
    QTest::qWait(InboxWatch::settleMs * 2);
    QVERIFY(orders_->records.isEmpty());

    poller_->RVXControllerTimer();
    QCOMPARE(bookedIds(), QStringList{u"1"_qs});
    QVERIFY(f_->log.lines().isEmpty());
    // Once the system has a watch to give again, the next scan takes it.
    QVERIFY(watch_->isWatching());
    write(inbox(u"b.xml"_qs), 2);
    QTRY_COMPARE(bookedIds(), (QStringList{u"1"_qs, u"2"_qs}));
}

// Window and headless mode share these parts; the tick is not started here, so the watch must be.
void TestInboxWatch::theRunningBridgeWatchesItsInbox() {
    BridgeCore core(f_->folder.path(u"program"_qs), f_->clock, f_->operatorPort, *orders_, *orders_);
    core.settings.setFlag(Setting::RVX_Controle, true);
    core.settings.setText(Setting::xRVXInkomend, inbox());
    core.settings.setText(Setting::xRVXUitgaand, f_->folder.path(u"out"_qs));
    QVERIFY(!core.poller.RVXController().isActive());
    watch_.reset();
    poller_.reset();

    write(inbox(u"a.xml"_qs), 4);
    QTRY_COMPARE(bookedIds(), QStringList{u"4"_qs});
}

QTEST_GUILESS_MAIN(TestInboxWatch)
#include "test_inboxwatch.moc"
