/*
 * Checks VersionInfo, which turns a built version string into a list of name=value entries once
 * ReadInfo is called, along with a read status. Each part is read as a number, so leading zeros go
 * and missing parts become 0. More than four parts, a part above 65535, a part that is not a
 * number, or no string at all give no entries and NoVersionResource.
 */
#include "core/platform/versioninfo.h"

#include <QTest>

class TestVersionInfo : public QObject {
    Q_OBJECT

private slots:
    void thisBuildCarriesTheProjectVersion();
    void versionNumbers_data();
    void versionNumbers();
    void valueLookup();
    void secondReadReplacesTheList();
};

void TestVersionInfo::thisBuildCarriesTheProjectVersion() {
    VersionInfo info;
    info.ReadInfo();
    QCOMPARE(info.Status(), VersionInfo::ReadStatus::Read);
    // The default constructor takes the version the build was given, so this expected value must
    // follow the project's version.
    QCOMPARE(info.value(u"InternalFileVersion"), QStringLiteral("9.0.0.4"));
}

void TestVersionInfo::versionNumbers_data() {
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("fileVersion"); // empty: no version to show

    QTest::newRow("no fixed width") << QStringLiteral("10.2.0.15") << QStringLiteral("10.2.0.15");
    QTest::newRow("leading zeros") << QStringLiteral("09.00.0.004") << QStringLiteral("9.0.0.4");
    // 3.1 gains two zero parts to make four.
    QTest::newRow("missing parts") << QStringLiteral("3.1") << QStringLiteral("3.1.0.0");
    // 65535 is the largest value a part may have; the next row shows one more is refused.
    QTest::newRow("largest") << QStringLiteral("65535.0.0.65535") << QStringLiteral("65535.0.0.65535");
    QTest::newRow("too large") << QStringLiteral("65536.0.0.0") << QString();
    QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << QString();
    QTest::newRow("not a number") << QStringLiteral("9.0.x.4") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestVersionInfo::versionNumbers() {
    QFETCH(QString, built);
    QFETCH(QString, fileVersion);
    VersionInfo info(built);
    info.ReadInfo();
    QCOMPARE(info.value(u"InternalFileVersion"), fileVersion);
    QCOMPARE(info.Status(), fileVersion.isEmpty() ? VersionInfo::ReadStatus::NoVersionResource
                                                  : VersionInfo::ReadStatus::Read);
    // The list is empty exactly when no version could be read.
    QCOMPARE(info.Info().isEmpty(), fileVersion.isEmpty());
}

void TestVersionInfo::valueLookup() {
    VersionInfo info(QStringLiteral("1.2.3.4"));
    QCOMPARE(info.value(u"InternalFileVersion"), QString()); // nothing before the first read
    info.ReadInfo();
    // The file version is the first entry in the list.
    QCOMPARE(info.Info().first(), QStringLiteral("InternalFileVersion=1.2.3.4"));
    // The product version comes from the same built string as the file version.
    QCOMPARE(info.value(u"InternalProductVersion"), QStringLiteral("1.2.3.4"));
    QCOMPARE(info.value(u"CompanyName"), QString());
    QCOMPARE(info.value(u"Internal"), QString()); // a name matches whole, not as a prefix
}

void TestVersionInfo::secondReadReplacesTheList() {
    VersionInfo info(QStringLiteral("1.2.3.4"));
    info.ReadInfo();
    const QStringList first = info.Info();
    info.ReadInfo();
    // Reading a second time gives the same list, not one with every entry twice.
    QCOMPARE(info.Info(), first);
}

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "test_versioninfo.moc"
