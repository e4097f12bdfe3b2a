/*
 * Splits a script into statements one character at a time: a quote opens a literal until the same
 * character comes again, "--" outside quotes skips to the line's end, and ";" outside quotes ends
 * a statement.
 */
#include "core/database/sqlscript.h"

QStringList splitSqlScript(const QString &script) {
    QStringList statements;
    QString current;
    QChar quote;
    const auto finish = [&] {
        const QString statement = current.trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
        current.clear();
    };
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char('-') && script.mid(i, 2) == QLatin1StringView("--")) {
            while (i < script.size() && script[i] != QLatin1Char('\n'))
                ++i;
            // The comment becomes a newline, so "a--x\nb" gives "a\nb", keeping the words on
            // either side apart.
            current += QLatin1Char('\n');
        } else if (c == QLatin1Char(';')) {
            finish();
        } else {
            current += c;
        }
    }
    finish();
    return statements;
}
