#include "core/platform/systemzone.h"

#include "testfolder.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <ctime>

namespace {

// A winter instant, so that no summer time is in play: 15 January 2026, 12:00 UTC.
constexpr qint64 winterInstant = 1768478400;

int localOffsetSeconds() {
    return QDateTime::fromSecsSinceEpoch(winterInstant).offsetFromUtc();
}

QString zoneFile(const QString &name) {
    return QStringLiteral("/usr/share/zoneinfo/") + name;
}

// Puts the zone `name` at `path` the way an administrator's tool does: a new file, or a new link,
// renamed over the old one.
void placeZone(const TestFolder &folder, const QString &path, const QString &name, bool asLink) {
    const QString fresh = folder.path(QStringLiteral("new zone"));
    QFile::remove(fresh);
    QVERIFY(asLink ? QFile::link(zoneFile(name), fresh) : QFile::copy(zoneFile(name), fresh));
    QVERIFY(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0);
}

} // namespace

class TestSystemZone : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aReplacedZoneIsFollowed_data();
    void aReplacedZoneIsFollowed();
    void aGivenZoneStands();

private:
    QByteArray startTz_;
    bool startTzSet_ = false;
};

void TestSystemZone::init() {
    startTzSet_ = qEnvironmentVariableIsSet("TZ");
    startTz_ = qgetenv("TZ");
    qunsetenv("TZ");
    ::tzset();
}

void TestSystemZone::cleanup() {
    systemzone::release();
    if (startTzSet_)
        qputenv("TZ", startTz_);
    else
        qunsetenv("TZ");
    ::tzset();
}

void TestSystemZone::aReplacedZoneIsFollowed_data() {
    QTest::addColumn<bool>("asLink");
    QTest::newRow("a file replaced") << false;
    QTest::newRow("a link pointed elsewhere") << true;
}

// The zone is read once, not at every reading of the time, and again once followed.
void TestSystemZone::aReplacedZoneIsFollowed() {
    QFETCH(bool, asLink);
    if (!QFile::exists(zoneFile(QStringLiteral("Asia/Tokyo"))))
        QSKIP("tzdata is not installed");
    TestFolder folder;
    const QString localtime = folder.path(QStringLiteral("localtime"));
    placeZone(folder, localtime, QStringLiteral("Europe/Amsterdam"), asLink);

    systemzone::hold(QFile::encodeName(localtime));
    QVERIFY(systemzone::isHeld());
    QCOMPARE(qgetenv("TZ"), QFile::encodeName(localtime).prepend(':'));
    QCOMPARE(localOffsetSeconds(), 3600);

    placeZone(folder, localtime, QStringLiteral("Asia/Tokyo"), asLink);
    QCOMPARE(localOffsetSeconds(), 3600);
    systemzone::follow();
    QCOMPARE(localOffsetSeconds(), 9 * 3600);
    QCOMPARE(qgetenv("TZ"), QFile::encodeName(localtime).prepend(':'));
}

// A TZ the program was started with is the operator's choice: neither named anew nor followed.
void TestSystemZone::aGivenZoneStands() {
    if (!QFile::exists(zoneFile(QStringLiteral("Asia/Tokyo"))))
        QSKIP("tzdata is not installed");
    TestFolder folder;
    const QString localtime = folder.path(QStringLiteral("localtime"));
    placeZone(folder, localtime, QStringLiteral("Europe/Amsterdam"), false);
    qputenv("TZ", "Asia/Tokyo");
    ::tzset();

    systemzone::hold(QFile::encodeName(localtime));
    QVERIFY(!systemzone::isHeld());
    systemzone::follow();
    QCOMPARE(qgetenv("TZ"), QByteArray("Asia/Tokyo"));
    QCOMPARE(localOffsetSeconds(), 9 * 3600);
}

QTEST_GUILESS_MAIN(TestSystemZone)
#include "test_systemzone.moc"
