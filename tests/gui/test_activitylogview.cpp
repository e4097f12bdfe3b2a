/*
 * Tests an ActivityLogView built on the fixture's ActivityLog, so that the view and the log stay
 * in step both ways. Each test builds its own LogFixture, appends through the log and checks the
 * view's plain text, or types into the view and checks the log's lines. Expected lines begin with
 * the stamp "09-12 14:05:31" followed by the appended text. The display line count is checked with
 * and without a shown window, and rotation is checked against it.
 */
#include "core/log/activitylog.h"
#include "core/platform/paths.h"
#include "core/settings/settings.h"
#include "corefixture.h"
#include "gui/activitylogview.h"

#include <QTest>

class TestActivityLogView : public QObject {
    Q_OBJECT

private slots:
    void showsTheLog();
    void operatorEditsBecomeTheLog();
    void wrappedLinesCountPerDisplayLine_data();
    void wrappedLinesCountPerDisplayLine();
    void rotationCountsDisplayLines();
};

namespace {

struct LogFixture : CoreFixture {
    // The view is built on the fixture's log, and the RVXLogboek flag is turned off before any
    // test appends.
    LogFixture()
        : view(log) {
        settings.setFlag(Setting::RVXLogboek, false);
    }

    // Waiting for exposure gives the view a real width, so long lines wrap. A failed QVERIFY
    // returns only from this helper.
    void showAtWidth(int width) {
        view.resize(width, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    ActivityLogView view;
};

} // namespace

void TestActivityLogView::showsTheLog() {
    LogFixture f;
    f.log.append(QStringLiteral(" - order: 1"));
    f.log.append(QStringLiteral(" - order: 2"));
    // Lines are joined by newlines, with no newline after the last one.
    QCOMPARE(f.view.toPlainText(), QStringLiteral("09-12 14:05:31 - order: 1\n09-12 14:05:31 - order: 2"));
    QCOMPARE(f.log.lines().size(), 2); // showing a line does not echo it back into the log

    f.log.ApplicationEvents1Exception(QStringLiteral("Toegang geweigerd"));
    QVERIFY(
        f.view.toPlainText().endsWith(QStringLiteral("order: 2\n09-12 14:05:31 - ERR: Toegang geweigerd")));
    QVERIFY(!f.view.isReadOnly());
    QCOMPARE(f.view.lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

void TestActivityLogView::operatorEditsBecomeTheLog() {
    LogFixture f;
    f.log.append(QStringLiteral(" - order: 1"));
    f.view.moveCursor(QTextCursor::End);
    // Return at the end starts a second line, and the typed words become that line of the log.
    QTest::keyClick(&f.view, Qt::Key_Return);
    QTest::keyClicks(&f.view, QStringLiteral("nagekeken door Piet"));
    QCOMPARE(f.log.lines(), (QStringList{u"09-12 14:05:31 - order: 1"_qs, u"nagekeken door Piet"_qs}));

    f.log.append(QStringLiteral(" - order: 2"));
    QCOMPARE(f.log.lines().size(), 3);
    // Three lines are separated by two newlines.
    QCOMPARE(f.view.toPlainText().count(u'\n'), 2);

    f.view.selectAll();
    // Deleting all of the view's text leaves the log empty.
    QTest::keyClick(&f.view, Qt::Key_Delete);
    QVERIFY(f.log.lines().isEmpty());
}

void TestActivityLogView::wrappedLinesCountPerDisplayLine_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("never shown") << false;
    QTest::newRow("shown") << true;
}

// At width 740, 600 x's take at least three display lines. The "never shown" row checks this
// without a window width.
void TestActivityLogView::wrappedLinesCountPerDisplayLine() {
    QFETCH(bool, shown);
    LogFixture f;
    if (shown)
        f.showAtWidth(740);
    f.log.append(QStringLiteral(" - kort"));
    QCOMPARE(f.log.lineCount(), 1);

    f.log.append(QStringLiteral(" - ") + QString(600, u'x'));
    const int withLongLine = f.log.lineCount();
    QVERIFY2(withLongLine >= 3, qPrintable(QString::number(withLongLine)));

    // An empty last line (the operator pressed Enter at the end) does not count.
    f.view.moveCursor(QTextCursor::End);
    QTest::keyClick(&f.view, Qt::Key_Return);
    QCOMPARE(f.log.lineCount(), withLongLine);
}

void TestActivityLogView::rotationCountsDisplayLines() {
    LogFixture f;
    f.showAtWidth(740);
    for (int i = 0; i < 999; ++i)
        f.log.append(QStringLiteral(" - order: %1").arg(i));
    f.log.rotate();
    QCOMPARE(f.log.lines().size(), 999);

    // One line that wraps pushes the display count past the limit although there are 999 lines.
    f.log.setLines(f.log.lines().mid(1));
    f.log.append(QStringLiteral(" - ") + QString(300, u'x'));
    QCOMPARE(f.log.lines().size(), 999);
    f.log.rotate();
    QVERIFY(f.log.lines().isEmpty());
    QVERIFY(f.view.toPlainText().isEmpty());
}

QTEST_MAIN(TestActivityLogView)
#include "test_activitylogview.moc"
