/*
 * Records each handed-over record split at CRLF and, unless book decides, accepts it, storing a
 * key from keyForRide or a fresh temporary one; finishStored finds only those stored keys, and
 * bytes logs every acknowledgement made.
 */
#include "recordingorders.h"

Booked RecordingOrders::VerwerkRit(QString record, const KeyForRide &keyForRide) {
    const QStringList lines = record.split(QLatin1StringView("\r\n"));
    records.append(lines);
    if (book)
        return book(lines);
    // The order id counts every record seen, custom-booked ones included: the first record gets
    // "1".
    const QString orderId = QString::number(records.size());
    storedKeys.append(keyForRide ? keyForRide(orderId) : newTemporaryKeys(1).constFirst());
    return {true, orderId};
}

QStringList RecordingOrders::newTemporaryKeys(int count) {
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys.append(QLatin1Char('K') + QString::number(++keysDrawn));
    return keys;
}

StoredRide RecordingOrders::finishStored(QStringView, const QString &temporaryKey) {
    if (!storedKeys.contains(temporaryKey))
        return {};
    finishedKeys.append(temporaryKey);
    // The order id is the key's position plus one, so the second stored key gives "2".
    return {StoredRide::State::Found, QString::number(storedKeys.indexOf(temporaryKey) + 1)};
}

QByteArray RecordingOrders::bytes(const QString &orderId, const QString &code) const {
    acknowledgements.append(orderId + QLatin1Char(':') + code);
    return (orderId + QLatin1Char(':') + code).toUtf8();
}

QStringList RecordingOrders::names(const QString &orderId, const QString &code) const {
    QStringList names;
    for (int n = 0; n < nameCount; ++n)
        names.append(QStringLiteral("Vorta_%1_%2_%3.xml").arg(code, orderId).arg(n));
    return names;
}
