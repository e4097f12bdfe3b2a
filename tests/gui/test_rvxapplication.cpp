/*
 * Checks that an exception thrown while an event is delivered goes to the application's failure
 * handler and does not end event handling. The test holds the one RvxApplication that main builds,
 * because the handler lives on it. Each data row throws either an RvxError or a std::exception
 * from a posted QEvent::User. The handler collects the messages so they can be compared.
 */
#include "core/platform/rvxerror.h"
#include "gui/rvxapplication.h"

#include <QTest>

#include <stdexcept>

class TestRvxApplication : public QObject {
    Q_OBJECT

public:
    explicit TestRvxApplication(RvxApplication &app)
        : app_(app) {}

private slots:
    void uncaughtFailureReachesHandler_data();
    void uncaughtFailureReachesHandler();

private:
    // A reference, not an owner. The application object in main outlives the test because qExec
    // returns before main's locals are destroyed.
    RvxApplication &app_;
};

namespace {

// An object whose event handling fails the way an operation without its own edge would.
class Failing : public QObject {
public:
    std::function<void()> fail;
    int handled = 0;

protected:
    // Only User events are counted and made to fail; every other event goes to QObject, so the
    // object still behaves normally otherwise.
    bool event(QEvent *event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++handled;
        fail();
        return true;
    }
};

} // namespace

void TestRvxApplication::uncaughtFailureReachesHandler_data() {
    QTest::addColumn<bool>("rvxError");
    QTest::newRow("RvxError") << true;
    QTest::newRow("std::exception") << false;
}

void TestRvxApplication::uncaughtFailureReachesHandler() {
    QFETCH(bool, rvxError);
    QStringList reported;
    // The handler captures the local list by reference, so it is reset to empty at the end of the
    // test and does not outlive the list.
    app_.failureHandler().set([&reported](const QString &message) { reported.append(message); });
    Failing failing;
    failing.fail = [rvxError] {
        if (rvxError)
            throw RvxError(QStringLiteral("Kan map niet lezen: é"));
        throw std::runtime_error("bad_alloc-achtig");
    };

    // Both events are posted before the loop runs, so one processEvents call delivers both. If the
    // first failure ended handling, handled would stay at 1.
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::processEvents();

    // Both events were delivered: the first failure did not end event handling.
    QCOMPARE(failing.handled, 2);
    const QString expected =
        rvxError ? QStringLiteral("Kan map niet lezen: é") : QStringLiteral("bad_alloc-achtig");
    // The same message appears twice, once for each failing event.
    QCOMPARE(reported, (QStringList{expected, expected}));
    app_.failureHandler().set({});
}

int main(int argc, char *argv[]) {
    RvxApplication app(argc, argv);
    TestRvxApplication test(app);
    return QTest::qExec(&test, argc, argv);
}

#include "test_rvxapplication.moc"
