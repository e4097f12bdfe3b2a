#pragma once

#include "core/booking/tagreader.h"

namespace booking {

// The blocks of one order record that the booking reads its values from, each the text of a working copy.
// They are views into the record's text wherever that already is their text, so they live only as long
// as the record's text: a large order is not held twice.
struct OrderBlocks {
    WorkingText transport; // transport_order, cut from the record
    WorkingText pickup;    // pickup_task, cut from the record
    WorkingText delivery;  // delivery_task, cut from the record
    WorkingText status;    // order_status, cut from the transport block

    static OrderBlocks cutFrom(QStringView recordText);
};

} // namespace booking
