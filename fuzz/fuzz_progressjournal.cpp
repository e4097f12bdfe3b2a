// Loads fuzzed bytes as the progress journal of claimed files. Whatever the bytes, what the load gives
// must be something a bridge can resume without booking or answering an order twice: every claim whole
// (a mark, a claimed file, keys and answers only for records not yet answered) and no claimed file held
// by two claims. And what is loaded, written again and loaded once more is the same: a resumed claim keeps
// its names, its keys and its answers exactly.
#include "core/delivery/progressjournal.h"
#include "core/platform/rvxerror.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t inputLimit = 65536;

[[noreturn]] void fail(const char *what, const QString &detail) {
    std::fprintf(stderr, "fuzz: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

QTemporaryDir &folder() {
    static QTemporaryDir instance(QStringLiteral("/dev/shm/rvx-fuzz-journal-XXXXXX"));
    return instance;
}

QString describe(const ProgressRecord &r) {
    QString text = QStringLiteral("token %1 inbox %2 claimed %3 name %4 finished %5")
                       .arg(r.token, r.inboxPath, r.claimedPath, r.fileName)
                       .arg(r.finished);
    for (auto it = r.keys.cbegin(); it != r.keys.cend(); ++it)
        text += QStringLiteral(" key %1=%2").arg(it.key()).arg(it.value());
    for (auto it = r.answers.cbegin(); it != r.answers.cend(); ++it)
        text += QStringLiteral(" answer %1=%2 in %3").arg(it.key()).arg(it->names.join(u'|'), it->folder);
    return text;
}

bool same(const ProgressRecord &a, const ProgressRecord &b) {
    if (a.token != b.token || a.inboxPath != b.inboxPath || a.claimedPath != b.claimedPath ||
        a.fileName != b.fileName || a.finished != b.finished || a.keys != b.keys ||
        a.answers.keys() != b.answers.keys())
        return false;
    for (auto it = a.answers.cbegin(); it != a.answers.cend(); ++it) {
        const StagedAnswer &other = b.answers.value(it.key());
        if (it->names != other.names || it->folder != other.folder)
            return false;
    }
    return true;
}

void checkResumable(const QList<ProgressRecord> &records) {
    QSet<QString> claimedFiles;
    for (const ProgressRecord &r : records) {
        if (r.token.isEmpty() || r.claimedPath.isEmpty() || r.finished < 0)
            fail("a claim that cannot be resumed", describe(r));
        if ((!r.keys.isEmpty() && r.keys.firstKey() < r.finished) ||
            (!r.answers.isEmpty() && r.answers.firstKey() < r.finished))
            fail("a key or an answer for a record already answered", describe(r));
        for (const QString &key : r.keys) {
            if (key.isEmpty())
                fail("an empty key", describe(r));
        }
        for (const StagedAnswer &answer : r.answers) {
            if (answer.names.isEmpty() || answer.folder.isEmpty())
                fail("an answer without a name or a folder", describe(r));
        }
        if (claimedFiles.contains(r.claimedPath))
            fail("one claimed file held by two claims", describe(r));
        claimedFiles.insert(r.claimedPath);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > inputLimit || !folder().isValid())
        return 0;
    const QString path = folder().filePath(QStringLiteral("voortgang.jsonl"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char *>(data), qsizetype(size)) != qsizetype(size))
            fail("cannot write the journal", path);
    }
    ProgressJournal journal(folder().path());
    const QList<ProgressRecord> loaded = journal.load();
    checkResumable(loaded);
    if (!loaded.isEmpty()) {
        QList<const ProgressRecord *> states;
        for (const ProgressRecord &r : loaded)
            states.append(&r);
        try {
            journal.write(states, ProgressJournal::Durability::Lazy);
        } catch (const RvxError &e) {
            fail("cannot write the journal", e.message());
        }
    }
    ProgressJournal again(folder().path());
    const QList<ProgressRecord> reloaded = again.load();
    if (reloaded.size() != loaded.size())
        fail("claims lost or gained on the way through the journal", QString::number(reloaded.size()));
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        if (!same(loaded[i], reloaded[i]))
            fail("a claim reads back differently", describe(loaded[i]) + u'\n' + describe(reloaded[i]));
    }
    QFile::remove(path);
    return 0;
}
