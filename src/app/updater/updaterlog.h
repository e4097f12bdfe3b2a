#pragma once

#include <QString>

// The updater's own log: every step one line, appended to "DravelUpdater.log" in the bridge's log folder
// and written to standard error. A line that cannot be written does not stop the update.
class UpdaterLog {
public:
    explicit UpdaterLog(QString logFolder);

    void line(const QString &text) const;

private:
    QString path_;
};
