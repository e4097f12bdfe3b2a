#include "core/bridge/workingfolders.h"

#include "core/log/activitylog.h"
#include "core/platform/operatorport.h"
#include "core/platform/paths.h"
#include "core/platform/systemerror.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

QList<UnwritableFolder> workingFolderNeeds(const ProgramFolders &folders) {
    const auto need = [](const QString &folder, const QString &consequence) {
        return UnwritableFolder{folder, {}, consequence};
    };
    return {
        need(folders.program(), QStringLiteral("de instellingen (DravelRVX.xml) worden niet bewaard")),
        need(folders.rvx(), QStringLiteral("het logboek wordt bij het sluiten niet bewaard")),
        need(folders.logs(), QStringLiteral("logboekbestanden worden niet bewaard")),
        need(folders.incomingBackups(),
             QStringLiteral("met reservekopieën aan wordt geen enkele order uit de inkomende map verwerkt")),
        need(folders.outgoingBackups(),
             QStringLiteral("met reservekopieën aan geeft elk antwoord aan RVX een foutmelding")),
        need(folders.programBackups(),
             QStringLiteral("voor een update kan geen kopie van het programma worden "
                            "gemaakt")),
        need(folders.tempDownloads(), QStringLiteral("updates kunnen niet worden gedownload")),
    };
}

// A read-only mount, an immutable folder or a file where the folder should be shows only this way.
QString whyFolderNotWritable(const QString &folder) {
    QByteArray probe = QFile::encodeName(joinPath(folder, QStringLiteral(".schrijftest-XXXXXX")));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return systemErrorText(errno);
    ::close(fd);
    ::unlink(probe.constData());
    return {};
}

QList<UnwritableFolder> unwritableWorkingFolders(const ProgramFolders &folders) {
    QList<UnwritableFolder> unwritable;
    for (UnwritableFolder need : workingFolderNeeds(folders)) {
        need.reason = whyFolderNotWritable(need.folder);
        if (!need.reason.isEmpty())
            unwritable.append(need);
    }
    return unwritable;
}

QString unwritableFolderText(const UnwritableFolder &folder) {
    return QStringLiteral("Map %1 is niet beschrijfbaar (%2): %3.")
        .arg(QDir::toNativeSeparators(folder.folder), folder.reason, folder.consequence);
}

void tightenWorkingFolders(const ProgramFolders &folders, ActivityLog &log) {
    QStringList tightened = folders.tightenLoose();
    if (tightened.isEmpty())
        return;
    for (QString &folder : tightened)
        folder = QDir::toNativeSeparators(folder);
    log.append(
        QStringLiteral(" - Werkmappen waren toegankelijk voor andere gebruikers en zijn nu alleen voor "
                       "de eigenaar: %1")
            .arg(tightened.join(QLatin1StringView(", "))));
}

bool checkWorkingFolders(const ProgramFolders &folders, ActivityLog &log, OperatorPort *screen) {
    tightenWorkingFolders(folders, log);
    const QList<UnwritableFolder> unwritable = unwritableWorkingFolders(folders);
    if (unwritable.isEmpty())
        return true;
    QStringList texts;
    for (const UnwritableFolder &folder : unwritable) {
        const QString text = unwritableFolderText(folder);
        log.append(QLatin1StringView(" - ERR: ") + text);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        texts.append(text);
    }
    if (screen)
        screen->showError(
            texts.join(u'\n') +
            QStringLiteral("\n\nGeef de gebruiker van de koppeling schrijfrechten op deze "
                           "mappen, of zet het programma in een map die wel beschrijfbaar is."));
    return false;
}
