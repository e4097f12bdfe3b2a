#include "core/log/activitylog.h"

#include "core/platform/ansicodepage.h"
#include "core/platform/atomicfile.h"
#include "core/platform/clock.h"
#include "core/platform/paths.h"
#include "core/platform/timestamps.h"
#include "core/settings/settings.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Dropping a block at a time keeps the view from being rebuilt at every line once the log is full.
constexpr int dropBlock = 1000;

QByteArray fileContent(const QStringList &lines) {
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1StringView("\r\n");
    return ansi::encode(text);
}

bool taken(const QString &path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// File names go to the second only: a second file in the same second (a rotation and the exit dump, two
// close requests) gets "_2", "_3", ... before its extension, so a saved log is never replaced.
QString freePath(const QString &path) {
    if (!taken(path))
        return path;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    for (int number = 2;; ++number) {
        const QString candidate = path.left(dot) + QLatin1Char('_') + QString::number(number) + path.mid(dot);
        if (!taken(candidate))
            return candidate;
    }
}

// Characters that would break a line, move the cursor or reorder the text on a terminal: C0 and C1
// controls, DEL, the Unicode line and paragraph separators and the bidirectional overrides.
bool needsEscape(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString escapeOf(char16_t c) {
    switch (c) {
    case u'\r':
        return QStringLiteral("\\r");
    case u'\n':
        return QStringLiteral("\\n");
    case u'\t':
        return QStringLiteral("\\t");
    default:
        if (c <= 0xff)
            return QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
        return QStringLiteral("\\u%1").arg(unsigned(c), 4, 16, QLatin1Char('0'));
    }
}

} // namespace

QString withVisibleControls(const QString &text) {
    const auto first =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return needsEscape(c.unicode()); });
    if (first == text.cend())
        return text;
    QString visible = text.first(first - text.cbegin());
    for (auto it = first; it != text.cend(); ++it) {
        if (needsEscape(it->unicode()))
            visible += escapeOf(it->unicode());
        else
            visible += *it;
    }
    return visible;
}

ActivityLog::ActivityLog(const Settings &settings, const Clock &clock, const ProgramFolders &folders,
                         QObject *parent)
    : QObject(parent)
    , settings_(settings)
    , clock_(clock)
    , folders_(folders) {}

QString ActivityLog::timeStamp(const QDateTime &at) {
    return timestamps::dayAndTime(at);
}

void ActivityLog::append(const QString &text) {
    const QString line = timeStamp(clock_.now()) + withVisibleControls(text);
    lines_.append(line);
    if (lines_.size() <= keptLines) {
        emit lineAppended(line);
        return;
    }
    dropOldest();
    emit reset();
}

void ActivityLog::dropOldest() {
    // The count of an earlier drop is carried into the new line rather than kept as a line of its own.
    if (!lines_.isEmpty() && lines_.constFirst() == dropLine_)
        lines_.removeFirst();
    const qsizetype excess = lines_.size() - (keptLines - dropBlock - 1);
    lines_.remove(0, excess);
    dropped_ += excess;
    dropLine_ = timeStamp(clock_.now()) +
                QStringLiteral(" - %1 oudere regels weggelaten: het logboek werd te groot en kon niet op "
                               "tijd worden bewaard")
                    .arg(dropped_);
    lines_.prepend(dropLine_);
}

void ActivityLog::clear() {
    lines_.clear();
    dropped_ = 0;
    dropLine_.clear();
    emit reset();
}

int ActivityLog::lineCount() const {
    if (lineCounter_)
        return lineCounter_();
    qsizetype count = lines_.size();
    if (count > 0 && lines_.constLast().isEmpty())
        --count;
    return int(count);
}

void ActivityLog::setLineCounter(std::function<int()> counter) {
    lineCounter_ = std::move(counter);
}

void ActivityLog::setLines(const QStringList &lines) {
    lines_ = lines;
}

void ActivityLog::rotate() {
    if (lineCount() <= rotationLimit)
        return;
    if (settings_.flag(Setting::RVXLogboek))
        save(rotationFileName());
    clear();
}

void ActivityLog::closeTimeDump() {
    const QDateTime now = clock_.now();
    const QString stamp = now.toString(QStringLiteral("ddMMyyhhmmss")) + QString::number(now.date().month()) +
                          QString::number(now.time().second());
    save(joinPath(folders_.rvx(), stamp + QLatin1StringView(".TXT")));
}

void ActivityLog::exitDump() {
    if (settings_.flag(Setting::RVXLogboek))
        save(rotationFileName());
}

void ActivityLog::ApplicationEvents1Exception(const QString &message) {
    append(QLatin1StringView(" - ERR: ") + message);
}

QString ActivityLog::rotationFileName() const {
    const QString stamp = timestamps::compact(clock_.now());
    return joinPath(folders_.logs(), QLatin1StringView("RVX") + stamp + QLatin1StringView(".LOG"));
}

void ActivityLog::save(const QString &path) const {
    // Orders name passengers, addresses and phone numbers: the bridge's user alone reads its logs.
    writePrivateFileAtomically(freePath(path), fileContent(lines_));
}
