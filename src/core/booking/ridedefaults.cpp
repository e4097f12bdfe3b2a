/*
 * Gives a ride row its starting values, through RideQuery setters: status W, the counters and
 * flags at zero, one walking passenger, the vehicle kinds "S" and "T", empty filter and SMS
 * number, zero kilometres, and the transport kind and combining flag read from the settings.
 */
#include "core/booking/ridedefaults.h"

#include "core/booking/temporarykey.h"
#include "core/database/currency.h"
#include "core/database/ridequery.h"
#include "core/platform/clock.h"
#include "core/settings/settings.h"

namespace booking {

void RITAfterInsert(RideQuery &rit, const Settings &settings, const Clock &clock, TemporaryKeys &keys) {
    rit.setText(u"pla_status", QStringLiteral("W"));
    rit.setInteger(u"pla_spoed", 0);
    rit.setInteger(u"pla_isretour", 0);
    rit.setInteger(u"pla_txtext_actief", 0);
    rit.setInteger(u"pla_proces", 0);
    rit.setInteger(u"pla_bellen", 0);
    rit.setInteger(u"pla_voorin", 0);
    rit.setText(u"pla_filter", QString());
    rit.setText(u"pla_soortvervoer", settings.text(Setting::SoortVervoer));
    rit.setText(u"pla_soortrit", QStringLiteral("S"));
    rit.setText(u"pla_soortwagen", QStringLiteral("T"));
    rit.setInteger(u"pla_minuten", 0);
    rit.setInteger(u"pla_hulpstukken", 0);
    rit.setCurrency(u"pla_km_sqr", Currency::fromInteger(0));
    rit.setInteger(u"pla_mut", 1);
    rit.setCurrency(u"pla_km_map", Currency::fromInteger(0));
    rit.setInteger(u"pla_van", 0);
    rit.setInteger(u"pla_sms", 0);
    rit.setText(u"pla_smsnummer", QString());
    rit.setInteger(u"pla_naar", 0);
    rit.setInteger(u"pla_route", 0);
    rit.setInteger(u"pla_chauffeur", 0);
    rit.setInteger(u"pla_wagen", 0);
    // One walking passenger is only the default, since the booking's filling sets it to zero and
    // then applies what the order's passenger needs ask for.
    rit.setInteger(u"pla_lopers", 1);
    rit.setInteger(u"pla_rollers", 0);
    rit.setInteger(u"pla_combineren", settings.flag(Setting::StandaardCombinatie) ? 1 : 0);
    rit.setInteger(u"pla_zone_naar", 0);
    rit.setInteger(u"pla_zone_van", 0);
    rit.setInteger(u"pla_ntr", 0);
    rit.setInteger(u"pla_vektis", 0);
    rit.setInteger(u"pla_vektis_subnummer", 0);
    rit.setInteger(u"pla_uzovi", 0);
    rit.setInteger(u"pla_begeleiding", 0);
    // The booking replaces this key just before it stores the row.
    rit.setText(u"pla_temp", keys.any());
    // The clock is read once for each column, so the two times can differ slightly.
    rit.setDateTime(u"pla_txtext_vanaf", clock.now());
    rit.setDateTime(u"pla_tvtext_verwacht", clock.now());
}

} // namespace booking
