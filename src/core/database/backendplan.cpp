#include "core/database/backendplan.h"

#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"

#include <QDir>

#include <algorithm>

namespace {

constexpr QLatin1StringView sqlitePrefix("sqlite:");
constexpr QLatin1StringView odbcPrefix("odbc:");
constexpr QLatin1StringView freeTds("FreeTDS");
// A server that does not answer holds the one event loop, and a stop, for this long at most.
constexpr QLatin1StringView loginTimeout("SQL_ATTR_LOGIN_TIMEOUT=5");
// SQLite waits this long for another program's write lock, and the one event loop with it. A locked
// database only makes the record wait for the next scan, so a long wait buys nothing. A commit waits as
// long for readers to let go of the file, no longer.
constexpr QLatin1StringView sqliteBusyTimeout("QSQLITE_BUSY_TIMEOUT=250");

void refuseUnsafe(const QString &value) {
    if (value.contains(QChar(0)))
        throw RvxError(QStringLiteral("De database-instellingen bevatten een ongeldig teken; pas ze aan."));
}

QString freeTdsQuoted(const QString &value) {
    if (value.contains(QLatin1Char('}')))
        throw RvxError(QStringLiteral("Het teken '}' kan niet via FreeTDS naar SQL Server worden gestuurd; "
                                      "kies een wachtwoord en namen zonder '}'."));
    return odbcQuoted(value);
}

// Qt's ODBC driver reads a name holding ".dsn" as a file DSN and puts "DSN=" before a string that names
// neither a driver nor a server. Hand it the string in the form it passes on unchanged.
QString forQtOdbc(QString connectionString) {
    if (connectionString.contains(QLatin1StringView(".dsn"), Qt::CaseInsensitive))
        throw RvxError(QStringLiteral("De tekst \".dsn\" kan niet in de database-instellingen staan; "
                                      "pas de naam of het wachtwoord aan."));
    const bool passedAsIs = connectionString.contains(QLatin1StringView("DRIVER="), Qt::CaseInsensitive) ||
                            connectionString.contains(QLatin1StringView("SERVER="), Qt::CaseInsensitive);
    if (!passedAsIs && connectionString.startsWith(QLatin1StringView("DSN="), Qt::CaseInsensitive))
        connectionString.remove(0, 4);
    return connectionString;
}

void appendKey(QString &out, QLatin1StringView key, const QString &quotedValue) {
    out += key + QLatin1Char('=') + quotedValue + QLatin1Char(';');
}

BackendPlan odbcBackend(BackendKind kind, const QString &connectionString) {
    BackendPlan plan;
    plan.kind = kind;
    plan.qtDriver = QStringLiteral("QODBC");
    plan.databaseName = forQtOdbc(connectionString);
    plan.connectOptions = loginTimeout;
    return plan;
}

BackendPlan sqlitePlan(const LoginValues &values, const QString &programFolder) {
    const QString file = values.server.mid(sqlitePrefix.size());
    if (file.isEmpty())
        throw RvxError(QStringLiteral("Geef na \"sqlite:\" de naam van het databasebestand op."));
    BackendPlan plan;
    plan.kind = BackendKind::Sqlite;
    plan.qtDriver = QStringLiteral("QSQLITE");
    plan.databaseName = QDir::isAbsolutePath(file) ? file : joinPath(programFolder, file);
    plan.connectOptions = sqliteBusyTimeout;
    return plan;
}

BackendPlan odbcPlan(const LoginValues &values) {
    QString source = values.server.mid(odbcPrefix.size()).trimmed();
    if (source.isEmpty())
        throw RvxError(QStringLiteral("Geef na \"odbc:\" een ODBC-verbindingstekst of DSN-naam op."));
    QString text;
    if (source.contains(QLatin1Char('='))) {
        text = source.endsWith(QLatin1Char(';')) ? source : source + QLatin1Char(';');
    } else {
        appendKey(text, QLatin1StringView("DSN"), odbcQuoted(source));
    }
    if (!values.database.isEmpty())
        appendKey(text, QLatin1StringView("DATABASE"), odbcQuoted(values.database));
    if (!values.user.isEmpty())
        appendKey(text, QLatin1StringView("UID"), odbcQuoted(values.user));
    if (!values.password.isEmpty())
        appendKey(text, QLatin1StringView("PWD"), odbcQuoted(values.password));
    return odbcBackend(BackendKind::Odbc, text);
}

QString sqlServerDriver(const QStringList &installed) {
    for (const auto name : {QLatin1StringView("ODBC Driver 18 for SQL Server"),
                            QLatin1StringView("ODBC Driver 17 for SQL Server")}) {
        if (installed.contains(name, Qt::CaseInsensitive))
            return name;
    }
    return freeTds;
}

// What asks the driver for encryption and for a check of the server's certificate. FreeTDS of Debian 12
// takes no certificate settings in the connection string: it checks the certificate when its own
// configuration names the authorities ("ca file" in freetds.conf), and encrypts either way.
QLatin1StringView encryptionKeys(SqlServerEncryption encryption, bool isFreeTds) {
    switch (encryption) {
    case SqlServerEncryption::Checked:
        return isFreeTds ? QLatin1StringView("Encryption=require;")
                         : QLatin1StringView("Encrypt=yes;TrustServerCertificate=no;");
    case SqlServerEncryption::Unchecked:
        return isFreeTds ? QLatin1StringView("Encryption=require;")
                         : QLatin1StringView("Encrypt=yes;TrustServerCertificate=yes;");
    case SqlServerEncryption::Off:
        break;
    }
    return isFreeTds ? QLatin1StringView("Encryption=off;") : QLatin1StringView("Encrypt=no;");
}

BackendPlan sqlServerPlan(const LoginValues &values, const QStringList &installedOdbcDrivers,
                          SqlServerEncryption encryption) {
    const QString driver = sqlServerDriver(installedOdbcDrivers);
    const bool isFreeTds = driver == freeTds;
    const auto quoted = isFreeTds ? freeTdsQuoted : odbcQuoted;
    QString text;
    appendKey(text, QLatin1StringView("DRIVER"), odbcQuoted(driver));
    appendKey(text, QLatin1StringView("SERVER"), quoted(values.server));
    appendKey(text, QLatin1StringView("DATABASE"), quoted(values.database));
    appendKey(text, QLatin1StringView("UID"), quoted(values.user));
    appendKey(text, QLatin1StringView("PWD"), quoted(values.password));
    if (isFreeTds)
        text += QLatin1StringView("TDS_Version=7.4;");
    text += encryptionKeys(encryption, isFreeTds);
    return odbcBackend(BackendKind::SqlServer, text);
}

} // namespace

QString oleDbConnectionText(const LoginValues &values) {
    return QLatin1StringView("Provider=SQLOLEDB.1;Password=") + values.password +
           QLatin1StringView(";Persist Security Info=True;User ID=") + values.user +
           QLatin1StringView(";Initial Catalog=") + values.database + QLatin1StringView(";Data Source=") +
           values.server;
}

QString odbcQuoted(const QString &value) {
    const bool needsBraces = value.isEmpty() || value.front().isSpace() || value.back().isSpace() ||
                             std::any_of(value.begin(), value.end(), [](QChar c) {
                                 return c == QLatin1Char(';') || c == QLatin1Char('{') ||
                                        c == QLatin1Char('}') || c == QLatin1Char('=');
                             });
    if (!needsBraces)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QLatin1StringView("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

BackendPlan planBackend(const LoginValues &values, const QString &programFolder,
                        const QStringList &installedOdbcDrivers, SqlServerEncryption encryption) {
    for (const QString *value : {&values.password, &values.user, &values.database, &values.server})
        refuseUnsafe(*value);
    if (values.server.startsWith(sqlitePrefix, Qt::CaseInsensitive))
        return sqlitePlan(values, programFolder);
    if (values.server.startsWith(odbcPrefix, Qt::CaseInsensitive))
        return odbcPlan(values);
    return sqlServerPlan(values, installedOdbcDrivers, encryption);
}
