#pragma once

#include <QString>
#include <QVariantList>

// One statement of a table's module: its SQL text and the values bound to its "?" marks.
struct Query {
    QString sql;
    QVariantList params;
};
