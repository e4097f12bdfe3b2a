#include "core/booking/orderblocks.h"

#include "core/booking/tagreader.h"

namespace booking {

OrderBlocks OrderBlocks::cutFrom(const QString &recordText) {
    OrderBlocks blocks;
    blocks.transport = workingCopy(CutBlock(recordText, u"transport_order"));
    blocks.pickup = workingCopy(CutBlock(recordText, u"pickup_task"));
    blocks.delivery = workingCopy(CutBlock(recordText, u"delivery_task"));
    blocks.status = workingCopy(CutBlock(textOf(blocks.transport), u"order_status"));
    return blocks;
}

} // namespace booking
