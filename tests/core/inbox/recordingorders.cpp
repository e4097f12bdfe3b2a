#include "recordingorders.h"

bool RecordingOrders::VerwerkRit(const QStringList &record, QString &huidigeOrderId) {
    const QStringList lines = record.join(QLatin1StringView("\r\n")).split(QLatin1StringView("\r\n"));
    records.append(lines);
    if (book)
        return book(lines, huidigeOrderId);
    huidigeOrderId = QString::number(records.size());
    return true;
}

void RecordingOrders::AckNackXML(const QString &orderId, const QString &code) {
    if (onAcknowledge)
        onAcknowledge(orderId);
    acknowledgements.append(orderId + QLatin1Char(':') + code);
}
