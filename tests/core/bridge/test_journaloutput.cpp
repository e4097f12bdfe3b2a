// What the journal gets from a service: a priority per line, and a start line that shows no secret.
#include "core/bridge/journaloutput.h"

#include <QTest>

using namespace journaloutput;

// Each row of priority_data is checked twice. With prefixing on, a journal priority prefix is
// expected: <3> error, <4> warning or <6> information. With it off, the line must come back
// unchanged.
class TestJournalOutput : public QObject {
    Q_OBJECT

private slots:
    void priority_data();
    void priority();
    void databaseWithoutSecrets_data();
    void databaseWithoutSecrets();
};

void TestJournalOutput::priority_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("out");
    QTest::newRow("error") << u"13-12 03:10:01 - ERR: Kan niet verbinden"_qs
                           << u"<3>13-12 03:10:01 - ERR: Kan niet verbinden"_qs;
    // Lines tagged "XML:" right after the time and dash get error priority 3, the same as "ERR:".
    QTest::newRow("refused file") << u"13-12 03:10:01 - XML: Ongeldig pakket ontvangen - /in/a.xml"_qs
                                  << u"<3>13-12 03:10:01 - XML: Ongeldig pakket ontvangen - /in/a.xml"_qs;
    QTest::newRow("warning") << u"13-12 03:10:01 - Let op: bestand blijft"_qs
                             << u"<4>13-12 03:10:01 - Let op: bestand blijft"_qs;
    QTest::newRow("information") << u"13-12 03:10:01 - order: 4711"_qs
                                 << u"<6>13-12 03:10:01 - order: 4711"_qs;
    // An order's own text cannot make its line an error.
    QTest::newRow("error words inside a value")
        << u"13-12 03:10:01 - order: 1 - ERR: x"_qs << u"<6>13-12 03:10:01 - order: 1 - ERR: x"_qs;
    // A line too short to hold a time and a tag still gets the informational prefix and is never
    // dropped.
    QTest::newRow("short line") << u"x"_qs << u"<6>x"_qs;
}

void TestJournalOutput::priority() {
    QFETCH(QString, line);
    QFETCH(QString, out);
    // The second argument switches prefixing. When it is false the text must be returned exactly
    // as given.
    QCOMPARE(outputLine(line, true), out);
    QCOMPARE(outputLine(line, false), line);
}

void TestJournalOutput::databaseWithoutSecrets_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("shown");
    // The "sqlite:" and "odbc:" prefixes choose the label. A value with neither prefix is shown as
    // SQL Server with its text kept whole.
    QTest::newRow("embedded") << u"sqlite:rvx.db"_qs << u"SQLite rvx.db"_qs;
    QTest::newRow("SQL Server") << u"db01\\RIT,1433"_qs << u"SQL Server db01\\RIT,1433"_qs;
    // A bare name after "odbc:" is shown as a DSN= entry.
    QTest::newRow("DSN name") << u"odbc:centrale"_qs << u"ODBC DSN=centrale"_qs;
    // UID and PWD are removed, and the other keys keep their order.
    QTest::newRow("string with a login")
        << u"odbc:Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;UID=rit;PWD=geheim"_qs
        << u"ODBC Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432"_qs;
    // The braced value runs from "{" to the last "}", because "}}" inside braces is an escaped
    // brace. The ";Server=" inside it belongs to the password, so no Server key may be shown.
    QTest::newRow("password that hides a key")
        << u"odbc:DSN=centrale;PWD={a;Server=geheim}};b}"_qs << u"ODBC DSN=centrale"_qs;
}

void TestJournalOutput::databaseWithoutSecrets() {
    QFETCH(QString, server);
    QFETCH(QString, shown);
    QCOMPARE(databaseDescription(server), shown);
}

QTEST_GUILESS_MAIN(TestJournalOutput)
#include "test_journaloutput.moc"
