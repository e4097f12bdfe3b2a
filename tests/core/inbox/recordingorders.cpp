#include "recordingorders.h"

bool RecordingOrders::VerwerkRit(const QStringList &record, QString &huidigeOrderId,
                                 const BeforeStore &beforeStore) {
    const QStringList lines = record.join(QLatin1StringView("\r\n")).split(QLatin1StringView("\r\n"));
    records.append(lines);
    if (book)
        return book(lines, huidigeOrderId);
    huidigeOrderId = QString::number(records.size());
    const QString key = QLatin1Char('K') + huidigeOrderId;
    if (beforeStore)
        beforeStore(key);
    storedKeys.append(key);
    return true;
}

OrderHandler::StoredRide RecordingOrders::finishStored(const QStringList &, const QString &temporaryKey,
                                                       QString &huidigeOrderId) {
    if (!storedKeys.contains(temporaryKey))
        return StoredRide::NotStored;
    finishedKeys.append(temporaryKey);
    huidigeOrderId = temporaryKey.mid(1);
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
