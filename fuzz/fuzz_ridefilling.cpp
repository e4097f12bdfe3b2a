// Books one ride from a fuzzed order record on a real SQLite file, the way the booking does: a new row
// with its defaults (RITAfterInsert), the order's values (fillRide) through the field rules into the
// row, the insert. A value that is refused is a refused order and fine. A stored ride must keep its
// promises: pla_bedrag is the sum of pla_bedrag_3 and pla_bedrag_4 as stored, and pla_datum and
// pla_tijdstip hold the pick-up time as written. Runs in Europe/Amsterdam, whose clock skips an hour in
// spring; sanitizer reports (overflow, wrap-around) abort as well.
#include "writtenmoment.h"

#include "core/booking/orderblocks.h"
#include "core/booking/ridedefaults.h"
#include "core/booking/ridefilling.h"
#include "core/booking/tagreader.h"
#include "core/booking/temporarykey.h"
#include "core/booking/valueconversions.h"
#include "core/database/adoconnection.h"
#include "core/database/fieldrules.h"
#include "core/database/ridequery.h"
#include "core/inbox/orderfiletext.h"
#include "core/platform/clock.h"
#include "core/platform/paths.h"
#include "core/platform/randomsource.h"
#include "core/platform/rvxerror.h"
#include "core/platform/textdecoding.h"
#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr qsizetype recordLimit = 16384;

[[noreturn]] void fail(const char *what, const QString &detail) {
    std::fprintf(stderr, "fuzz: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

// Moves on a second at every reading, so the temporary keys never run out and never wait.
class SteppingClock final : public Clock {
public:
    QDateTime now() const override {
        at_ = at_.addSecs(1);
        return at_;
    }

private:
    mutable QDateTime at_{QDate(2026, 12, 9), QTime(14, 5, 31)};
};

class CountingRandom final : public RandomSource {
public:
    int below1000() override { return next_++ % 1000; }

private:
    int next_ = 0;
};

struct Bench {
    Bench()
        : folders(folder.path())
        , connection(settings, folders)
        , keys(clock, random)
        , rit(connection) {
        const QString file = folder.filePath(QStringLiteral("rides.db"));
        settings.setText(Setting::xLoginServer, QStringLiteral("sqlite:") + file);
        settings.setText(Setting::RVX_Vervoerder, QStringLiteral("VORTA01"));
        settings.setText(Setting::DecimaalTeken, QStringLiteral("."));
        rit.setDecimalSeparator(u'.');
        rit.setAfterInsert(
            [this](RideQuery &query) { booking::RITAfterInsert(query, settings, clock, keys); });
        inspector = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz-inspector"));
        inspector.setDatabaseName(file);
    }

    QTemporaryDir folder{QStringLiteral("/dev/shm/rvx-fuzz-XXXXXX")};
    ProgramFolders folders;
    Settings settings;
    SteppingClock clock;
    CountingRandom random;
    AdoConnection connection;
    TemporaryKeys keys;
    RideQuery rit;
    QSqlDatabase inspector;
};

Bench &bench() {
    static Bench instance;
    return instance;
}

// The stored amount as the exact decimal it was meant to be: stored amounts have at most fifteen
// significant digits, which a double prints back exactly.
std::optional<Currency> storedAmount(const QVariant &value) {
    if (value.isNull())
        return std::nullopt;
    return fieldrules::decimalFromText(QString::number(value.toDouble(), 'f', 2), QStringLiteral("stored"),
                                       u'.');
}

void checkStoredRide(Bench &b, const QString &temporaryKey, const booking::OrderBlocks &order,
                     const QString &text) {
    if (!b.inspector.isOpen() && !b.inspector.open())
        fail("cannot open the database file", b.inspector.databaseName());
    QSqlQuery row(b.inspector);
    row.prepare(QStringLiteral("SELECT pla_bedrag_3, pla_bedrag_4, pla_bedrag, pla_datum, pla_tijdstip "
                               "FROM planning WHERE pla_temp = ?"));
    row.addBindValue(temporaryKey);
    if (!row.exec() || !row.next())
        fail("stored ride not found", text);

    const std::optional<Currency> part3 = storedAmount(row.value(0));
    const std::optional<Currency> part4 = storedAmount(row.value(1));
    const std::optional<Currency> total = storedAmount(row.value(2));
    if (!total || Currency::sum(part3.value_or(Currency()), part4.value_or(Currency())) != *total)
        fail("pla_bedrag is not the sum of its parts", text);
    if (b.rit.currency(u"pla_bedrag").toDouble() != row.value(2).toDouble())
        fail("pla_bedrag stored differs from the row", text);

    const QString pickUp = booking::TagValue(order.pickup.text(), u"preferred_instant");
    const std::optional<QDateTime> written = fuzzsupport::writtenMoment(pickUp);
    const QString expected = (written ? *written : booking::ParseInstant(pickUp).asWritten())
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (row.value(3).toString() != expected)
        fail("pla_datum is not the pick-up time as written",
             pickUp + QLatin1Char('\n') + row.value(3).toString());
    if (row.value(4).toString() != expected)
        fail("pla_tijdstip differs from pla_datum", text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // Before any date is used, so that the C library and Qt see this zone.
    setenv("TZ", "Europe/Amsterdam", 1);
    tzset();
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = orderfiletext::uniformLineBreaks(decodeText(bytes));
    if (text.size() > recordLimit)
        return 0;
    Bench &b = bench();
    b.settings.setFlag(Setting::RVX_RittenOpRekening, text.contains(u"<op_rekening/>"));
    const booking::OrderBlocks order = booking::OrderBlocks::cutFrom(text);

    QString temporaryKey;
    try {
        b.rit.close();
        b.rit.setSql(QStringLiteral("SELECT * FROM PLANNING WHERE 1=0"));
        b.rit.open();
        b.rit.append();
    } catch (const RvxError &e) {
        fail("cannot open a new ride", e.message());
    }
    try {
        QString huidigeOrderId;
        booking::fillRide(b.rit, order, b.settings, huidigeOrderId);
        // As the booking does, just before it stores the row.
        b.rit.setText(u"pla_temp", b.keys.unique());
        temporaryKey = b.rit.text(u"pla_temp");
    } catch (const RvxError &e) {
        if (e.message().isEmpty())
            fail("refused without a message", text);
        return 0; // a refused order
    }
    try {
        b.rit.post();
    } catch (const RvxError &e) {
        fail("post refused", e.message() + QLatin1Char('\n') + text);
    }
    checkStoredRide(b, temporaryKey, order, text);
    QSqlQuery(b.inspector).exec(QStringLiteral("DELETE FROM planning"));
    return 0;
}
