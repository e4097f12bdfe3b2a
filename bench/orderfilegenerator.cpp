/*
 * Produces order-exchange XML in memory and on disk for the benchmarks. orderRecord builds one
 * exchange record. The file writers wrap records in the same exchanges envelope, and the huge and
 * group writers split a record made with recordBytes 0 at a tag and splice their own content in.
 * Each writer stops the program with qFatal when its file cannot be opened.
 */
#include "orderfilegenerator.h"

#include <QFile>

namespace benchdata {

QByteArray orderRecord(int index, const QString &carrier, int recordBytes) {
    // Index 5 gives id 100005, used as orderId and, after a P, as PassNumber.
    const QByteArray id = QByteArray::number(100000 + index);
    QByteArray r;
    r += "<order_exchange>\r\n<sender>RVX</sender>\r\n<receiver>" + carrier.toLatin1() + "</receiver>\r\n";
    r += "<transport_order>\r\n<orderId>" + id + "</orderId>\r\n<order_line_number>" +
         QByteArray::number(index % 7) +
         "</order_line_number>\r\n<priority>1</priority>\r\n<CashPayment>False</CashPayment>\r\n"
         "<TariffDistance>12340</TariffDistance>\r\n<PassNumber>P" +
         id +
         "</PassNumber>\r\n"
         "<PassengerName>Jansen-de Vries, J.</PassengerName>\r\n<p_TotalCost>12,50</p_TotalCost>\r\n"
         "<s_TotalCost>3.75</s_TotalCost>\r\n<TariffStartZone>12</TariffStartZone>\r\n"
         "<TariffStopZone>14</TariffStopZone>\r\n<sms>true</sms>\r\n"
         "<order_status><code>normal</code></order_status>\r\n";
    r += "<comment>";
    // The comment is padded with a 40-byte sentence until the record reaches recordBytes - 600,
    // leaving room for the tail. With 3000 it stops at the first size of at least 2400, and with 0
    // it adds nothing.
    while (r.size() < recordBytes - 600)
        r += "Rolstoel meenemen, bellen bij aankomst. ";
    r += "</comment>\r\n</transport_order>\r\n";
    r += "<pickup_task>\r\n<preferred_instant>2026-12-09T14:05:00</preferred_instant>\r\n<name>Ziekenhuis</"
         "name>\r\n"
         "<street_name>Stationsstraat</street_name>\r\n<door_number>12</door_number>\r\n"
         "<door_number_postfix>a</door_number_postfix>\r\n<zipcode>1234AB</zipcode>\r\n<city>Utrecht</"
         "city>\r\n"
         "<phone>0612345678</phone>\r\n</pickup_task>\r\n";
    r += "<delivery_task>\r\n<name>Thuis</name>\r\n<street_name>Dorpsweg</street_name>\r\n<door_number>3</"
         "door_number>\r\n"
         "<zipcode>4321BA</zipcode>\r\n<city>Zeist</city>\r\n</delivery_task>\r\n</order_exchange>\r\n";
    return r;
}

void writeOrderFile(const QString &path, int records, const QString &carrier, int recordBytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<exchanges version=\"3.0\">\r\n");
    // Records are written one at a time, so only one is held in memory.
    for (int i = 0; i < records; ++i)
        file.write(orderRecord(i, carrier, recordBytes));
    file.write("</exchanges>\r\n");
}

void writeOneOrderFile(const QString &path, int index, const QString &carrier) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write("<?xml version=\"1.0\"?>\r\n<exchanges version=\"3.0\">\r\n" + orderRecord(index, carrier) +
               "</exchanges>\r\n");
}

void writeHugeRecordFile(const QString &path, qint64 bytes, int lineBytes, const QByteArray &lineEnd,
                         const QString &carrier) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    const QByteArray record = orderRecord(0, carrier, 0);
    // 9 is the length of "<comment>", so the split falls just after the opening tag.
    const qsizetype comment = record.indexOf("<comment>") + 9;
    file.write("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<exchanges version=\"3.0\">\r\n");
    file.write(record.left(comment));
    const QByteArray words = "Rolstoel meenemen, bellen bij aankomst. ";
    QByteArray chunk;
    // line counts the bytes since the last line end, and each step adds 40 bytes, so a lineBytes
    // of 100 gives lines of 120 bytes.
    for (qsizetype line = 0; chunk.size() < (1 << 20);) {
        chunk += words;
        line += words.size();
        if (lineBytes > 0 && line >= lineBytes) {
            chunk += lineEnd;
            line = 0;
        }
    }
    // Only whole chunks are written, so the comment is bytes rounded up to a whole chunk, and a
    // bytes value of 0 or less writes none.
    for (qint64 written = 0; written < bytes; written += chunk.size())
        file.write(chunk);
    file.write(record.mid(comment));
    file.write("</exchanges>\r\n");
}

void writeGroupOrderFile(const QString &path, const QString &carrier, const QByteArray &group,
                         const QByteArray &element, int count, const std::function<QByteArray(int)> &body) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    const QByteArray record = orderRecord(0, carrier, 0);
    // The group goes inside transport_order, just before its closing tag.
    const qsizetype end = record.indexOf("</transport_order>");
    file.write("<?xml version=\"1.0\"?>\r\n<exchanges version=\"3.0\">\r\n");
    file.write(record.left(end));
    file.write("<" + group + ">\r\n");
    // Each element is its opening tag, then body(i) as given, then its closing tag, for indexes 0
    // to count - 1.
    for (int i = 0; i < count; ++i)
        file.write("<" + element + ">\r\n" + body(i) + "</" + element + ">\r\n");
    file.write("</" + group + ">\r\n");
    file.write(record.mid(end));
    file.write("</exchanges>\r\n");
}

} // namespace benchdata
