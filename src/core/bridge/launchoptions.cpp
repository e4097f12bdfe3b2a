/*
 * Turns the command line into a LaunchOptions value and works out the working folder. A fresh
 * Parser holds the Qt parser and its five options. parseLaunchOptions checks for parse errors
 * first, then help, then version, then the combinations, so --help wins over any other valid
 * option. Every rejection becomes Mode::Invalid with a problem line, the usage line and a pointer
 * to --help.
 */
#include "core/bridge/launchoptions.h"

#include "core/platform/versioninfo.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Toont deze hulptekst.")};
    QCommandLineOption version{QStringLiteral("version"),
                               QStringLiteral("Toont de versie van het programma.")};
    QCommandLineOption headless{
        QStringLiteral("headless"),
        QStringLiteral("Draait de koppeling zonder venster en systeemvakpictogram, als "
                       "dienst; elke regel van het logboek gaat ook naar de standaarduitvoer.")};
    QCommandLineOption testDatabase{
        QStringLiteral("test-database"),
        QStringLiteral("Test eenmalig de verbinding met de database (zoals de knop "
                       "\"TEST\"), toont het resultaat en stopt.")};
    QCommandLineOption folder{
        QStringLiteral("folder"),
        QStringLiteral("Map voor het instellingenbestand DravelRVX.xml en de werkmappen "
                       "RVX, Backups en TempDownloads, in plaats van de programmamap."),
        QStringLiteral("map")};

    Parser() {
        parser.setApplicationDescription(
            QStringLiteral("Vorta Dravel koppeling voor RVX: boekt de orders uit de map met inkomende "
                           "bestanden als ritten in de centrale en beantwoordt elke order."));
        parser.addOptions({help, version, headless, testDatabase, folder});
    }
};

QString usageLine(const QStringList &arguments) {
    // Only the file name of the first argument is shown, so "/opt/x/DravelRVX" appears as
    // "DravelRVX"; an empty list falls back to the fixed name.
    const QString program =
        arguments.isEmpty() ? QStringLiteral("DravelRVX") : QFileInfo(arguments.first()).fileName();
    return QStringLiteral("Gebruik: %1 [--headless | --test-database] [--folder map]").arg(program);
}

LaunchOptions invalid(const QString &problem, const QStringList &arguments) {
    return {LaunchOptions::Mode::Invalid,
            {},
            problem + QLatin1Char('\n') + usageLine(arguments) +
                QStringLiteral("\nZie --help voor de opties.")};
}

} // namespace

LaunchOptions parseLaunchOptions(const QStringList &arguments) {
    Parser p;
    // Qt's parse fails on an unknown option or on an option missing its value; only --folder takes
    // a value, so the second case is reported for it.
    if (!p.parser.parse(arguments)) {
        const QStringList unknown = p.parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString name = unknown.first();
            // A one-letter name is shown with one dash and a longer one with two: "x" becomes
            // "-x", "verbose" becomes "--verbose".
            return invalid(QStringLiteral("Onbekende optie: %1%2").arg(name.size() > 1 ? u"--" : u"-", name),
                           arguments);
        }
        return invalid(QStringLiteral("Bij --folder hoort een map."), arguments);
    }
    if (p.parser.isSet(p.help)) {
        // The parser's own help text starts with an English "Usage:" line; ours is Dutch throughout.
        QString text = p.parser.helpText();
        // Replaces everything before the first line break, which is the parser's usage line, with
        // the Dutch one.
        text.replace(0, text.indexOf(QLatin1Char('\n')), usageLine(arguments));
        text.replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\nOpties:\n"));
        return {LaunchOptions::Mode::Help, {}, text};
    }
    if (p.parser.isSet(p.version)) {
        return {LaunchOptions::Mode::Version, {}, QStringLiteral("DravelRVX %1\n").arg(programVersion())};
    }
    // Any bare argument is refused; only the first one is named.
    if (!p.parser.positionalArguments().isEmpty())
        return invalid(QStringLiteral("Onverwacht argument: %1").arg(p.parser.positionalArguments().first()),
                       arguments);
    if (p.parser.isSet(p.headless) && p.parser.isSet(p.testDatabase))
        return invalid(QStringLiteral("--headless en --test-database gaan niet samen."), arguments);
    // An explicitly empty value such as --folder="" passes Qt's parse and is refused here.
    if (p.parser.isSet(p.folder) && p.parser.value(p.folder).isEmpty())
        return invalid(QStringLiteral("Bij --folder hoort een map."), arguments);

    // With neither mode option set, the mode stays Mode::Window.
    LaunchOptions options;
    options.folder = p.parser.value(p.folder);
    if (p.parser.isSet(p.headless))
        options.mode = LaunchOptions::Mode::Headless;
    else if (p.parser.isSet(p.testDatabase))
        options.mode = LaunchOptions::Mode::TestDatabase;
    return options;
}

QString workingFolder(const LaunchOptions &options, const QString &programFolder) {
    if (options.folder.isEmpty())
        return programFolder;
    // A relative folder is made absolute against the current directory and cleaned, so
    // "data/../rvx" from /home/u becomes /home/u/rvx.
    return QDir::cleanPath(QDir(options.folder).absolutePath());
}

QString makeWorkingFolder(const QString &folder) {
    // mkpath also succeeds when the folder already exists, so an existing folder gives an empty
    // text.
    if (QDir().mkpath(folder))
        return {};
    return QStringLiteral("De werkmap %1 bestaat niet en kan niet worden gemaakt. Kies met --folder een map "
                          "waarin het programma mag schrijven.")
        .arg(QDir::toNativeSeparators(folder));
}
