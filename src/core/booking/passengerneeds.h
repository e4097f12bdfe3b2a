#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Settings;

namespace booking {

// One column value for the ride row, in the order the booking has to set them: a column may be set more
// than once, and the last value stands.
struct ColumnValue {
    QString column;
    QVariant value; // int, or QString for the vehicle kind
    friend bool operator==(const ColumnValue &, const ColumnValue &) = default;
};

// What the amounts, the unitspecification elements and the transport indications of one order ask for.
struct PassengerNeeds {
    int wheelchairPlaces = 0; // the last "Rol.plaats" amount with a value
    int passHolders = 0;
    int companions = 0;
    QStringList remarkLines;         // "US: " lines, then transport indication lines
    QList<ColumnValue> columnValues; // `pla_lopers` first, then what the indications set
};

// Reads the three groups from the transport_order block (a working copy). The vehicle-kind settings are
// read when an indication asks for them.
PassengerNeeds readPassengerNeeds(const QStringList &transportBlock, const Settings &settings);
// The same on the text of the block's working copy.
PassengerNeeds readPassengerNeeds(QStringView transportBlock, const Settings &settings);

} // namespace booking
