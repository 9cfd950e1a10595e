/*
 * Cuts a script into statements in one pass, gathering lines until one ends with the current
 * delimiter.
 */
#include "data/sql/SqlScript.h"

QStringList splitSqlScript(const QString &text) {
    QStringList statements;
    QString delimiter = QStringLiteral(";");
    QString statement;
    auto finish = [&] {
        const QString s = statement.trimmed();
        if (!s.isEmpty()) statements << s;
        statement.clear();
    };
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("--"))) continue;
        if (trimmed.startsWith(QLatin1String("DELIMITER "), Qt::CaseInsensitive)) {
            // Text still pending belongs to the old delimiter, so it is closed before the change.
            finish();
            delimiter = trimmed.mid(10).trimmed();
            continue;
        }
        if (trimmed.endsWith(delimiter)) {
            // Cutting at the last delimiter also drops trailing blanks; "a; b;" stays one
            // statement.
            statement += line.left(line.lastIndexOf(delimiter));
            finish();
        } else {
            statement += line + QLatin1Char('\n');
        }
    }
    finish();
    return statements;
}
