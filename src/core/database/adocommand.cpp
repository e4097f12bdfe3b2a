#include "core/database/adocommand.h"

#include "core/database/adoconnection.h"

#include <QSqlQuery>

void AdoCommand::execute(const QVariantList &boundValues) {
    connection_.execute(sql_, boundValues, AdoConnection::Access::Write);
}
