#pragma once

#include <QStringList>

// The statements of a SQL script as the mariadb command-line client reads it: each ends with
// the current delimiter (";" unless a "DELIMITER x" line changes it) at the end of a line, so
// that procedures and triggers with BEGIN ... END bodies can sit in one file. Whole-line "--"
// comments are skipped; the delimiter itself is not part of the statement.
QStringList splitSqlScript(const QString &text);
