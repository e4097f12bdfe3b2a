#include "core/log/activitylog.h"

#include "core/platform/ansicodepage.h"
#include "core/platform/atomicfile.h"
#include "core/platform/clock.h"
#include "core/platform/paths.h"
#include "core/settings/settings.h"

namespace {

constexpr int rotationLimit = 999;

QByteArray fileContent(const QStringList &lines) {
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1StringView("\r\n");
    return ansi::encode(text);
}

} // namespace

ActivityLog::ActivityLog(const Settings &settings, const Clock &clock, const ProgramFolders &folders,
                         QObject *parent)
    : QObject(parent)
    , settings_(settings)
    , clock_(clock)
    , folders_(folders) {}

QString ActivityLog::timeStamp(const QDateTime &at) {
    return at.toString(QStringLiteral("dd-MM hh:mm:ss"));
}

void ActivityLog::append(const QString &text) {
    const QString line = timeStamp(clock_.now()) + text;
    lines_.append(line);
    emit lineAppended(line);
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
    lines_.clear();
    emit reset();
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
    lines_ = QStringList{message};
    emit reset();
}

QString ActivityLog::rotationFileName() const {
    const QString stamp = clock_.now().toString(QStringLiteral("yyyyMMddhhmmss"));
    return joinPath(folders_.logs(), QLatin1StringView("RVX") + stamp + QLatin1StringView(".LOG"));
}

void ActivityLog::save(const QString &path) const {
    writeFileAtomically(path, fileContent(lines_));
}
