/*
 * Keeps what the poller hands over and answers as a booking that accepts each record, unless
 * `book` gives the answer. VerwerkRit keeps the record's lines, then lets `book` decide or, by
 * default, numbers the order by the record count and stores a key for its ride. finishStored finds
 * those stored keys again. acknowledgement and acknowledgementNames make the acknowledgement
 * contents and file names.
 */
#include "recordingorders.h"

bool RecordingOrders::VerwerkRit(const QStringList &record, QString &huidigeOrderId,
                                 const KeyForRide &keyForRide) {
    // Joining and splitting again on CRLF turns an entry that holds several lines into separate
    // lines, so {"a\r\nb", "c"} is kept as {"a", "b", "c"}.
    const QStringList lines = record.join(QLatin1StringView("\r\n")).split(QLatin1StringView("\r\n"));
    records.append(lines);
    if (book)
        return book(lines, huidigeOrderId);
    // The count is taken after appending, so the first record gets "1" and the second "2"; a set
    // `book` returns earlier and stores no key.
    huidigeOrderId = QString::number(records.size());
    storedKeys.append(keyForRide ? keyForRide() : newTemporaryKeys(1).constFirst());
    return true;
}

QStringList RecordingOrders::newTemporaryKeys(int count) {
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys.append(QLatin1Char('K') + QString::number(++keysDrawn));
    return keys;
}

OrderHandler::StoredRide RecordingOrders::finishStored(const QStringList &, const QString &temporaryKey,
                                                       QString &huidigeOrderId) {
    if (!storedKeys.contains(temporaryKey))
        return StoredRide::NotStored;
    finishedKeys.append(temporaryKey);
    // The order id is the first matching key's position plus one, so the first stored key gives
    // "1".
    huidigeOrderId = QString::number(storedKeys.indexOf(temporaryKey) + 1);
    return StoredRide::Found;
}

QByteArray RecordingOrders::acknowledgement(const QString &orderId, const QString &code) {
    acknowledgements.append(orderId + QLatin1Char(':') + code);
    return (orderId + QLatin1Char(':') + code).toUtf8();
}

QStringList RecordingOrders::acknowledgementNames(const QString &orderId, const QString &code) {
    QStringList names;
    for (int n = 0; n < nameCount; ++n)
        names.append(QStringLiteral("Vorta_%1_%2_%3.xml").arg(code, orderId).arg(n));
    return names;
}
