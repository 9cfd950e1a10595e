#pragma once

#include "data/sql/Field.h"

#include <QList>
#include <QString>
#include <QVariantList>

class Connection;
class RowStore;

// Runs a query on the connection and reads its rows into `rows`, every value in its plain form
// (see StoredValues). `fields` becomes the declared fields, in their order, followed by the
// result's columns that were not declared, typed as the server described them. Touches
// nothing else, so it may run in another thread on a connection of its own.
void readRows(Connection &connection, const QString &sql, const QVariantList &params,
              const QList<FieldDef> &declared, QList<FieldDef> &fields, RowStore &rows);
