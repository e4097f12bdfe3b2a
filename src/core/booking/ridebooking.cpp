#include "core/booking/ridebooking.h"

#include "core/booking/acknowledgement.h"
#include "core/booking/orderblocks.h"
#include "core/booking/ridedefaults.h"
#include "core/booking/ridefilling.h"
#include "core/booking/storedride.h"
#include "core/booking/tagreader.h"
#include "core/booking/temporarykey.h"
#include "core/database/dispatchdatabase.h"
#include "core/log/activitylog.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

namespace booking {
namespace {

const QString operationAborted = QStringLiteral("Operation aborted");

} // namespace

RideBooking::RideBooking(Settings &settings, ActivityLog &log, DispatchDatabase &database,
                         const Acknowledgement &answer, const Clock &clock, TemporaryKeys &keys)
    : settings_(settings)
    , log_(log)
    , database_(database)
    , answer_(answer)
    , keys_(keys)
    , journal_(settings, database.ADOCommand, log) {
    database_.RIT.setAfterInsert(
        [this, &clock](RideQuery &rit) { RITAfterInsert(rit, settings_, clock, keys_); });
    keys_.setStoredCheck(
        [this](const QString &key) { return temporaryKeyStored(database_.ADOZoekLaatste, key); });
}

bool RideBooking::VerwerkRit(const QStringList &record, QString &huidigeOrderId) {
    try {
        const QString orderIdentifier = TagValue(record, u"orderId");
        log_.append(QLatin1StringView(" - order: ") + orderIdentifier);
        return book(record, orderIdentifier, huidigeOrderId);
    } catch (const std::exception &e) {
        log_.append(QLatin1StringView(" - ERR: ") + messageOf(e));
    }
    return false;
}

bool RideBooking::book(const QStringList &record, const QString &orderIdentifier, QString &huidigeOrderId) {
    const QString carrier = TagValue(record, u"receiver");
    if (carrier != settings_.text(Setting::RVX_Vervoerder) &&
        carrier != settings_.text(Setting::RVX_Vervoerder2)) {
        log_.append(QLatin1StringView(" - ongeldige vervoerder: ") + carrier);
        throw RvxError(operationAborted);
    }
    const QString text = textOf(record);
    if (!text.contains(u"<transport_order>") || !text.contains(u"</transport_order>"))
        return false;
    const OrderBlocks order = OrderBlocks::cutFrom(text);
    if (TagValue(order.status, u"code") != u"normal")
        return true;

    RideQuery &rit = database_.RIT;
    rit.close();
    rit.setSql(QStringLiteral("SELECT * FROM PLANNING WHERE 1=0"));
    rit.open();
    rit.append();
    const QString temporaryKey = fillRide(rit, order, settings_, keys_, huidigeOrderId);
    rit.post();
    store(temporaryKey, orderIdentifier);
    return true;
}

// Finds the stored row again by its temporary key and writes its journal row.
void RideBooking::store(const QString &temporaryKey, const QString &orderIdentifier) {
    if (const std::optional<qint32> ride = storedRideId(database_.ADOZoekLaatste, temporaryKey))
        journal_.LogTransactie(0, *ride, 0, 0, 91, orderIdentifier);
}

void RideBooking::AckNackXML(const QString &orderId, const QString &code) {
    answer_.write(orderId, code);
}

} // namespace booking
