#include "gui/rvxapplication.h"

#include <QLibraryInfo>
#include <QLocale>

RvxApplication::RvxApplication(int &argc, char **argv)
    : QApplication(argc, argv) {
    qtSpeaksDutch_ =
        qtTranslations_.load(QLocale(QLocale::Dutch, QLocale::Netherlands), QStringLiteral("qtbase"),
                             QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        installTranslator(&qtTranslations_);
}

bool RvxApplication::notify(QObject *receiver, QEvent *event) {
    return failures_.guard([&] { return QApplication::notify(receiver, event); });
}
