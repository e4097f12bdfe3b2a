// Several bridges, each with a program folder of its own, booking into one SQLite file that an admin
// replaces or deletes under them.
#include "core/database/adoconnection.h"
#include "core/database/databasefault.h"
#include "core/database/lookupquery.h"
#include "core/database/ridequery.h"
#include "core/database/sqlitefile.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"
#include "testdatabase.h"
#include "testfolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

struct Bridge {
    explicit Bridge(const QString &databasePath)
        : folders(folder.path())
        , ado(settings, folders)
        , rit(ado)
        , lookup(ado) {
        settings.setText(Setting::xLoginServer, QStringLiteral("sqlite:") + databasePath);
    }

    // One try, the way a resumed record goes: the ride is looked up under its key in the file the
    // connection is on, and stored only when it is not there, with its journal row in one transaction.
    void bookOnce(const QString &key) {
        lookup.setSql(QStringLiteral("select * from planning where pla_temp=?"));
        lookup.open({key});
        if (lookup.recordCount() > 0)
            return;
        rit.close();
        rit.setSql(QStringLiteral("SELECT * FROM PLANNING WHERE 1=0"));
        rit.open();
        rit.append();
        rit.setText(u"pla_temp", key);
        AdoConnection::Transaction transaction(ado);
        rit.post();
        ado.execute(QStringLiteral("INSERT INTO TRANSACTIES (tra_rit, tra_code) VALUES (?, 91)"),
                    {rit.storedIdentity().value_or(0)}, AdoConnection::Access::Write);
        transaction.commit();
    }

    // Tries until the ride is accepted; a passing fault makes the record wait, as a scan does.
    bool book(const QString &key) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            try {
                bookOnce(key);
                return true;
            } catch (const PassingDatabaseFault &) {
                QTest::qWait(100); // another bridge's lock, or the file changed under the connection
            }
        }
        return false;
    }

    TestFolder folder;
    Settings settings;
    ProgramFolders folders;
    AdoConnection ado;
    RideQuery rit;
    LookupQuery lookup;
};

// A connection of the test's own to a file, closed when it goes.
class Inspector {
public:
    explicit Inspector(const QString &path) {
        static int counter = 0;
        name_ = QStringLiteral("rvx-test-inspect-%1").arg(++counter);
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        database.setDatabaseName(path);
        database.open();
    }
    ~Inspector() { QSqlDatabase::removeDatabase(name_); }

    QStringList column(const QString &sql) const {
        QStringList values;
        QSqlQuery query(QSqlDatabase::database(name_, false));
        if (query.exec(sql)) {
            while (query.next())
                values.append(query.value(0).toString());
        }
        return values;
    }

private:
    QString name_;
};

QStringList keysIn(const QString &path) {
    return Inspector(path).column(QStringLiteral("SELECT pla_temp FROM planning ORDER BY pla_temp"));
}

QString integrityOf(const QString &path) {
    return Inspector(path).column(QStringLiteral("PRAGMA integrity_check")).join(u' ');
}

QByteArray hashOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// What the admin does: the file moves aside (so that the test can still read it), and a backup with a
// ride of its own takes its place, or nothing does.
void replaceFile(const QString &path, const QString &oldPath, bool withBackup) {
    QVERIFY(QFile::rename(path, oldPath));
    if (!withBackup)
        return;
    const QString backup = path + QStringLiteral(".backup");
    RVX_TRY(sqlitefile::createIfMissing(backup));
    QCOMPARE(Inspector(backup).column(QStringLiteral("INSERT INTO planning (pla_temp) VALUES ('BACKUP') "
                                                     "RETURNING pla_temp")),
             QStringList{QStringLiteral("BACKUP")});
    QVERIFY(QFile::rename(backup, path));
}

// Runs `action` once, inside the next commit on the bridge's connection: the file is replaced while
// a ride is being written.
std::function<void()> pendingInCommit;
int runPendingInCommit(void *) {
    if (pendingInCommit) {
        const auto action = std::move(pendingInCommit);
        pendingInCommit = nullptr;
        action();
    }
    return 0;
}

} // namespace

class TestSharedSqliteFile : public QObject {
    Q_OBJECT

private slots:
    void replacedFileIsLeftAloneAndRidesGoToTheLiveOne_data();
    void replacedFileIsLeftAloneAndRidesGoToTheLiveOne();
    void anotherBridgesTurnMakesTheRecordWait();
};

void TestSharedSqliteFile::replacedFileIsLeftAloneAndRidesGoToTheLiveOne_data() {
    QTest::addColumn<int>("bridgeCount");
    QTest::addColumn<bool>("withBackup");
    QTest::addColumn<bool>("duringACommit");
    for (const int count : {2, 3}) {
        for (const bool backup : {true, false}) {
            for (const bool inCommit : {false, true}) {
                QTest::addRow("%d bridges, %s%s", count, backup ? "replaced by a backup" : "deleted",
                              inCommit ? ", during a ride's commit" : "")
                    << count << backup << inCommit;
            }
        }
    }
}

void TestSharedSqliteFile::replacedFileIsLeftAloneAndRidesGoToTheLiveOne() {
    QFETCH(int, bridgeCount);
    QFETCH(bool, withBackup);
    QFETCH(bool, duringACommit);
    TestFolder shared;
    const QString path = shared.path(QStringLiteral("ritten.db"));
    const QString oldPath = shared.path(QStringLiteral("oud.db"));
    std::vector<std::unique_ptr<Bridge>> bridges;
    for (int i = 0; i < bridgeCount; ++i)
        bridges.push_back(std::make_unique<Bridge>(path));

    // The first bridge connects alone, so that its connection is the one the test can reach.
    RVX_TRY(bridges.front()->ado.open());
    const QStringList names = QSqlDatabase::connectionNames().filter(QStringLiteral("rvx-ado-"));
    QCOMPARE(names.size(), 1);
    const QVariant driverHandle = QSqlDatabase::database(names.front(), false).driver()->handle();
    sqlite3 *handle = *static_cast<sqlite3 *const *>(driverHandle.constData());
    QVERIFY(handle);
    sqlite3_commit_hook(handle, runPendingInCommit, nullptr);

    QStringList before;
    for (int i = 0; i < bridgeCount; ++i) {
        before.append(QStringLiteral("A%1").arg(i));
        QVERIFY(bridges[i]->book(before.last()));
    }

    QStringList inFlight;
    if (duringACommit) {
        pendingInCommit = [&] {
            replaceFile(path, oldPath, withBackup);
        };
        inFlight.append(QStringLiteral("W"));
        QVERIFY(bridges.front()->book(inFlight.last()));
        QVERIFY(!pendingInCommit);
    } else {
        replaceFile(path, oldPath, withBackup);
    }
    const QByteArray oldHash = hashOf(oldPath);

    QStringList after;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < bridgeCount; ++i) {
            after.append(QStringLiteral("B%1-%2").arg(i).arg(round));
            QVERIFY2(bridges[i]->book(after.last()), qPrintable(after.last()));
        }
    }
    for (const auto &bridge : bridges)
        bridge->ado.close();

    QCOMPARE(integrityOf(oldPath), QStringLiteral("ok"));
    QCOMPARE(hashOf(oldPath), oldHash);
    QStringList oldKeys = keysIn(oldPath);
    for (const QString &key : after)
        QVERIFY2(!oldKeys.contains(key), qPrintable(key));
    for (const QString &key : before)
        QVERIFY2(oldKeys.contains(key), qPrintable(key));

    QCOMPARE(integrityOf(path), QStringLiteral("ok"));
    QStringList expected = after + inFlight;
    if (withBackup)
        expected.append(QStringLiteral("BACKUP"));
    expected.sort();
    QCOMPARE(keysIn(path), expected); // each once
    QCOMPARE(Inspector(path).column(QStringLiteral("SELECT count(*) FROM TRANSACTIES t JOIN planning p ON "
                                                   "p.pla_id = t.tra_rit")),
             QStringList{QString::number(after.size() + inFlight.size())});
}

// While another bridge has its turn at the file (held here by the test), a statement does not run: the
// record waits as for any passing fault, and goes in once the turn is let go.
void TestSharedSqliteFile::anotherBridgesTurnMakesTheRecordWait() {
    TestFolder shared;
    const QString path = shared.path(QStringLiteral("ritten.db"));
    Bridge bridge(path);
    QVERIFY(bridge.book(QStringLiteral("A")));
    {
        const sqlitefile::SharedFileTurn otherBridge(path);
        try {
            bridge.bookOnce(QStringLiteral("B"));
            QFAIL("a statement ran during another bridge's turn");
        } catch (const PassingDatabaseFault &fault) {
            QVERIFY2(fault.message().contains(u"bezet door een andere bridge"), qPrintable(fault.message()));
        }
    }
    QVERIFY(bridge.book(QStringLiteral("B")));
    bridge.ado.close();
    QCOMPARE(keysIn(path), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

QTEST_GUILESS_MAIN(TestSharedSqliteFile)
#include "test_sharedsqlitefile.moc"
