// Publishing a staged file under the first free name of a list: never over another file, whoever took a
// name in the meantime, and safe to repeat after a stop.
#include "core/platform/freename.h"
#include "testfolder.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

class TestFreeName : public QObject {
    Q_OBJECT

private slots:
    void takesTheFirstFreeName_data();
    void takesTheFirstFreeName();
    void nameTakenBetweenCheckAndPublish();
    void repeatedAfterAnInterruptedPublish();
};

namespace {

const QStringList names = {QStringLiteral("a.xml"), QStringLiteral("b.xml"), QStringLiteral("c.xml")};

} // namespace

void TestFreeName::takesTheFirstFreeName_data() {
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("published"); // empty: every name taken
    QTest::newRow("all free") << QStringList() << QStringLiteral("a.xml");
    QTest::newRow("first taken") << QStringList{QStringLiteral("a.xml")} << QStringLiteral("b.xml");
    QTest::newRow("a folder of that name")
        << QStringList{QStringLiteral("a.xml/")} << QStringLiteral("b.xml");
    QTest::newRow("every name taken") << names << QString();
}

void TestFreeName::takesTheFirstFreeName() {
    QFETCH(QStringList, taken);
    QFETCH(QString, published);
    TestFolder folder;
    for (const QString &name : taken) {
        if (name.endsWith(u'/'))
            folder.mkdir(name.chopped(1));
        else
            folder.write(name, "earlier");
    }
    const QString staged = folder.write(QStringLiteral(".staged.tmp"), "answer");

    QCOMPARE(freename::anyFree(folder.path(), names), !published.isEmpty());
    QCOMPARE(freename::publish(staged, folder.path(), names), !published.isEmpty());
    for (const QString &name : taken) {
        if (!name.endsWith(u'/'))
            QCOMPARE(folder.read(name), QByteArray("earlier"));
    }
    if (published.isEmpty()) {
        QCOMPARE(folder.read(QStringLiteral(".staged.tmp")), QByteArray("answer")); // waits for a free name
        return;
    }
    QCOMPARE(folder.read(published), QByteArray("answer"));
    QVERIFY(!QFile::exists(staged));
}

void TestFreeName::nameTakenBetweenCheckAndPublish() {
    TestFolder folder;
    const QString staged = folder.write(QStringLiteral(".staged.tmp"), "answer");
    QVERIFY(freename::anyFree(folder.path(), names));
    folder.write(QStringLiteral("a.xml"), "another writer's");
    QVERIFY(freename::publish(staged, folder.path(), names));
    QCOMPARE(folder.read(QStringLiteral("a.xml")), QByteArray("another writer's"));
    QCOMPARE(folder.read(QStringLiteral("b.xml")), QByteArray("answer"));
}

// Stopped after the link and before the staged name went: the answer is out once, not twice.
void TestFreeName::repeatedAfterAnInterruptedPublish() {
    TestFolder folder;
    const QString staged = folder.write(QStringLiteral(".staged.tmp"), "answer");
    QCOMPARE(::link(QFile::encodeName(staged).constData(),
                    QFile::encodeName(folder.path(QStringLiteral("a.xml"))).constData()),
             0);
    QVERIFY(freename::publish(staged, folder.path(), names));
    QCOMPARE(folder.list(QString()), QStringList{QStringLiteral("a.xml")});
    // And once more, with nothing left to do.
    QVERIFY(freename::publish(staged, folder.path(), names));
    QCOMPARE(folder.list(QString()), QStringList{QStringLiteral("a.xml")});
}

QTEST_GUILESS_MAIN(TestFreeName)
#include "test_freename.moc"
