#include "adocommand.h"

#include "adoconnection.h"

#include <QSqlQuery>

void AdoCommand::execute(const QVariantList &boundValues) {
    connection_.execute(sql_, boundValues, AdoConnection::Access::Write);
}
