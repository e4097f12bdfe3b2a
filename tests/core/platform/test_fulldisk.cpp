#include "core/delivery/bookingport.h"
#include "core/delivery/inboxpoller.h"
#include "core/delivery/progressjournal.h"
#include "core/log/activitylog.h"
#include "core/platform/atomicfile.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settingsfile.h"
#include "core/update/updatedownload.h"

#include "answering.h"
#include "corefixture.h"
#include "downloadfixture.h"
#include "testhttpserver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// A tmpfs of 64 KiB mounted on a folder for one test and filled to its last byte, so that every write
// into the folder meets a full disk. Unmounted when the test ends.
class FullDisk {
public:
    explicit FullDisk(const QString &folder)
        : folder_(folder) {
        QDir().mkpath(folder_);
        if (::geteuid() != 0) {
            problem_ = QStringLiteral("a full disk needs a tmpfs, which only root may mount");
            return;
        }
        if (::mount("rvxfulldisk", QFile::encodeName(folder_).constData(), "tmpfs", 0, "size=64k") != 0) {
            problem_ = QStringLiteral("mounting a tmpfs is not permitted here: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted_ = true;
    }
    ~FullDisk() {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }

    const QString &problem() const { return problem_; }

    // What was there before the disk filled up stays readable, and is what the test compares with.
    void fill() {
        QFile filler(folder_ + QStringLiteral("/.filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            qFatal("cannot make the filler");
        for (const QByteArray block(4096, 'f'); filler.write(block) == block.size();) {
        }
        while (filler.write("f", 1) == 1) {
        }
        before_ = contents();
    }
    // Every file of the folder with its bytes, the filler left out.
    QMap<QString, QByteArray> contents() const {
        QMap<QString, QByteArray> files;
        const QDir dir(folder_);
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QFile file(dir.filePath(name));
            if (name != u".filler" && file.open(QIODevice::ReadOnly))
                files.insert(name, file.readAll());
            else if (name != u".filler")
                files.insert(name, "(not a readable file)");
        }
        return files;
    }
    const QMap<QString, QByteArray> &before() const { return before_; }

private:
    QString folder_;
    QString problem_;
    bool mounted_ = false;
    QMap<QString, QByteArray> before_;
};

// Books nothing; remembers which records reached it.
class CountingOrders final : public BookingPort, public AnswerForm {
public:
    Booked VerwerkRit(QString, const KeyForRide &) override {
        ++booked;
        return {true, {}};
    }
    QStringList newTemporaryKeys(int) override { return {}; }
    StoredRide finishStored(QStringView, const QString &) override { return {}; }
    QByteArray bytes(const QString &, const QString &) const override { return {}; }
    QStringList names(const QString &, const QString &) const override { return {}; }
    int booked = 0;
};

// One claim's state as the progress journal writes it.
QByteArray journalLine(const QString &token) {
    return QStringLiteral("{\"answers\":{},\"claimedPath\":\"/in/a.xml.%1.rvxclaim\",\"fileName\":\"a.xml\","
                          "\"finished\":0,\"inboxPath\":\"/in/a.xml\",\"keys\":{},\"token\":\"%1\"}\n")
        .arg(token)
        .toUtf8();
}

const QByteArray order = "<?xml version=\"1.0\"?>\r\n<exchanges version=\"3.0\">\r\n<order_exchange>\r\n"
                         "<orderId>7</orderId>\r\n</order_exchange>\r\n</exchanges>\r\n";

enum class Writer {
    Acknowledgement,
    AcknowledgementBackup,
    StagedAnswers,
    IncomingBackup,
    ProgressJournal,
    SettingsFile,
    LogDump,
    Download
};

} // namespace

Q_DECLARE_METATYPE(Writer)

// Every file the bridge writes, on a disk that is full: the failure is raised where the operator or the
// caller sees it, nothing in the folder becomes empty or partial, and what was there stays as it was.
class TestFullDisk : public QObject {
    Q_OBJECT

private slots:
    void nothingIsLostOrHalfWritten_data();
    void nothingIsLostOrHalfWritten();

private:
    // Runs the writer on the full folder; returns the failure as the caller or the operator learns it.
    QString runWriter(Writer writer, CoreFixture &core, const QString &folder);
};

void TestFullDisk::nothingIsLostOrHalfWritten_data() {
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("folder"); // relative to the core fixture's folder
    QTest::addColumn<QString>("earlierFile");
    QTest::newRow("acknowledgement") << Writer::Acknowledgement << "out"
                                     << "Vorta_1_7_010.xml";
    QTest::newRow("backup copy of the acknowledgement")
        << Writer::AcknowledgementBackup << "program/RVX/BACKUPS/UIT"
        << "Vorta_1_7_010.xml";
    QTest::newRow("staged answers synced together") << Writer::StagedAnswers << "out"
                                                    << "Vorta_1_7_010.xml";
    QTest::newRow("incoming backup") << Writer::IncomingBackup << "program/RVX/BACKUPS/IN"
                                     << "earlier.xml";
    QTest::newRow("progress journal") << Writer::ProgressJournal << "program/RVX/VOORTGANG"
                                      << "voortgang.jsonl";
    QTest::newRow("settings file") << Writer::SettingsFile << "conf"
                                   << "DravelRVX.xml";
    QTest::newRow("log dump") << Writer::LogDump << "program/RVX"
                              << "01012600000010.TXT";
    QTest::newRow("download target") << Writer::Download << "program/TempDownloads"
                                     << "setup.exe";
}

void TestFullDisk::nothingIsLostOrHalfWritten() {
    QFETCH(Writer, writer);
    QFETCH(QString, folder);
    QFETCH(QString, earlierFile);
    CoreFixture core;
    // The clock stands where the earlier acknowledgement's and log dump's names say: the writers aim at
    // the very names that already hold a file.
    core.clock.set(QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)));
    const QString path = core.folder.path(folder);
    FullDisk disk(path);
    if (!disk.problem().isEmpty())
        QSKIP(qPrintable(disk.problem()));
    QByteArray earlier("what was written before");
    if (writer == Writer::SettingsFile)
        earlier = "<?xml version=\"1.0\"?>\r\n<Configuration>\r\n  <Hoofdscherm>\r\n"
                  "    <RVX_Controle_Checked>TRUE</RVX_Controle_Checked>\r\n"
                  "  </Hoofdscherm>\r\n</Configuration>\r\n";
    else if (writer == Writer::ProgressJournal)
        earlier = journalLine(QStringLiteral("1"));
    core.folder.write(folder + QLatin1Char('/') + earlierFile, earlier);
    disk.fill();

    const QString failure = runWriter(writer, core, path);

    QVERIFY2(failure.contains(QRegularExpression(
                 QStringLiteral("No space left on device|niet (aanmaken|schrijven|opslaan)"))),
             qPrintable(failure));
    QCOMPARE(disk.contents(), disk.before());
}

QString TestFullDisk::runWriter(Writer writer, CoreFixture &core, const QString &folder) {
    switch (writer) {
    case Writer::Acknowledgement:
    case Writer::AcknowledgementBackup:
        try {
            answerAsTheBridgeDoes(core.settings, core.clock, core.folders, QStringLiteral("7"),
                                  QStringLiteral("1"));
        } catch (const RvxError &error) {
            return error.message();
        }
        return {};
    case Writer::StagedAnswers:
        try {
            FileBatch batch;
            batch.add(folder + QStringLiteral("/.rvx-1-0.tmp"), "answer one");
            batch.add(folder + QStringLiteral("/.rvx-1-1.tmp"), "answer two");
            batch.commit();
        } catch (const RvxError &error) {
            return error.message();
        }
        return {};
    case Writer::IncomingBackup: {
        core.folder.write(QStringLiteral("in/order.xml"), order);
        CountingOrders orders;
        InboxPoller poller(core.settings, core.log, core.operatorPort, orders, orders, core.folders,
                           core.clock);
        poller.RVXControllerTimer();
        // The order is neither booked nor let go: it waits in the inbox for a backup that can be made.
        if (orders.booked != 0 || core.folder.read(QStringLiteral("in/order.xml")) != order)
            return QStringLiteral("the order left the inbox without its backup");
        return core.log.lines().join(QLatin1Char('\n'));
    }
    case Writer::ProgressJournal: {
        // A claim on record, then the next step's state: the failed write must not leave a cut-off line
        // that would spoil the state written after it.
        ::ProgressJournal journal(folder);
        const QList<ProgressRecord> open = journal.load();
        if (open.size() != 1)
            return QStringLiteral("the claim on record was not read back");
        ProgressRecord next = open.constFirst();
        for (int index = 0; index < 400; ++index) // more than the page the earlier state lies in
            next.keys.insert(index, QStringLiteral("P2026010100000011%1").arg(index));
        try {
            journal.write({&next}, ProgressJournal::Durability::Synced);
        } catch (const RvxError &error) {
            return error.message();
        }
        return {};
    }
    case Writer::SettingsFile: {
        SettingsFile file(folder + QStringLiteral("/DravelRVX.xml"));
        file.LoadSettingsFile();
        WindowPlacement placement;
        file.RestoreSettings(core.settings, placement);
        core.settings.setText(Setting::RVX_FILTER, QStringLiteral("changed"));
        file.SaveSettings(core.settings, placement);
        // At program end nobody is left to tell but the program's error output.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Kan bestand .*DravelRVX.xml")));
        file.FlushSettingsFile();
        return QStringLiteral("niet schrijven");
    }
    case Writer::LogDump:
        core.log.append(QStringLiteral(" - order: 7"));
        try {
            core.log.closeTimeDump();
        } catch (const RvxError &error) {
            return error.message();
        }
        return {};
    case Writer::Download: {
        TestHttpServer server;
        if (!server.start())
            return QStringLiteral("no test server");
        server.serve("/setup.exe", TestReply::withBody(QByteArray(200 * 1024, 'b')));
        DownloadFixture download;
        UpdateDownloadContext context = download.context();
        context.folders = core.folders;
        UpdateDownload run(offerOf(server.url(QStringLiteral("/setup.exe"))), context);
        try {
            run.run();
        } catch (const RvxError &error) {
            if (!download.handedOver.isEmpty())
                return QStringLiteral("a partial download was handed over");
            return error.message();
        }
        return {};
    }
    }
    return {};
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "test_fulldisk.moc"
