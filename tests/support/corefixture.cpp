/*
 * Builds the core fixture in a temporary folder and gives tests the log and the inbox with their
 * changing parts taken out.
 */
#include "corefixture.h"

#include "core/delivery/signsoflife.h"

#include <QDir>

// These initialisers depend on the member declaration order: folder comes before folders, and
// settings, clock and folders all come before log.
CoreFixture::CoreFixture()
    : folders(folder.path(QStringLiteral("program")))
    , log(settings, clock, folders) {
    QDir().mkpath(folders.program());
    folders.createMissing();
    settings.setFlag(Setting::RVX_Controle, true);
    settings.setText(Setting::xRVXInkomend, folder.mkdir(QStringLiteral("in")));
    settings.setText(Setting::xRVXUitgaand, folder.mkdir(QStringLiteral("out")));
}

QStringList CoreFixture::logTexts() const {
    // Each line loses as many leading characters as a stamp of the clock's current time has.
    const qsizetype stampLength = ActivityLog::timeStamp(clock.now()).size();
    QStringList texts;
    for (const QString &line : log.lines())
        texts.append(line.mid(stampLength));
    return texts;
}

QStringList CoreFixture::inboxEntries() const {
    QStringList entries = folder.list(QStringLiteral("in"));
    entries.removeAll(SignsOfLife::folderName);
    return entries;
}
