#include "core/booking/acknowledgement.h"

#include "core/platform/ansicodepage.h"
#include "core/platform/clock.h"
#include "core/platform/rvxerror.h"

#include <QFile>
#include <QStringList>

namespace booking {
namespace {

// Characters a Windows file name cannot hold. Refusing them everywhere keeps an identifier such as
// "../x" from steering the file out of the outbox.
bool fitsInFileName(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() < 32 || QStringView(u"\\/:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

} // namespace

Acknowledgement::Acknowledgement(const Clock &clock)
    : clock_(clock) {}

QByteArray Acknowledgement::content(const QString &orderId, const QString &code, const QDate &date,
                                    const QTime &time) {
    const QStringList lines = {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>"),
        QStringLiteral("<exchanges version=\"3.0\">"),
        QStringLiteral("<order_exchange>"),
        QStringLiteral("<actor>VORTA</actor>"),
        QLatin1StringView("<orderId>") + orderId + QLatin1StringView("</orderId>"),
        QStringLiteral("<taskevents>"),
        QStringLiteral("<taskevent>"),
        QLatin1StringView("<taskevent_DateTime>") + date.toString(u"yyyy-MM-dd") + QLatin1Char('T') +
            time.toString(u"HH:mm:ss") + QLatin1StringView("</taskevent_DateTime>"),
        QLatin1StringView("<TaskEventKindCode>") + code + QLatin1StringView("</TaskEventKindCode>"),
        QStringLiteral("</taskevent>"),
        QStringLiteral("</taskevents>"),
        QStringLiteral("</order_exchange>"),
        QStringLiteral("</exchanges>"),
    };
    const QString text = lines.join(u"\r\n") + u"\r\n";
    return ansi::encode(text);
}

namespace {

QString fileNameAt(const QString &code, const QString &orderId, int month, int second) {
    const QString secondText = QString::number(second);
    return QLatin1StringView("Vorta_") + code + QLatin1Char('_') + orderId + QLatin1Char('_') + secondText +
           QString::number(month) + secondText + QLatin1StringView(".xml");
}

} // namespace

QString Acknowledgement::fileName(const QString &code, const QString &orderId, const QDateTime &at) {
    return fileNameAt(code, orderId, at.date().month(), at.time().second());
}

QByteArray Acknowledgement::bytes(const QString &orderId, const QString &code) const {
    const QDate date = clock_.now().date();
    const QTime time = clock_.now().time();
    return content(orderId, code, date, time);
}

QStringList Acknowledgement::names(const QString &orderId, const QString &code) const {
    // Only the second value changes between the names, so they are made from the month and the second
    // alone: no date arithmetic, which costs a time-zone look-up each time.
    const QDateTime now = clock_.now();
    const int month = now.date().month();
    const int second = now.time().second();
    const QString name = fileNameAt(code, orderId, month, second);
    if (!fitsInFileName(name))
        throw RvxError(QStringLiteral("Bevestiging niet geschreven: de bestandsnaam %1 bevat tekens die "
                                      "niet in een bestandsnaam mogen.")
                           .arg(name));
    // The longest name of the form has two two-digit seconds; a file system takes 255 bytes at most.
    if (QFile::encodeName(fileNameAt(code, orderId, month, 59)).size() > 255)
        throw RvxError(
            QStringLiteral("Bevestiging niet geschreven: de bestandsnaam voor order %1 is te "
                           "lang voor het bestandssysteem.")
                .arg(orderId.left(40) + (orderId.size() > 40 ? QStringLiteral("...") : QString())));
    QStringList all{name};
    all.reserve(60);
    for (int step = 1; step < 60; ++step)
        all.append(fileNameAt(code, orderId, month, (second + step) % 60));
    return all;
}

} // namespace booking
