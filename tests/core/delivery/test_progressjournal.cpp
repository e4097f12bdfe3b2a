// The claim ledger: what is written is read back whole, a write cut off or refused never spoils the states
// before it, and the file stays small.
#include "core/delivery/progressjournal.h"
#include "core/platform/rvxerror.h"
#include "testfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

class TestProgressJournal : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statesAreReadBackAsWritten();
    void cutOffLastLineIsPassedOver_data();
    void cutOffLastLineIsPassedOver();
    void growsNoFurtherThanItsLimit();
    void failedWriteIsCutBack();
    void copiedJournalIsNotResumed();

private:
    QString folder() const { return folder_->mkdir(QStringLiteral("VOORTGANG")); }
    QString journalPath() const { return folder_->path(QStringLiteral("VOORTGANG/voortgang.jsonl")); }

    std::unique_ptr<TestFolder> folder_;
};

namespace {

ProgressRecord claim(const QString &token) {
    ProgressRecord r;
    r.token = token;
    r.inboxPath = QStringLiteral("/in/") + token + QStringLiteral(".xml");
    r.claimedPath = r.inboxPath + QStringLiteral(".") + token + QStringLiteral(".rvxclaim");
    r.fileName = token + QStringLiteral(".xml");
    return r;
}

void write(ProgressJournal &journal, const ProgressRecord &r) {
    journal.write({&r}, ProgressJournal::Durability::Synced);
}

} // namespace

void TestProgressJournal::init() {
    folder_ = std::make_unique<TestFolder>();
}

void TestProgressJournal::cleanup() {
    folder_.reset();
}

void TestProgressJournal::statesAreReadBackAsWritten() {
    ProgressRecord a = claim(QStringLiteral("a"));
    a.keys = {{0, QStringLiteral("K1")}, {1, QStringLiteral("K2")}};
    ProgressRecord b = claim(QStringLiteral("b"));
    {
        ProgressJournal journal(folder());
        write(journal, a);
        write(journal, b);
        journal.finish(b); // goes to disk with the next write
        a.finished = 1;
        a.keys.remove(0);
        a.answers.insert(1, {{QStringLiteral("Vorta_1_7_1.xml"), QStringLiteral("Vorta_1_7_2.xml")},
                             QStringLiteral("/out"),
                             QStringLiteral("1")});
        write(journal, a);
    }
    QStringList unreadable;
    const QList<ProgressRecord> loaded = ProgressJournal(folder()).load(&unreadable);
    QCOMPARE(unreadable, QStringList());
    QCOMPARE(loaded.size(), 1);
    const ProgressRecord &r = loaded.first();
    QCOMPARE(r.token, a.token);
    QCOMPARE(r.inboxPath, a.inboxPath);
    QCOMPARE(r.claimedPath, a.claimedPath);
    QCOMPARE(r.fileName, a.fileName);
    QCOMPARE(r.finished, 1);
    QCOMPARE(r.keys, (QMap<int, QString>{{1, QStringLiteral("K2")}}));
    QCOMPARE(r.answers.value(1).names, a.answers.value(1).names);
    QCOMPARE(r.answers.value(1).folder, QStringLiteral("/out"));
    QCOMPARE(r.answers.value(1).code, QStringLiteral("1"));

    // The last claim done: nothing is left on disk.
    ProgressJournal journal(folder());
    journal.load();
    journal.finish(r);
    QVERIFY(!QFile::exists(journalPath()));
}

void TestProgressJournal::cutOffLastLineIsPassedOver_data() {
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("half a line") << QByteArray("{\"token\":\"a\",\"claimedPath\":\"/in/a.x");
    QTest::newRow("zeros of a power cut") << QByteArray(64, '\0');
}

// A stop in the middle of a write leaves at most an unfinished last line: the step it was written for never
// happened, so the state before it counts, and nothing is reported.
void TestProgressJournal::cutOffLastLineIsPassedOver() {
    QFETCH(QByteArray, tail);
    ProgressRecord a = claim(QStringLiteral("a"));
    {
        ProgressJournal journal(folder());
        write(journal, a);
    }
    QFile file(journalPath());
    QVERIFY(file.open(QIODevice::Append));
    file.write(tail);
    file.close();

    QStringList unreadable;
    const QList<ProgressRecord> loaded = ProgressJournal(folder()).load(&unreadable);
    QCOMPARE(unreadable, QStringList());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().finished, 0);
    QVERIFY(!folder_->read(QStringLiteral("VOORTGANG/voortgang.jsonl")).endsWith(tail));
}

// One claim of a huge file changes state thousands of times; the journal is written anew with the open
// claims instead of growing with every state.
void TestProgressJournal::growsNoFurtherThanItsLimit() {
    ProgressRecord a = claim(QStringLiteral("a"));
    ProgressJournal journal(folder());
    qint64 largest = 0;
    for (int n = 0; n < 6000; ++n) {
        a.finished = n;
        a.keys = {{n, QStringLiteral("K%1").arg(n)}};
        journal.write({&a}, ProgressJournal::Durability::Lazy);
        largest = qMax(largest, QFileInfo(journalPath()).size());
    }
    QVERIFY2(largest < 2 * 1024 * 1024, qPrintable(QString::number(largest)));
    const QList<ProgressRecord> loaded = ProgressJournal(folder()).load();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().finished, 5999);
}

// A write the file system refuses halfway (here: past the file size limit) must not leave a cut-off line
// in the middle of the journal, where it would spoil the state written after it.
void TestProgressJournal::failedWriteIsCutBack() {
    ProgressRecord a = claim(QStringLiteral("a"));
    ProgressJournal journal(folder());
    write(journal, a);
    const QByteArray before = folder_->read(QStringLiteral("VOORTGANG/voortgang.jsonl"));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit tight = original;
    tight.rlim_cur = rlim_t(before.size() + 20);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    a.finished = 1;
    bool refused = false;
    try {
        write(journal, a);
    } catch (const RvxError &) {
        refused = true;
    }
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &original), 0);
    QVERIFY(refused);
    QCOMPARE(folder_->read(QStringLiteral("VOORTGANG/voortgang.jsonl")), before);

    a.finished = 2;
    write(journal, a);
    QStringList unreadable;
    const QList<ProgressRecord> loaded = ProgressJournal(folder()).load(&unreadable);
    QCOMPARE(unreadable, QStringList());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().finished, 2);
}

// A program folder copied to set up a second bridge brings the first bridge's claims along; the copy must
// leave them to the bridge they belong to.
void TestProgressJournal::copiedJournalIsNotResumed() {
    {
        ProgressJournal journal(folder());
        write(journal, claim(QStringLiteral("a")));
    }
    const QString copy = folder_->mkdir(QStringLiteral("copy/VOORTGANG"));
    QVERIFY(QFile::copy(journalPath(), copy + QStringLiteral("/voortgang.jsonl")));

    ProgressJournal::Foreign foreign;
    QCOMPARE(ProgressJournal(copy).load(nullptr, &foreign).size(), 0);
    QVERIFY2(foreign.ownerFolder.endsWith(QStringLiteral("/VOORTGANG")) &&
                 !foreign.ownerFolder.contains(u"copy"),
             qPrintable(foreign.ownerFolder));
    QCOMPARE(foreign.setAside, copy + QStringLiteral("/voortgang.jsonl.1.vreemd"));
    QVERIFY(QFile::exists(foreign.setAside));
    QVERIFY(!QFile::exists(copy + QStringLiteral("/voortgang.jsonl")));

    // The bridge it belongs to still resumes it.
    foreign = {};
    QCOMPARE(ProgressJournal(folder()).load(nullptr, &foreign).size(), 1);
    QVERIFY(foreign.setAside.isEmpty());
}

QTEST_GUILESS_MAIN(TestProgressJournal)
#include "test_progressjournal.moc"
