/*
 * Shows the activity log in an editable text widget and keeps the two in step. Lines appended to
 * the log and resets of the log are written into the widget. The operator's edits are written back
 * into the log. The log asks the widget for its display line count through a counter callback. The
 * showingLog_ flag keeps the widget's own fills from being taken as operator edits.
 */
#include "gui/activitylogview.h"

#include "core/log/activitylog.h"

#include <QFontMetrics>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// Lays one line out at the given width and counts the lines it breaks into; an empty text still
// takes one line.
int displayLines(const QString &text, const QFont &font, int width) {
    if (text.isEmpty())
        return 1;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

} // namespace

ActivityLogView::ActivityLogView(ActivityLog &log, QWidget *parent)
    : QPlainTextEdit(parent)
    , log_(log) {
    setObjectName(QStringLiteral("RVXLog"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setReadOnly(false);
    setMaximumBlockCount(0);
    showWholeLog();

    connect(&log_, &ActivityLog::lineAppended, this, &ActivityLogView::showAppended);
    connect(&log_, &ActivityLog::reset, this, &ActivityLogView::showWholeLog);
    connect(this, &QPlainTextEdit::textChanged, this, &ActivityLogView::takeOperatorEdit);
    // The log counts display lines through this view; the destructor clears the counter again, so
    // the log never calls into a destroyed view.
    log_.setLineCounter([this] { return displayLineCount(); });
}

ActivityLogView::~ActivityLogView() {
    log_.setLineCounter({});
}

void ActivityLogView::showAppended(const QString &line) {
    // Writing into the widget raises textChanged; while the flag is set, takeOperatorEdit ignores
    // it, and the rollback restores the previous value on return.
    const QScopedValueRollback guard(showingLog_, true);
    appendPlainText(line);
}

void ActivityLogView::showWholeLog() {
    const QScopedValueRollback guard(showingLog_, true);
    setPlainText(log_.lines().join(QLatin1Char('\n')));
}

void ActivityLogView::takeOperatorEdit() {
    if (showingLog_)
        return;
    const QString text = toPlainText();
    // An empty widget becomes an empty log rather than the single empty line that splitting would
    // give; "a\nb" becomes two lines.
    log_.setLines(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
}

int ActivityLogView::wrapWidth() const {
    // A page that was never shown has not been laid out yet: it will fill its parent.
    int width = viewport()->width();
    if (!testAttribute(Qt::WA_Resized) && parentWidget())
        width = parentWidget()->contentsRect().width() - 2 * frameWidth();
    // Both document margins are taken off and the result is at least 1: a 700-pixel viewport with
    // a margin of 4 gives 692.
    return qMax(1, width - 2 * int(document()->documentMargin()));
}

int ActivityLogView::displayLineCount() const {
    const int width = wrapWidth();
    const QFontMetrics metrics(font());
    int count = 0;
    QTextBlock last = document()->lastBlock();
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        // A trailing newline leaves an empty last block, which is not counted, so "abc\n" counts
        // as one line.
        if (block == last && block.text().isEmpty())
            break;
        const QString text = block.text();
        // Most lines fit; measuring is far cheaper than laying them out.
        count += metrics.horizontalAdvance(text) <= width ? 1 : displayLines(text, font(), width);
    }
    return count;
}
