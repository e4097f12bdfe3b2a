#pragma once

#include "inbox/orderhandler.h"

// Stands in for the ride booking and the acknowledgement until they are plugged in: every record is
// accepted and nothing is written. Replace it by passing the real handler to Bridge.
class PendingBooking final : public OrderHandler {
public:
    bool VerwerkRit(const QStringList &, QString &) override { return true; }
    void AckNackXML(const QString &, const QString &) override {}
};
