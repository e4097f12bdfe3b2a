#pragma once

#include <QStringList>

namespace booking {

// The blocks of one order record that the booking reads its values from, each a working copy.
struct OrderBlocks {
    QStringList transport; // transport_order, cut from the record
    QStringList pickup;    // pickup_task, cut from the record
    QStringList delivery;  // delivery_task, cut from the record
    QStringList status;    // order_status, cut from the transport block

    static OrderBlocks cutFrom(const QString &recordText);
};

} // namespace booking
