// The systemd unit as systemd reads it, checked without a running systemd.
#include "testfolder.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

class TestServiceUnit : public QObject {
    Q_OBJECT

private slots:
    void systemdAcceptsIt();
    void workingFolderIsWritable();
    void exposureIsLow();
};

namespace {

QString unitText() {
    QFile file(QStringLiteral(RVX_SOURCE_DIR "/packaging/dravelrvx.service"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing unit file");
    return QString::fromUtf8(file.readAll());
}

// The values of one key, each of its lines split at white space.
QStringList values(const QString &unit, const QString &key) {
    QStringList all;
    const QRegularExpression line(QLatin1Char('^') + key + QStringLiteral("=(.*)$"),
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(unit); it.hasNext();)
        all += it.next().captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return all;
}

} // namespace

// The real program takes the place of the installed one, so that verify can check the command as well.
void TestServiceUnit::systemdAcceptsIt() {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed (package systemd); the unit was not checked");
    QString unit = unitText();
    QVERIFY(unit.contains(u"\nExecStart=/usr/bin/dravelrvxd "));
    unit.replace(u"\nExecStart=/usr/bin/dravelrvxd "_qs,
                 u"\nExecStart="_qs + QStringLiteral(RVX_SERVICE_PROGRAM) + u' ');
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("dravelrvx.service"), unit.toUtf8());

    QProcess verify;
    verify.start(analyze, {u"verify"_qs, path});
    QVERIFY(verify.waitForFinished(60000));
    const QByteArray complaints = verify.readAllStandardError() + verify.readAllStandardOutput();
    QVERIFY2(complaints.isEmpty(), complaints.constData());
    QCOMPARE(verify.exitCode(), 0);
}

// Under ProtectSystem=strict the whole file system is read-only: a working folder left out of the
// writable paths would make every scan fail.
void TestServiceUnit::workingFolderIsWritable() {
    const QString unit = unitText();
    const QStringList command = values(unit, u"ExecStart"_qs);
    // The service program, which needs no display and no widget library.
    QCOMPARE(command.value(0), u"/usr/bin/dravelrvxd"_qs);
    const qsizetype at = command.indexOf(u"--folder");
    QVERIFY(at > 0 && at + 1 < command.size());
    const QString folder = command.at(at + 1);
    QCOMPARE(values(unit, u"ProtectSystem"_qs), QStringList{u"strict"_qs});
    QVERIFY2(values(unit, u"ReadWritePaths"_qs).contains(folder), qPrintable(folder));
    QCOMPARE(u"/var/lib/"_qs + values(unit, u"StateDirectory"_qs).value(0), folder);
}

// The service reads files that another party writes: what it may do beyond its job stays small.
// systemd rates the unit from 0 (nothing exposed) to 10; 2.5 and below is its "OK".
void TestServiceUnit::exposureIsLow() {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed (package systemd); the unit was not rated");
    QProcess security;
    security.start(analyze, {u"security"_qs, u"--offline=yes"_qs,
                             QStringLiteral(RVX_SOURCE_DIR "/packaging/dravelrvx.service")});
    QVERIFY(security.waitForFinished(60000));
    const QString report = QString::fromUtf8(security.readAllStandardOutput());
    const QRegularExpressionMatch overall =
        QRegularExpression(u"Overall exposure level for dravelrvx\\.service: (\\d+\\.\\d)"_qs).match(report);
    QVERIFY2(overall.hasMatch(), qPrintable(report + QString::fromUtf8(security.readAllStandardError())));
    QVERIFY2(overall.captured(1).toDouble() <= 2.5, qPrintable(report));
}

QTEST_GUILESS_MAIN(TestServiceUnit)
#include "test_serviceunit.moc"
