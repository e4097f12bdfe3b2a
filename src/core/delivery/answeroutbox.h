#pragma once

#include "core/delivery/progressjournal.h"
#include "core/platform/atomicfile.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>
#include <optional>

// Answers on their way to RVX. Each is written whole under a staged name nobody reads, made durable
// together with the others of its batch (on a thread of its own, while the next records are booked), and
// only then published under the first free name of its form, never replacing another file. With backups
// on, a copy takes the same way into the bridge's own backup folder.
class AnswerOutbox {
public:
    // How many answers are made durable together.
    static constexpr int batchSize = 64;
    // An answer waits at most this long for the rest of its batch.
    static constexpr int maxBatchAgeMs = 1000;

    struct Answer {
        QString token; // the claim it belongs to
        int index = 0; // its record in the claimed file
        StagedAnswer staged;
        bool recorded = false; // on record already, by an earlier run
    };

    // A closed batch once its files are durable, or could not be made so (`failure`).
    struct Batch {
        QList<Answer> answers; // in the order they are published
        QStringList completed; // tokens of files whose last answer is in this batch or before
        QString failure;       // why the batch is not durable; empty when it is
        std::unique_ptr<FileBatch> files;
    };

    explicit AnswerOutbox(QString backupFolder);
    AnswerOutbox(const AnswerOutbox &) = delete;
    AnswerOutbox &operator=(const AnswerOutbox &) = delete;

    // Writes the answer, and with `backup` its copy, under the staged names of record `index` for the
    // batch being filled. Without `backup` a copy staged by an earlier try is removed: it is not this
    // answer's. Throws RvxError; nothing of the answer stays staged then.
    void stage(const ProgressRecord &r, int index, const QString &outbox, const QByteArray &bytes,
               bool backup);
    // The answer goes out with the batch being filled.
    void add(Answer answer);
    // Takes the answer of record `index` out of the batch being filled, with its staged files: it must
    // not go out (its ride was taken back).
    void withdraw(const ProgressRecord &r, int index);
    // The file's records are all handled: it may be let go once its answers are out.
    void complete(const QString &token);
    // Other names that must be durable with the batch being filled (the incoming backup's).
    FileBatch &staging() { return *staged_; }

    // Whether the batch being filled is full or has waited long enough.
    bool due() const;
    // Closes the batch being filled and starts making it durable in the background. The batch before it
    // must have been taken first.
    void close();
    // The batch on its way, once it is durable (or has failed); none when no batch is on its way.
    std::optional<Batch> takeDurable();

    // Publishes a durable staged answer (and its backup copy, where one was staged). False when every name
    // of its form is taken in the outbox; throws RvxError on any other failure.
    bool publish(const ProgressRecord &r, int index, const StagedAnswer &answer);

private:
    QString backupFolder_;
    std::unique_ptr<FileBatch> staged_; // staged answers and other names of the batch being filled
    QList<Answer> pending_;             // in the order they are published
    QStringList completed_;
    QElapsedTimer oldestPending_;
    struct OnItsWay {
        Batch batch;
        // Declared after the batch, so that it is joined before the files go (a future of std::async
        // waits for its thread when it is destroyed).
        std::future<void> durable;
    };
    std::optional<OnItsWay> onItsWay_;
};
