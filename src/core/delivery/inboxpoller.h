#pragma once

#include "core/delivery/claimedfiles.h"
#include "core/delivery/signsoflife.h"
#include "core/inbox/hourlywarnings.h"
#include "core/inbox/inboxfilereader.h"
#include "core/inbox/scansource.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

#include <optional>

struct InboxEntry;
class ActivityLog;
class Clock;
class OperatorPort;
class ProgramFolders;
class Settings;

// The main loop of the bridge: every ten seconds it finishes the files it had claimed before, then takes
// the XML files out of the inbox, cuts them into order records and hands each record to the booking, and
// answers it.
class InboxPoller : public ScanSource {
    Q_OBJECT

public:
    static constexpr int intervalMs = 10000;

    InboxPoller(Settings &settings, ActivityLog &log, OperatorPort &operatorPort, BookingPort &booking,
                const AnswerForm &answerForm, const ProgramFolders &folders, const Clock &clock,
                QObject *parent = nullptr);

    // The tick. The timer is stopped for its length and restarted on every way out, so the next tick
    // comes ten seconds after this one ended.
    void RVXControllerTimer();

    // The tick comes every ten seconds from start() until stop().
    void start() { RVXController_.start(); }
    void stop() { RVXController_.stop(); }

    // The tick's timer, for the tests that look at it or shorten it; the program uses start() and stop().
    QTimer &RVXController() { return RVXController_; }
    bool RVXBezig() const { return RVXBezig_; }
    const QString &HuidigeOrderId() const { return claimed_.currentOrderId(); }

    bool scanning() const override { return RVXBezig_; }
    // How a running scan learns that the bridge is to stop: it then ends after the record being booked, and
    // what is left of its files is finished at the next start.
    void setStopRequested(std::function<bool()> stopRequested) { stopRequested_ = std::move(stopRequested); }
    bool stopRequested() const { return stopRequested_ && stopRequested_(); }
    void scanNow() override { RVXControllerTimer(); }
    // What the last scan found of other bridges that fell silent holding claimed files; empty when none.
    const QString &strandedNotice() const { return strandedNotice_; }

signals:
    // An answer went out: "1" booked, "2" refused. Once per order (empty code: answered by an older
    // version, which did not record it).
    void orderAnswered(const QString &code);
    // Another bridge on the inbox fell silent holding claimed files: the text for the operator, once for
    // each time it falls silent (see strandedNotice() for while it lasts).
    void strandedClaimsFound(const QString &text);

private:
    void scan();
    bool outboxWritable();
    // The inbox file, when it may be claimed now.
    std::optional<ClaimedFiles::InboxFile> readyToClaim(const InboxEntry &entry);
    // This bridge's sign of life beside the inbox: at every tick, and within a scan at most once a second.
    void beat(const QString &inbox);
    void beatIfDue();
    // Reports the bridges that fell silent with claimed files, and takes those files over.
    void takeOverSilentBridges(const QString &inbox);
    void lookForSilentBridgesIfDue();
    // The text for the operator; logged and signalled once for each time the bridge falls silent.
    QString reportSilent(const SilentBridge &bridge, const QString &takeoverFailure);
    void rotateLog();
    void rotateWithinScan();
    void logError(const QString &message);
    // Writes the line when `key` is first reported and then at most once an hour while its cause lasts;
    // clearReported() lets it be said again at once.
    void logErrorOnce(const QString &key, const QString &message);
    void clearReported(const QString &key);

    Settings &settings_;
    ActivityLog &log_;
    OperatorPort &operator_;
    QTimer RVXController_;
    bool RVXBezig_ = false;
    std::function<bool()> stopRequested_;

    InboxFileReader reader_;
    HourlyWarnings warnings_;
    ClaimedFiles claimed_;
    SignsOfLife signs_;
    QElapsedTimer lastBeat_;
    QElapsedTimer lastLook_;         // for silent bridges
    quint64 claimChangesAtBeat_ = 0; // the claims' changes when the last sign was given
    QSet<QString> reportedSilences_; // "<bridge id>:<run>:<beat>[:fout]"
    QString strandedNotice_;
};
