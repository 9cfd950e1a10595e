#pragma once

#include <QString>
#include <QVariantList>

// One statement of a table's module: its SQL text and the values bound to its "?" marks.
struct Query {
    QString sql;
    QVariantList params;
};

// The parameter of a "contains" search: the text between two "%" wildcards. "%" and "_"
// typed by the user stay wildcards; a backslash, the comparison's escape character, is
// doubled so that it matches itself.
QString likeContains(const QString &text);
