#include "recordingorders.h"

bool RecordingOrders::VerwerkRit(const QStringList &record, QString &huidigeOrderId) {
    records.append(record);
    if (book)
        return book(record, huidigeOrderId);
    huidigeOrderId = QString::number(records.size());
    return true;
}

void RecordingOrders::AckNackXML(const QString &orderId, const QString &code) {
    if (onAcknowledge)
        onAcknowledge(orderId);
    acknowledgements.append(orderId + QLatin1Char(':') + code);
}
