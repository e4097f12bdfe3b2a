/*
 * Prepares log lines for standard output under systemd and describes the bridge's setup for the
 * start line. When JOURNAL_STREAM is set, each line gets a "<N>" prefix chosen from the text after
 * the time stamp. The database server setting is cut down to its non-secret parts before it
 * appears in the start line.
 */
#include "core/bridge/journaloutput.h"

#include "core/settings/settings.h"

#include <QDir>
#include <QStringList>

namespace journaloutput {

namespace {

// "dd-mm hh:nn:ss": the text of a log line starts after it.
constexpr qsizetype stampLength = 14;

// The pieces of an ODBC connection string, split at the ";" outside braces.
QStringList odbcPairs(QStringView text) {
    // Starts with one empty piece, so an empty string gives one empty pair. Example:
    // "DSN=a;PWD={x;y}" gives "DSN=a" and "PWD={x;y}".
    QStringList pairs{QString()};
    bool braced = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside braces "}}" is an escaped brace: it is kept whole and skipped, so it does not end
        // the braced part.
        if (braced && c == u'}' && i + 1 < text.size() && text[i + 1] == u'}') {
            pairs.last() += QStringLiteral("}}");
            ++i;
            continue;
        }
        if (c == u'{')
            braced = true;
        else if (c == u'}')
            braced = false;
        if (c == u';' && !braced)
            pairs.append(QString());
        else
            pairs.last() += c;
    }
    return pairs;
}

} // namespace

int priorityOf(QStringView line) {
    // A line shorter than the stamp gives an empty text, which falls through to priority 6.
    const QStringView text = line.mid(qMin(stampLength, line.size()));
    if (text.startsWith(u" - ERR: ") || text.startsWith(u" - XML"))
        return 3;
    if (text.startsWith(u" - Let op: "))
        return 4;
    return 6;
}

bool standardOutputIsJournal() {
    return !qEnvironmentVariableIsEmpty("JOURNAL_STREAM");
}

QString outputLine(const QString &line, bool journal) {
    if (!journal)
        return line;
    return QLatin1Char('<') + QString::number(priorityOf(line)) + QLatin1Char('>') + line;
}

QString databaseDescription(const QString &server) {
    if (server.startsWith(u"sqlite:", Qt::CaseInsensitive))
        return QStringLiteral("SQLite ") + server.mid(7);
    if (!server.startsWith(u"odbc:", Qt::CaseInsensitive))
        return QStringLiteral("SQL Server ") + server;
    const QStringView connection = QStringView(server).mid(5);
    // Without an '=' the whole text after "odbc:" is taken as a data source name.
    if (!connection.contains(u'='))
        return QStringLiteral("ODBC DSN=") + connection.toString();
    QStringList shown;
    for (const QString &pair : odbcPairs(connection)) {
        // Keys are compared trimmed and upper-cased, so " Server=x" is kept and "PWD=y" dropped;
        // kept pairs stay in their original order.
        const QString key = pair.section(u'=', 0, 0).trimmed().toUpper();
        for (const auto *harmless : {"DSN", "DRIVER", "SERVER", "HOST", "SERVERNAME", "PORT", "DATABASE"})
            if (key == QLatin1StringView(harmless))
                shown.append(pair.trimmed());
    }
    return QStringLiteral("ODBC ") + shown.join(u';');
}

QString startText(const QString &version, const QString &workingFolder, const Settings &settings) {
    return QStringLiteral(" - Gestart: DravelRVX %1, werkmap %2, database %3 (%4), inkomend %5, uitgaand %6")
        .arg(version, QDir::toNativeSeparators(workingFolder),
             databaseDescription(settings.text(Setting::xLoginServer)),
             settings.text(Setting::xLoginDatabase),
             QDir::toNativeSeparators(settings.text(Setting::xRVXInkomend)),
             QDir::toNativeSeparators(settings.text(Setting::xRVXUitgaand)));
}

} // namespace journaloutput
