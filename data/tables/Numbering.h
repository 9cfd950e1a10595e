#pragma once

class Dataset;

// The numbers of new visits and requesters: the highest plus one, taken by the client.
enum class TabelaCodigo { Visita, Responsavel };

// Writes the next number (highest plus one) into the key field of the target dataset's
// current record, which the caller has appended; the number is read over the target's own
// connection.
void Gerar_Codigo(TabelaCodigo tabela, Dataset &target);

// Posts the appended record of the target dataset; when another client took the same number
// in between, takes the next number and posts again, and an insert the server chose as a
// deadlock victim is posted again (after a short random pause, up to a hundred tries).
void Postar_ComCodigo(TabelaCodigo tabela, Dataset &target);
