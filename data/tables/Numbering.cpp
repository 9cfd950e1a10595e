#include "data/tables/Numbering.h"

#include "data/sql/Connection.h"
#include "data/sql/Dataset.h"
#include "data/sql/Errors.h"

#include <QRandomGenerator>
#include <QThread>

#include <algorithm>

namespace {

struct Alvo {
    QString query;
    QString key;
};

Alvo alvo(TabelaCodigo tabela) {
    if (tabela == TabelaCodigo::Visita)
        return {QStringLiteral("select if(max(visi_int_id)is null,1, max(visi_int_id + 1)) as "
                               "codigo from visita"),
                QStringLiteral("visi_int_id")};
    return {QStringLiteral("select if(max(resp_int_id)is null,1, max(resp_int_id + 1)) as "
                           "codigo from responsavel"),
            QStringLiteral("resp_int_id")};
}

} // namespace

void Gerar_Codigo(TabelaCodigo tabela, Dataset &target) {
    const Alvo a = alvo(tabela);
    const ResultSet next = target.connection()->query(a.query);
    if (next.rows.empty()) throw DbError(QStringLiteral("O próximo número não foi lido."));
    if (!target.isOpen()) target.open();
    target.setValue(a.key, next.rows.front().front());
}

void Postar_ComCodigo(TabelaCodigo tabela, Dataset &target) {
    // Under load several clients read the same highest number at the same moment: the loser
    // of each race takes the next number and tries again after a short random pause, so
    // that the racers drift apart. The server may also pick an insert as the victim of a
    // deadlock (the unique key's gap locks); that insert wrote nothing and is run again.
    constexpr int Tries = 100;
    for (int attempt = 1;; ++attempt) {
        try {
            target.post();
            return;
        } catch (const DbError &e) {
            const bool taken = e.isDuplicateKey() && e.message().contains(QLatin1String("PRIMARY"));
            const bool deadlock = e.code() == 1213 || e.code() == 1205;
            if ((!taken && !deadlock) || attempt >= Tries) throw;
            QThread::msleep(1 + QRandomGenerator::global()->bounded(std::min(4 * attempt, 50)));
            if (taken) Gerar_Codigo(tabela, target);
        }
    }
}
