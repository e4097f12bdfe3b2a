/*
 * Checks that the bridge's working folders can be written, and tells the log, standard error and,
 * when one is given, the operator which ones cannot. needs() pairs each folder with what fails
 * without it, and whyNotWritable() tries to make a file there. unwritableWorkingFolders() keeps
 * the failures in the order of needs(). checkWorkingFolders() first tightens loose folder
 * permissions, then reports, and returns true only when every folder could be written.
 */
#include "core/bridge/workingfolders.h"

#include "core/log/activitylog.h"
#include "core/platform/operatorport.h"
#include "core/platform/paths.h"
#include "core/platform/systemerror.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

struct Need {
    QString folder;
    QString consequence;
};

QList<Need> needs(const ProgramFolders &folders) {
    // The order here is the order of the messages; each consequence completes the sentence that
    // unwritableFolderText() builds.
    return {
        {folders.program(), QStringLiteral("de instellingen (DravelRVX.xml) worden niet bewaard")},
        {folders.rvx(), QStringLiteral("het logboek wordt bij het sluiten niet bewaard")},
        {folders.logs(), QStringLiteral("logboekbestanden worden niet bewaard")},
        {folders.incomingBackups(),
         QStringLiteral("met reservekopieën aan wordt geen enkele order uit de inkomende map verwerkt")},
        {folders.outgoingBackups(),
         QStringLiteral("met reservekopieën aan geeft elk antwoord aan RVX een foutmelding")},
        {folders.programBackups(), QStringLiteral("voor een update kan geen kopie van het programma worden "
                                                  "gemaakt")},
        {folders.tempDownloads(), QStringLiteral("updates kunnen niet worden gedownload")},
    };
}

// Root passes every permission check, so only making a file tells (a read-only mount, an immutable
// folder, a file where the folder should be).
QString whyNotWritable(const QString &folder) {
    // mkstemp replaces XXXXXX in place, hence a writable copy of the path; the unique name keeps
    // the probe from meeting an existing file.
    QByteArray probe = QFile::encodeName(joinPath(folder, QStringLiteral(".schrijftest-XXXXXX")));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return systemErrorText(errno);
    ::close(fd);
    ::unlink(probe.constData());
    // An empty reason means the folder took a file and gave it up again.
    return {};
}

} // namespace

QList<UnwritableFolder> unwritableWorkingFolders(const ProgramFolders &folders) {
    QList<UnwritableFolder> unwritable;
    for (const Need &need : needs(folders)) {
        const QString reason = whyNotWritable(need.folder);
        if (!reason.isEmpty())
            unwritable.append({need.folder, reason, need.consequence});
    }
    return unwritable;
}

QString unwritableFolderText(const UnwritableFolder &folder) {
    // For a read-only logs folder this gives: Map <folder> is niet beschrijfbaar (<system error
    // text>): logboekbestanden worden niet bewaard.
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
    // Every unwritable folder is named in one error shown to the operator, followed by the advice;
    // without a screen, the log and standard error carry the messages alone.
    if (screen)
        screen->showError(
            texts.join(u'\n') +
            QStringLiteral("\n\nGeef de gebruiker van de koppeling schrijfrechten op deze "
                           "mappen, of zet het programma in een map die wel beschrijfbaar is."));
    return false;
}
