#include "core/database/adocommand.h"

#include "core/database/adoconnection.h"

#include <QSqlQuery>

void AdoCommand::execute(const QVariantList &boundValues) {
    // A statement with values is the kind sent again with other ones: it is kept prepared.
    if (boundValues.isEmpty())
        connection_.execute(sql_, boundValues, AdoConnection::Access::Write);
    else
        connection_.executePrepared(sql_, boundValues, AdoConnection::Access::Write);
}
