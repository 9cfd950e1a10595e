/*
 * Wraps search text in wildcards; an empty text gives "%%", matching non-null values.
 */
#include "data/sql/Query.h"

QString likeContains(const QString &text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}
