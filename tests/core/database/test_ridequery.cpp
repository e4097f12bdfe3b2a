/*
 * Tests RideQuery against each backend listed by addBackendRows, so every test function runs once
 * for SQLite and once for PostgreSQL. Each function gets a fresh fixture and a fresh query from
 * init, and cleanup tears them down. Most tests follow the same path: open the query on a SELECT
 * that returns no rows, append a row, fill fields through the typed setters, post, then read the
 * stored row back through the fixture's own database connection. Schema changes are made with
 * ALTER TABLE before open, so open's column checks see them. Errors are compared as RvxError
 * message text, captured by thrownMessage.
 */
#include "core/database/ridequery.h"
#include "core/platform/dayzero.h"
#include "core/platform/rvxerror.h"
#include "testdatabase.h"

#include <QTest>

#include <vector>

namespace {

// The condition 1=0 returns no rows, so open learns the column layout without loading any ride,
// and append starts from an empty dataset.
const QString emptyRide = QStringLiteral("SELECT * FROM PLANNING WHERE 1=0");

// Chooses which RideQuery setter valuesFollowTheFieldRules calls for a data row; Null calls
// setNull and ignores the input value.
enum class Setter { Text, JoinedText, Integer, Currency, DateTime, Null };

} // namespace

// Lets Setter be a QTest data column through addColumn<Setter> and QFETCH.
Q_DECLARE_METATYPE(Setter)

class TestRideQuery : public QObject {
    Q_OBJECT

private slots:
    // Giving the test case a data table makes QTest repeat every test function once per backend
    // row.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void openChecksTheListedColumns_data();
    void openChecksTheListedColumns();
    void layoutLearnedAnewAfterAReconnectOrAPause_data();
    void layoutLearnedAnewAfterAReconnectOrAPause();
    void postSendsExactlyTheAssignedColumns();
    void valuesFollowTheFieldRules_data();
    void valuesFollowTheFieldRules();
    void appendRunsTheAfterInsertHandlerFirst();
    void failedPostLeavesNothingForTheNextBooking();
    void operationsRefusedInTheWrongState();

private:
    // Throws RvxError.
    void openWithNewRow();
    // Changes a column's definition the way both dialects allow: drop it and add it anew.
    bool redefine(const QString &column, const QString &definition);

    // Built in init for each test function and backend row; the query below is constructed on its
    // connection.
    std::unique_ptr<LayerFixture> f;
    // Constructed on f->connection, which is why cleanup resets it before f.
    std::unique_ptr<RideQuery> rit;
};

void TestRideQuery::init() {
    RVX_START_BACKEND(f);
    rit = std::make_unique<RideQuery>(f->connection);
}

void TestRideQuery::cleanup() {
    // The query goes first because it was built on the fixture's connection.
    rit.reset();
    f.reset();
}

// Any RvxError from setSql, open or append propagates; callers wrap this in RVX_TRY or
// thrownMessage.
void TestRideQuery::openWithNewRow() {
    rit->setSql(emptyRide);
    rit->open();
    rit->append();
}

bool TestRideQuery::redefine(const QString &column, const QString &definition) {
    // The && runs ADD only if DROP succeeded; the column comes back empty, with only what
    // `definition` gives it, such as a DEFAULT or CHECK.
    return f->database.exec(QStringLiteral("ALTER TABLE planning DROP COLUMN ") + column) &&
           f->database.exec(QStringLiteral("ALTER TABLE planning ADD COLUMN %1 %2").arg(column, definition));
}

void TestRideQuery::openChecksTheListedColumns_data() {
    // The dropped column is removed first, then the added definition is applied; an empty message
    // means open must succeed.
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("message");
    QTest::newRow("as listed") << QString() << QString() << QString();
    QTest::newRow("an extra column is ignored")
        << QString() << QStringLiteral("pla_extra_kolom INTEGER") << QString();
    QTest::newRow("missing column") << QStringLiteral("pla_sms") << QString()
                                    << QStringLiteral("RIT: Field 'pla_sms' not found");
    // pla_bdr_id is dropped and re-added as VARCHAR(10), so open must fail on it; only the text up
    // to 'actual: ' is fixed by this row.
    QTest::newRow("integer column holding text")
        << QStringLiteral("pla_bdr_id") << QStringLiteral("pla_bdr_id VARCHAR(10)")
        << QStringLiteral("RIT: Type mismatch for field 'pla_bdr_id', expecting: integer actual: ");
    QTest::newRow("text column holding a date")
        << QStringLiteral("pla_telefoon") << QStringLiteral("pla_telefoon TIMESTAMP")
        << QStringLiteral("RIT: Type mismatch for field 'pla_telefoon', expecting: text(40) actual: ");
    // pla_odo_start re-added as REAL must still be accepted by open.
    QTest::newRow("decimal column holding a float is fine")
        << QStringLiteral("pla_odo_start") << QStringLiteral("pla_odo_start REAL") << QString();
}

void TestRideQuery::openChecksTheListedColumns() {
    QFETCH(QString, dropped);
    QFETCH(QString, added);
    QFETCH(QString, message);
    if (!dropped.isEmpty())
        QVERIFY(f->database.exec(QStringLiteral("ALTER TABLE planning DROP COLUMN ") + dropped));
    if (!added.isEmpty())
        QVERIFY(f->database.exec(QStringLiteral("ALTER TABLE planning ADD COLUMN ") + added));

    rit->setSql(emptyRide);
    // thrownMessage returns "(no error)" when open does not throw.
    const QString error = thrownMessage([&] { rit->open(); });
    if (message.isEmpty()) {
        QCOMPARE(error, QStringLiteral("(no error)"));
        QVERIFY(rit->isOpen());
    } else {
        // Only the prefix is compared, so whatever each backend writes after 'actual: ' is left
        // unchecked.
        QVERIFY2(error.startsWith(message), qPrintable(error));
        // A failed layout check must leave the query closed.
        QVERIFY(!rit->isOpen());
    }
}

void TestRideQuery::layoutLearnedAnewAfterAReconnectOrAPause_data() {
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("reconnect") << true;
    QTest::newRow("pause") << false;
}

// The layout is learned once, then trusted while the connection is busy; a column dropped meanwhile is
// found at the next connection, or at the first booking after a pause.
void TestRideQuery::layoutLearnedAnewAfterAReconnectOrAPause() {
    QFETCH(bool, reconnect);
    RVX_TRY(openWithNewRow());
    // The column is dropped while the query still trusts the layout it learned when it opened.
    QVERIFY(f->database.exec(QStringLiteral("ALTER TABLE planning DROP COLUMN pla_sms")));
    if (reconnect)
        f->connection.close();
    else
        rit->setLayoutTrustedFor(std::chrono::milliseconds(0));

    rit->setSql(emptyRide);
    // Reopening must learn the layout again and report the dropped column.
    QCOMPARE(thrownMessage([&] { rit->open(); }), QStringLiteral("RIT: Field 'pla_sms' not found"));
}

// pla_vip gets DEFAULT 7 and pla_planning DEFAULT 5. Only pla_temp and pla_planning are assigned.
// If post sent every column, pla_vip would be stored as NULL instead of 7. Because pla_planning is
// stored as NULL rather than 5, an assigned NULL is sent, not skipped.
void TestRideQuery::postSendsExactlyTheAssignedColumns() {
    QVERIFY(redefine(QStringLiteral("pla_vip"), QStringLiteral("INTEGER DEFAULT 7")));
    QVERIFY(redefine(QStringLiteral("pla_planning"), QStringLiteral("INTEGER DEFAULT 5")));
    RVX_TRY(openWithNewRow());
    RVX_TRY(rit->setText(u"pla_temp", QStringLiteral("P1")));
    RVX_TRY(rit->setText(u"pla_planning", QString())); // NULL given by the text rule is sent too
    RVX_TRY(rit->post());
    // A successful post leaves insert mode.
    QVERIFY(!rit->inserting());

    const QVariantMap row = f->database.row(QStringLiteral("SELECT * FROM planning"));
    QCOMPARE(row.value(QStringLiteral("pla_temp")).toString(), QStringLiteral("P1"));
    QCOMPARE(row.value(QStringLiteral("pla_vip")).toInt(), 7);
    QVERIFY(row.value(QStringLiteral("pla_planning")).isNull());
    // pla_id is filled in by the database, never by the query.
    QVERIFY(!row.value(QStringLiteral("pla_id")).isNull());
    // Both databases report the stored row's identity from the insert itself.
    QCOMPARE(rit->storedIdentity(), std::optional<qint32>(row.value(QStringLiteral("pla_id")).toInt()));
}

void TestRideQuery::valuesFollowTheFieldRules_data() {
    // readBack is what rit->text returns before post; stored is what the database holds
    // afterwards.
    QTest::addColumn<QString>("field");
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<QVariant>("stored"); // a null QVariant: NULL in the database

    // Sixty characters into pla_naam_reiziger, which the first row expects to be cut to 50.
    const QString sixty = QString(60, QLatin1Char('x'));
    // 18 characters repeated 300 times gives 5400 characters, far longer than any short text
    // column.
    const QString longText = QStringLiteral("Opmerking: regel\r\n").repeated(300);
    // The milliseconds (123) check that the fractional second survives the round trip.
    const QDateTime moment(QDate(2026, 12, 9), QTime(14, 5, 7, 123));
    auto row = [](const char *name, const char *field, Setter setter, const QVariant &input,
                  const QString &readBack, const QVariant &stored) {
        QTest::newRow(name) << QString::fromLatin1(field) << setter << input << readBack << stored;
    };
    row("text cut to its column", "pla_naam_reiziger", Setter::Text, sixty, sixty.left(50), sixty.left(50));
    // ü and € are kept, while ł and ź each become '?'.
    row("text in the ANSI code page", "pla_ophstad", Setter::Text, QStringLiteral("Zürich € łódź"),
        QStringLiteral("Zürich € ?ód?"), QStringLiteral("Zürich € ?ód?"));
    // U+1F695 is a surrogate pair in QString, yet it must become a single '?'.
    row("a character outside the BMP is one '?'", "pla_ophstad", Setter::Text, QStringLiteral("a\U0001F695b"),
        QStringLiteral("a?b"), QStringLiteral("a?b"));
    // Empty text in a text column is stored as '' and not as NULL; an integer column given empty
    // text stores NULL instead, as the row below shows.
    row("empty text stays text", "pla_filter", Setter::Text, QString(), QString(), QStringLiteral(""));
    row("long text kept whole", "pla_tekst", Setter::Text, longText, longText, longText);
    const QString foreign =
        QStringLiteral("Z\u00fcrich \u20ac \u0142\u00f3d\u017a \U0001F695\r\n").repeated(300);
    const QString foreignKept = QStringLiteral("Z\u00fcrich \u20ac ?\u00f3d? ?\r\n").repeated(300);
    row("long text in the ANSI code page", "pla_tekst", Setter::Text, foreign, foreignKept, foreignKept);
    row("empty long text stays text", "pla_tekst", Setter::Text, QString(), QString(), QStringLiteral(""));
    row("long text NULL", "pla_tekst", Setter::Null, QVariant(), QString(), QVariant());
    // The high surrogate ends the first part and the low one starts the second; joined, they form
    // one character, which becomes one '?'.
    row("remark lines joined, a pair of surrogates split between two", "pla_tekst", Setter::JoinedText,
        QStringList{QStringLiteral("Opmerking: a") + QChar(0xD83D), QChar(0xDE95) + QStringLiteral("b"),
                    QStringLiteral("\r\n")},
        QStringLiteral("Opmerking: a?b\r\n"), QStringLiteral("Opmerking: a?b\r\n"));
    row("parts joined into a short text column", "pla_ophstad", Setter::JoinedText,
        QStringList{QStringLiteral("Z\u00fcrich "), QStringLiteral("\u0142\u00f3d\u017a")},
        QStringLiteral("Z\u00fcrich ?\u00f3d?"), QStringLiteral("Z\u00fcrich ?\u00f3d?"));
    row("integer from text", "pla_extern", Setter::Text, QStringLiteral("123456"), QStringLiteral("123456"),
        123456);
    row("integer from empty text is NULL", "pla_extern", Setter::Text, QString(), QString(), QVariant());
    // 2147483647 is the largest 32-bit signed integer.
    row("largest integer", "pla_rc", Setter::Integer, 2147483647, QStringLiteral("2147483647"), 2147483647);
    // "12.50" is read back as "12.5" and stored as 12.5.
    row("decimal from text", "pla_bedrag_3", Setter::Text, QStringLiteral("12.50"), QStringLiteral("12.5"),
        12.5);
    row("decimal from empty text is NULL", "pla_bedrag_4", Setter::Text, QString(), QString(), QVariant());
    // Rounded to the column's scale when set, so a sum of read-back amounts is the sum of stored ones.
    row("decimal rounded to its column", "pla_km_sqr", Setter::Currency, 0.012, QStringLiteral("0.01"), 0.01);
    // 52.123456 is read back and stored as 52.1235.
    row("currency into five places", "pla_oph_latitude", Setter::Currency, 52.123456,
        QStringLiteral("52.1235"), 52.1235);
    row("integer into a text column", "pla_smsnummer", Setter::Integer, 612345678,
        QStringLiteral("612345678"), QStringLiteral("612345678"));
    row("date-time unchanged", "pla_datum", Setter::DateTime, moment,
        QStringLiteral("2026-12-09 14:05:07.123"), moment);
    // dayZero() must be stored and read back as 1899-12-30 00:00:00.000 and not be turned into
    // NULL.
    row("day zero stays day zero", "pla_tijdstip", Setter::DateTime, dayZero(),
        QStringLiteral("1899-12-30 00:00:00.000"), dayZero());
}

void TestRideQuery::valuesFollowTheFieldRules() {
    QFETCH(QString, field);
    QFETCH(Setter, setter);
    QFETCH(QVariant, input);
    QFETCH(QString, readBack);
    QFETCH(QVariant, stored);

    RVX_TRY(openWithNewRow());
    // Fixes the separator so text inputs such as "12.50" and the readBack strings all use '.'.
    rit->setDecimalSeparator(QLatin1Char('.'));
    switch (setter) {
    case Setter::Text:
        RVX_TRY(rit->setText(field, input.toString()));
        break;
    case Setter::JoinedText: {
        const QStringList parts = input.toStringList();
        // The views point into parts, which lives until the end of this case block and so outlasts
        // the call.
        const std::vector<QStringView> views(parts.cbegin(), parts.cend());
        RVX_TRY(rit->setJoinedText(field, views));
        break;
    }
    case Setter::Integer:
        RVX_TRY(rit->setInteger(field, input.toInt()));
        break;
    case Setter::Currency:
        RVX_TRY(rit->setCurrency(field, Currency::fromDouble(input.toDouble()).value()));
        break;
    case Setter::DateTime:
        RVX_TRY(rit->setDateTime(field, input.toDateTime()));
        break;
    case Setter::Null:
        RVX_TRY(rit->setNull(field));
        break;
    }
    // text is read from the row being inserted, before anything reaches the database.
    QCOMPARE(rit->text(field), readBack);
    RVX_TRY(rit->post());

    // Reads the first value the inspector returns for the column.
    const QVariant actual = f->database.scalar(QStringLiteral("SELECT %1 FROM planning").arg(field));
    if (stored.isNull()) {
        QVERIFY2(actual.isNull(), qPrintable(actual.toString()));
    } else if (stored.typeId() == QMetaType::Double) {
        QCOMPARE(actual.toDouble(), stored.toDouble());
    } else if (stored.typeId() == QMetaType::QDateTime) {
        // The backend may return a QDateTime or a text value; text is parsed with the same format
        // as readBack.
        const QDateTime value =
            actual.typeId() == QMetaType::QDateTime
                ? actual.toDateTime()
                : QDateTime::fromString(actual.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QCOMPARE(value, stored.toDateTime());
    } else {
        QVERIFY(!actual.isNull());
        QCOMPARE(actual.toString(), stored.toString());
        // In SQLite, typeof gives the storage class and hex gives the raw bytes as uppercase hex
        // digits, which are compared with the UTF-8 of the expected text.
        if (f->database.kind() == TestDatabase::Kind::Sqlite && stored.typeId() == QMetaType::QString) {
            // Stored as a text, in the UTF-8 the database file holds, never as bytes of another kind.
            const QVariantMap kept = f->database.row(
                QStringLiteral("SELECT typeof(%1) AS type, hex(%1) AS bytes FROM planning").arg(field));
            QCOMPARE(kept.value(QStringLiteral("type")).toString(), QStringLiteral("text"));
            QCOMPARE(kept.value(QStringLiteral("bytes")).toByteArray(),
                     stored.toString().toUtf8().toHex().toUpper());
        }
    }
}

// The handler is installed before open and runs inside append, when inserting() is already true;
// the values it sets are posted with the row. A second handler that names an unknown field makes
// append itself throw that field error.
void TestRideQuery::appendRunsTheAfterInsertHandlerFirst() {
    bool insertingWhenCalled = false;
    rit->setAfterInsert([&](RideQuery &query) {
        insertingWhenCalled = query.inserting();
        query.setText(u"pla_status", QStringLiteral("W"));
        query.setInteger(u"pla_mut", 1);
    });
    RVX_TRY(openWithNewRow());
    QVERIFY(insertingWhenCalled);
    QCOMPARE(rit->text(u"pla_status"), QStringLiteral("W"));
    RVX_TRY(rit->post());
    const QVariantMap row = f->database.row(QStringLiteral("SELECT pla_status, pla_mut FROM planning"));
    QCOMPARE(row.value(QStringLiteral("pla_status")).toString(), QStringLiteral("W"));
    QCOMPARE(row.value(QStringLiteral("pla_mut")).toInt(), 1);

    rit->setAfterInsert([](RideQuery &query) { query.setText(u"pla_bestaat_niet", QStringLiteral("x")); });
    // The open query is opened again without posting; the new handler only runs at append.
    RVX_TRY(rit->open());
    QCOMPARE(thrownMessage([&] { rit->append(); }),
             QStringLiteral("RIT: Field 'pla_bestaat_niet' not found"));
}

void TestRideQuery::failedPostLeavesNothingForTheNextBooking() {
    // The CHECK makes the database refuse any negative pla_vip at post.
    QVERIFY(redefine(QStringLiteral("pla_vip"), QStringLiteral("INTEGER CHECK (pla_vip >= 0)")));
    RVX_TRY(openWithNewRow());
    RVX_TRY(rit->setText(u"pla_temp", QStringLiteral("REFUSED")));
    RVX_TRY(rit->setInteger(u"pla_vip", -1));
    const QString refusal = thrownMessage([&] { rit->post(); });
    // Backends word the refusal differently, so either the column name or the word CHECK is
    // accepted.
    QVERIFY2(refusal.contains(QLatin1StringView("pla_vip")) ||
                 refusal.contains(QLatin1StringView("CHECK"), Qt::CaseInsensitive),
             qPrintable(refusal));
    // A refused post leaves the query in insert mode.
    QVERIFY(rit->inserting());

    // The next booking sets only pla_temp. The single stored row, with pla_vip NULL, shows that
    // neither the refused row nor its -1 was carried into it.
    RVX_TRY(openWithNewRow());
    RVX_TRY(rit->setText(u"pla_temp", QStringLiteral("STORED")));
    RVX_TRY(rit->post());
    QCOMPARE(f->database.scalar(QStringLiteral("SELECT COUNT(*) FROM planning")).toInt(), 1);
    const QVariantMap row = f->database.row(QStringLiteral("SELECT pla_temp, pla_vip FROM planning"));
    QCOMPARE(row.value(QStringLiteral("pla_temp")).toString(), QStringLiteral("STORED"));
    QVERIFY(row.value(QStringLiteral("pla_vip")).isNull());
}

void TestRideQuery::operationsRefusedInTheWrongState() {
    // On a closed query, both setters and append are refused.
    QCOMPARE(thrownMessage([&] { rit->setText(u"pla_temp", QStringLiteral("x")); }),
             QStringLiteral("RIT: Cannot perform this operation on a closed dataset"));
    QCOMPARE(thrownMessage([&] { rit->append(); }),
             QStringLiteral("RIT: Cannot perform this operation on a closed dataset"));
    RVX_TRY(openWithNewRow());
    // After open and append, errors come from the field: pla_id is read-only, an unknown name is
    // not found, and '12a' cannot go into an integer column.
    QCOMPARE(thrownMessage([&] { rit->setInteger(u"pla_id", 5); }),
             QStringLiteral("RIT: Field 'pla_id' cannot be modified"));
    QCOMPARE(thrownMessage([&] { rit->setText(u"pla_onbekend", QString()); }),
             QStringLiteral("RIT: Field 'pla_onbekend' not found"));
    QCOMPARE(thrownMessage([&] { rit->setText(u"pla_extern", QStringLiteral("12a")); }),
             QStringLiteral("'12a' is not a valid integer value for field 'pla_extern'"));
    // Every setter above threw, so this row is posted with nothing assigned; afterwards the query
    // is no longer in insert mode.
    RVX_TRY(rit->post());
    QCOMPARE(thrownMessage([&] { rit->setText(u"pla_temp", QStringLiteral("x")); }),
             QStringLiteral("RIT: Dataset not in edit or insert mode"));
    QCOMPARE(thrownMessage([&] { rit->post(); }), QStringLiteral("RIT: Dataset not in edit or insert mode"));
}

QTEST_GUILESS_MAIN(TestRideQuery)
#include "test_ridequery.moc"
