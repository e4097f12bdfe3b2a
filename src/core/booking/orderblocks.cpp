/*
 * Cuts the transport, pickup and delivery blocks from the record's text. The status block is cut
 * from the transport block, so an order_status outside that block is not found.
 */
#include "core/booking/orderblocks.h"

namespace booking {

OrderBlocks OrderBlocks::cutFrom(QStringView recordText) {
    OrderBlocks blocks;
    blocks.transport = WorkingText(recordText, CutBlockView(recordText, u"transport_order"));
    blocks.pickup = WorkingText(recordText, CutBlockView(recordText, u"pickup_task"));
    blocks.delivery = WorkingText(recordText, CutBlockView(recordText, u"delivery_task"));
    const QStringView transport = blocks.transport.text();
    blocks.status = WorkingText(transport, CutBlockView(transport, u"order_status"));
    return blocks;
}

} // namespace booking
