#pragma once

#include <QPlainTextEdit>

class ActivityLog;

// `RVXLog`: the activity log as the operator sees it. It wraps long lines and stays editable; what the
// operator types becomes part of the log, and its display lines are what the rotation counts.
class ActivityLogView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ActivityLogView(ActivityLog &log, QWidget *parent = nullptr);
    ~ActivityLogView() override;

    // Lines as shown: a wrapped line counts once per display line, an empty last line not at all.
    int displayLineCount() const;

private:
    void showAppended(const QString &line);
    void showWholeLog();
    void takeOperatorEdit();
    int wrapWidth() const;

    ActivityLog &log_;
    bool showingLog_ = false;
};
