#include "core/booking/acknowledgement.h"

#include "core/platform/ansicodepage.h"
#include "core/platform/clock.h"
#include "core/platform/rvxerror.h"
#include "core/platform/timestamps.h"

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
    // Written out rather than through the date and time formats: the answer is made for every order.
    QString text;
    text.reserve(400 + orderId.size() + code.size());
    text += u"<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\r\n"
            u"<exchanges version=\"3.0\">\r\n"
            u"<order_exchange>\r\n"
            u"<actor>VORTA</actor>\r\n"
            u"<orderId>";
    text += orderId;
    text += u"</orderId>\r\n"
            u"<taskevents>\r\n"
            u"<taskevent>\r\n"
            u"<taskevent_DateTime>";
    if (date.isValid() && date.year() >= 0 && date.year() <= 9999) {
        timestamps::appendDigits(text, date.year(), 4);
        text += u'-';
        timestamps::appendDigits(text, date.month(), 2);
        text += u'-';
        timestamps::appendDigits(text, date.day(), 2);
    } else {
        text += date.toString(u"yyyy-MM-dd");
    }
    text += u'T';
    if (time.isValid()) {
        timestamps::appendDigits(text, time.hour(), 2);
        text += u':';
        timestamps::appendDigits(text, time.minute(), 2);
        text += u':';
        timestamps::appendDigits(text, time.second(), 2);
    }
    text += u"</taskevent_DateTime>\r\n"
            u"<TaskEventKindCode>";
    text += code;
    text += u"</TaskEventKindCode>\r\n"
            u"</taskevent>\r\n"
            u"</taskevents>\r\n"
            u"</order_exchange>\r\n"
            u"</exchanges>\r\n";
    return ansi::encode(text);
}

namespace {

// The names differ in their seconds alone: `prefix` is "Vorta_" code "_" identifier "_".
QString fileNameAt(const QString &prefix, const QString &monthText, int second) {
    const char16_t tens = char16_t(u'0' + second / 10);
    const char16_t ones = char16_t(u'0' + second % 10);
    QString name;
    name.reserve(prefix.size() + monthText.size() + 8);
    name += prefix;
    if (second >= 10)
        name += QChar(tens);
    name += QChar(ones);
    name += monthText;
    if (second >= 10)
        name += QChar(tens);
    name += QChar(ones);
    name += u".xml";
    return name;
}

QString namePrefix(const QString &code, const QString &orderId) {
    return QLatin1StringView("Vorta_") + code + QLatin1Char('_') + orderId + QLatin1Char('_');
}

} // namespace

QString Acknowledgement::fileName(const QString &code, const QString &orderId, const QDateTime &at) {
    return fileNameAt(namePrefix(code, orderId), QString::number(at.date().month()), at.time().second());
}

QByteArray Acknowledgement::bytes(const QString &orderId, const QString &code) const {
    // One reading for both: two could straddle midnight and give the day before with the new day's time.
    const QDateTime now = clock_.now();
    return content(orderId, code, now.date(), now.time());
}

QStringList Acknowledgement::names(const QString &orderId, const QString &code) const {
    // Only the second value changes between the names, so they are made from the month and the second
    // alone: no date arithmetic, which costs a time-zone look-up each time.
    const QDateTime now = clock_.now();
    const QString prefix = namePrefix(code, orderId);
    const QString monthText = QString::number(now.date().month());
    const int second = now.time().second();
    const QString name = fileNameAt(prefix, monthText, second);
    if (!fitsInFileName(name))
        throw RvxError(QStringLiteral("Bevestiging niet geschreven: de bestandsnaam %1 bevat tekens die "
                                      "niet in een bestandsnaam mogen.")
                           .arg(name));
    // The longest name of the form has two two-digit seconds; a file system takes 255 bytes at most.
    if (QFile::encodeName(fileNameAt(prefix, monthText, 59)).size() > 255)
        throw RvxError(
            QStringLiteral("Bevestiging niet geschreven: de bestandsnaam voor order %1 is te "
                           "lang voor het bestandssysteem.")
                .arg(orderId.left(40) + (orderId.size() > 40 ? QStringLiteral("...") : QString())));
    QStringList all{name};
    all.reserve(60);
    for (int step = 1; step < 60; ++step)
        all.append(fileNameAt(prefix, monthText, (second + step) % 60));
    return all;
}

} // namespace booking
