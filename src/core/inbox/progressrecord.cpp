/*
 * Keeps each ProgressRecord as a compact JSON file in one folder, named after its token. save
 * writes the whole file atomically and remove deletes it. loadAll reads every .json file back in
 * name order, keeping only records that decode, pass the field checks and whose token matches the
 * file name. stagedAnswerPath builds a dot-prefixed temporary name in the outbox from the token
 * and the record index.
 */
#include "core/inbox/progressrecord.h"

#include "core/platform/atomicfile.h"
#include "core/platform/paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray encode(const ProgressRecord &r) {
    QJsonObject o;
    o.insert(QLatin1StringView("token"), r.token);
    o.insert(QLatin1StringView("inboxPath"), r.inboxPath);
    o.insert(QLatin1StringView("claimedPath"), r.claimedPath);
    o.insert(QLatin1StringView("fileName"), r.fileName);
    o.insert(QLatin1StringView("finished"), r.finished);
    o.insert(QLatin1StringView("temporaryKey"), r.temporaryKey);
    o.insert(QLatin1StringView("answerNames"), QJsonArray::fromStringList(r.answerNames));
    o.insert(QLatin1StringView("answerFolder"), r.answerFolder);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A missing or non-integer "finished" reads as -1 and fails the check. answerNames and
// answerFolder must be both set or both empty, so a record with only half of its staged answer is
// refused.
bool decode(const QByteArray &bytes, ProgressRecord &r) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject o = document.object();
    r.token = o.value(QLatin1StringView("token")).toString();
    r.inboxPath = o.value(QLatin1StringView("inboxPath")).toString();
    r.claimedPath = o.value(QLatin1StringView("claimedPath")).toString();
    r.fileName = o.value(QLatin1StringView("fileName")).toString();
    r.finished = o.value(QLatin1StringView("finished")).toInt(-1);
    r.temporaryKey = o.value(QLatin1StringView("temporaryKey")).toString();
    for (const QJsonValue &name : o.value(QLatin1StringView("answerNames")).toArray())
        r.answerNames.append(name.toString());
    r.answerFolder = o.value(QLatin1StringView("answerFolder")).toString();
    return !r.token.isEmpty() && !r.claimedPath.isEmpty() && r.finished >= 0 &&
           r.answerNames.isEmpty() == r.answerFolder.isEmpty();
}

} // namespace

QString ProgressRecord::stagedAnswerPath(const QString &outbox, int index) const {
    // For example, token "abc" and index 3 give ".rvx-abc-3.tmp" in the outbox folder.
    return joinPath(outbox, QStringLiteral(".rvx-%1-%2.tmp").arg(token).arg(index));
}

ProgressStore::ProgressStore(QString folder)
    : folder_(std::move(folder)) {}

QString ProgressStore::pathOf(const QString &token) const {
    return joinPath(folder_, token + QLatin1StringView(".json"));
}

void ProgressStore::save(const ProgressRecord &record) const {
    writeFileAtomically(pathOf(record.token), encode(record));
}

void ProgressStore::remove(const ProgressRecord &record) const {
    QFile::remove(pathOf(record.token));
}

QList<ProgressRecord> ProgressStore::loadAll(QStringList *unreadable) const {
    QList<ProgressRecord> records;
    // QDir::Hidden also lists names that start with a dot, and QDir::Name fixes the order of the
    // result.
    const QStringList names =
        QDir(folder_).entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        QFile file(joinPath(folder_, name));
        ProgressRecord record;
        // A file counts as unreadable when it cannot be opened, when it fails decode, or when its
        // token does not match its name, such as token "abc" read from "abd.json".
        if (file.open(QIODevice::ReadOnly) && decode(file.readAll(), record) &&
            record.token + QLatin1StringView(".json") == name)
            records.append(record);
        else if (unreadable)
            unreadable->append(name);
    }
    return records;
}
