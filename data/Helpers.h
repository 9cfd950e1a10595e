#pragma once

#include <QDate>
#include <QString>

class Dataset;

// Replaces the accented letters of the accent table by plain ones; same length as the input.
QString Retira_Acentos(const QString &text);

// The parameter of a "contains" search: the text between two "%" wildcards. "%" and "_"
// typed by the user stay wildcards; a backslash, the comparison's escape character, is
// doubled so that it matches itself.
QString likeContains(const QString &text);

// The weekday word, in capitals and without accents, stored with each visit.
QString Nome_DiaSemana(const QDate &date);

enum class TabelaCodigo { Visita, Responsavel };

// Writes the next number (highest plus one) into the key field of the target dataset's
// current record, which the caller has appended; the number is read over the target's own
// connection.
void Gerar_Codigo(TabelaCodigo tabela, Dataset &target);

// Posts the appended record of the target dataset; when another client took the same number
// in between, takes the next number and posts again, and an insert the server chose as a
// deadlock victim is posted again (after a short random pause, up to a hundred tries).
void Postar_ComCodigo(TabelaCodigo tabela, Dataset &target);
