/*
 * Checks each dialect's schema script in RVX_SCHEMA_DIR against planningColumns(). The script is
 * read as UTF-8 and split by splitSqlScript, and the planning CREATE TABLE is parsed one column
 * per line into name-to-definition pairs. Every listed column must be there, with a definition
 * that begins with the type its kind needs in that dialect, and the column count must match the
 * list. Read-only columns other than the identity must be computed or generated. The journal table
 * must have its columns, and an index on pla_temp must exist.
 */
#include "core/database/planninglayout.h"
#include "core/database/sqlscript.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

namespace {

// Returns an empty string when the file cannot be opened, which the test's isEmpty check catches.
QString script(const QString &name) {
    QFile file(QStringLiteral(RVX_SCHEMA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Column name to the rest of its definition, from the CREATE TABLE statement of the table.
QHash<QString, QString> columnsOf(const QString &script, const QString &table) {
    QHash<QString, QString> columns;
    for (QString statement : splitSqlScript(script)) {
        // A statement following a SQL Server batch starts with "GO\n"; removing that lets the
        // CREATE TABLE head match.
        if (statement.startsWith(QLatin1StringView("GO\n"))) // SQL Server's batch end before it
            statement = statement.mid(3).trimmed();
        const QString head = QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (");
        // The whole head is matched case-insensitively, so "TRANSACTIES" also finds a lower-case
        // table name.
        if (!statement.startsWith(head, Qt::CaseInsensitive))
            continue;
        // One column per line: a word, whitespace, then the rest without a trailing comma. For
        // example, "  pla_vip int NULL," gives pla_vip mapped to "int NULL". The closing ")" line
        // has no leading word and is skipped.
        static const QRegularExpression line(QStringLiteral("^\\s*(\\w+)\\s+(.*?),?\\s*$"),
                                             QRegularExpression::MultilineOption);
        auto matches = line.globalMatch(statement.mid(head.size()));
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            columns.insert(match.captured(1).toLower(), match.captured(2));
        }
    }
    return columns;
}

// What a definition must begin with, per dialect, for a column of the list.
QString expectedType(const ColumnSpec &spec, const QString &dialect) {
    // Any dialect other than sqlserver or postgresql gets the SQLite forms.
    const bool tsql = dialect == QLatin1StringView("sqlserver");
    const bool pg = dialect == QLatin1StringView("postgresql");
    switch (spec.kind) {
    case FieldKind::Identity:
        return tsql ? QStringLiteral("int IDENTITY")
               : pg ? QStringLiteral("integer GENERATED")
                    : QStringLiteral("INTEGER PRIMARY KEY");
    case FieldKind::Integer:
        return tsql ? QStringLiteral("int") : QStringLiteral("integer");
    case FieldKind::Decimal:
        // For example, size 10 and scale 2 give "decimal(10,2)", or "numeric(10,2)" for
        // postgresql.
        return QStringLiteral("%1(%2,%3)")
            .arg(pg ? QStringLiteral("numeric") : QStringLiteral("decimal"))
            .arg(spec.size)
            .arg(spec.scale);
    case FieldKind::Text:
        return QStringLiteral("varchar(%1)").arg(spec.size);
    case FieldKind::LongText:
        return tsql ? QStringLiteral("varchar(max)") : QStringLiteral("text");
    case FieldKind::DateTime:
        return tsql ? QStringLiteral("datetime")
               : pg ? QStringLiteral("timestamp")
                    : QStringLiteral("DATETIME");
    }
    return {};
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT

private slots:
    void planningHasEveryListedColumn_data();
    void planningHasEveryListedColumn();
};

void TestSchema::planningHasEveryListedColumn_data() {
    QTest::addColumn<QString>("dialect");
    QTest::newRow("sqlserver") << QStringLiteral("sqlserver");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
}

void TestSchema::planningHasEveryListedColumn() {
    QFETCH(QString, dialect);
    const QString text = script(dialect + QStringLiteral(".sql"));
    QVERIFY(!text.isEmpty());
    const QHash<QString, QString> planning = columnsOf(text, QStringLiteral("planning"));
    // With names lowercased, an equal count means the script defines no columns beyond the list.
    QCOMPARE(planning.size(), qsizetype(planningColumns().size()));
    for (const ColumnSpec &spec : planningColumns()) {
        const QString definition = planning.value(spec.columnName());
        // SQL Server's computed columns take their type from the expression's outer CAST.
        const bool computed = definition.startsWith(QLatin1StringView("AS "));
        QVERIFY2(computed ? spec.readOnly
                          : definition.startsWith(expectedType(spec, dialect), Qt::CaseInsensitive),
                 qPrintable(spec.columnName() + QStringLiteral(": ") + definition));
        // Apart from the identity, a read-only column must be computed (SQL Server's AS) or
        // GENERATED ALWAYS, so that no insert can write it.
        if (spec.readOnly && spec.kind != FieldKind::Identity)
            QVERIFY2(computed || definition.contains(QLatin1StringView("GENERATED ALWAYS")),
                     qPrintable(spec.columnName() + QStringLiteral(" can be written: ") + definition));
    }
    // Only the presence of the journal columns is checked, not their types.
    const QHash<QString, QString> journal = columnsOf(text, QStringLiteral("TRANSACTIES"));
    for (const char *column : {"tra_gebruiker", "tra_ritstaat", "tra_rit", "tra_wagen", "tra_chauffeur",
                               "tra_code", "tra_opmerking", "tra_id", "tra_datum"})
        QVERIFY2(journal.contains(QLatin1StringView(column)), column);
    QVERIFY(text.contains(QLatin1StringView("ON planning (pla_temp)")));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
