#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Writes realistic order files for the benchmarks: one envelope, `records` distinct orders of about
// `recordBytes` bytes each, CR LF line ends, Windows-1252. Streams to disk, so memory stays small.
namespace benchdata {

QByteArray orderRecord(int index, const QString &carrier, int recordBytes = 3000);
void writeOrderFile(const QString &path, int records, const QString &carrier, int recordBytes = 3000);
// A file holding the one order `index`, closed when this returns.
void writeOneOrderFile(const QString &path, int index, const QString &carrier);
// One order whose comment runs to about `bytes` bytes, in lines of `lineBytes` (0: all on one line)
// ended by `lineEnd`.
void writeHugeRecordFile(const QString &path, qint64 bytes, int lineBytes, const QByteArray &lineEnd,
                         const QString &carrier);
// One order whose transport_order holds `count` elements `element` of the group `group`, each made by
// `body` from its index (the element's children).
void writeGroupOrderFile(const QString &path, const QString &carrier, const QByteArray &group,
                         const QByteArray &element, int count, const std::function<QByteArray(int)> &body);

} // namespace benchdata
