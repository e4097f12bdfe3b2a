#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class Clock;
class ProgramFolders;
class Settings;

// The text with every character that could end a line or steer a terminal written as an escape ("\r",
// "\n", "\t", "\x1b", "\u2028"): texts from orders, file names and error messages cannot make one log
// line look like two, or forge one.
QString withVisibleControls(const QString &text);

// What the bridge did, as lines of text shown on the "Logboek" page. It lives in memory and reaches disk
// when it is rotated, at every close request and at program end.
class ActivityLog : public QObject {
    Q_OBJECT

public:
    ActivityLog(const Settings &settings, const Clock &clock, const ProgramFolders &folders,
                QObject *parent = nullptr);

    // The most lines kept in memory. Past it the oldest lines go first, counted in one line at the top,
    // so a log that cannot be saved (or is never rotated) cannot take all memory.
    static constexpr int keptLines = 10000;

    // Adds one line: the current time stamp followed by the text (which by convention begins with " - "),
    // its control characters made visible.
    void append(const QString &text);

    // The log is rotated past this many lines.
    static constexpr int rotationLimit = 999;

    // Past 999 lines: saves the log to RVX/LOGS when RVXLogboek is on, then clears it. Throws RvxError
    // when the file cannot be written; the log is then kept.
    void rotate();
    // At every close request: RVX/<DDMMYYHHMMSSMS>.TXT, whether or not RVXLogboek is on. Throws RvxError.
    void closeTimeDump();
    // At program end: RVX/LOGS/RVX<yyyymmddhhnnss>.LOG when RVXLogboek is on. Throws RvxError.
    void exitDump();

    // The application-wide failure handler: the message becomes a time-stamped " - ERR: " line. The lines
    // before it stay: they are what the operator needs to understand the failure.
    void ApplicationEvents1Exception(const QString &message);

    const QStringList &lines() const { return lines_; }
    // The log as the operator edited it in the view.
    void setLines(const QStringList &lines);

    // Lines as the view counts them (a wrapped line counts once per display line). Until a view supplies
    // its own counter, every logical line counts once.
    int lineCount() const;
    void setLineCounter(std::function<int()> counter);

    static QString timeStamp(const QDateTime &at);

signals:
    void lineAppended(const QString &line);
    // The whole text changed (cleared or replaced), not by the view itself.
    void reset();

private:
    void dropOldest();
    void clear();
    void save(const QString &path) const;
    QString rotationFileName() const;

    const Settings &settings_;
    const Clock &clock_;
    const ProgramFolders &folders_;
    QStringList lines_;
    std::function<int()> lineCounter_;
    qint64 dropped_ = 0;
    QString dropLine_; // the line that counts the dropped lines, while it stands at the top
};
