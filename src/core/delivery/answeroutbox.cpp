#include "core/delivery/answeroutbox.h"

#include "core/platform/freename.h"
#include "core/platform/rvxerror.h"
#include "core/platform/testhooks.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <functional>
#include <system_error>

namespace {

// Runs the work on a thread of its own; where no thread can be had, here and now.
std::future<void> inBackground(std::function<void()> work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        std::promise<void> done;
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
        return done.get_future();
    }
}

// In the bridge's own backup folder nobody takes files away, so once the names of the form are used up
// a counter is added rather than letting every later answer wait for ever.
QStringList counterNames(const QString &first) {
    const QString base = first.endsWith(QLatin1StringView(".xml")) ? first.chopped(4) : first;
    QStringList all;
    for (int n = 1; n <= 999; ++n)
        all.append(base + QLatin1Char('_') + QString::number(n) + QLatin1StringView(".xml"));
    return all;
}

} // namespace

AnswerOutbox::AnswerOutbox(QString backupFolder)
    : backupFolder_(std::move(backupFolder))
    , staged_(std::make_unique<FileBatch>()) {}

void AnswerOutbox::stage(const ProgressRecord &r, int index, const QString &outbox, const QByteArray &bytes,
                         bool backup) {
    const QString stagedBackup = r.stagedAnswerPath(backupFolder_, index);
    FileBatch answer; // removed again unless the whole answer could be staged
    answer.add(r.stagedAnswerPath(outbox, index), bytes);
    if (backup)
        answer.add(stagedBackup, bytes, FileBatch::privateMode);
    else // a copy staged by a try that was cut off while backups were on is not this answer's
        QFile::remove(stagedBackup);
    staged_->absorb(answer);
}

void AnswerOutbox::add(Answer answer) {
    pending_.append(std::move(answer));
    if (pending_.size() == 1)
        oldestPending_.start();
}

void AnswerOutbox::withdraw(const ProgressRecord &r, int index) {
    const auto withdrawn = std::find_if(pending_.cbegin(), pending_.cend(), [&](const Answer &a) {
        return a.token == r.token && a.index == index && !a.recorded;
    });
    if (withdrawn == pending_.cend())
        return;
    // Still in this batch, which syncs what it has open: the names go, nothing refers to them.
    QFile::remove(r.stagedAnswerPath(withdrawn->staged.folder, index));
    QFile::remove(r.stagedAnswerPath(backupFolder_, index));
    pending_.erase(withdrawn);
}

void AnswerOutbox::complete(const QString &token) {
    completed_.append(token);
}

bool AnswerOutbox::due() const {
    return !pending_.isEmpty() && (pending_.size() >= batchSize || oldestPending_.elapsed() >= maxBatchAgeMs);
}

void AnswerOutbox::close() {
    if (pending_.isEmpty() && completed_.isEmpty() && staged_->isEmpty())
        return;
    OnItsWay next;
    next.batch.answers = std::exchange(pending_, {});
    next.batch.completed = std::exchange(completed_, {});
    next.batch.files = std::exchange(staged_, std::make_unique<FileBatch>());
    next.durable = inBackground([files = next.batch.files.get()] { files->commit(); });
    onItsWay_ = std::move(next);
}

std::optional<AnswerOutbox::Batch> AnswerOutbox::takeDurable() {
    if (!onItsWay_)
        return std::nullopt;
    OnItsWay taken = std::move(*onItsWay_);
    onItsWay_.reset();
    try {
        taken.durable.get();
    } catch (const RvxError &e) {
        taken.batch.failure = e.message();
    }
    return std::move(taken.batch);
}

bool AnswerOutbox::publish(const ProgressRecord &r, int index, const StagedAnswer &answer) {
    if (!freename::publish(r.stagedAnswerPath(answer.folder, index), answer.folder, answer.names))
        return false;
    crashPoint(QLatin1StringView("after-ack"));
    const QString stagedBackup = r.stagedAnswerPath(backupFolder_, index);
    if (QFileInfo::exists(stagedBackup)) {
        if (!freename::publish(stagedBackup, backupFolder_, answer.names))
            freename::publish(stagedBackup, backupFolder_, counterNames(answer.names.constFirst()));
        crashPoint(QLatin1StringView("after-backup"));
    }
    return true;
}
