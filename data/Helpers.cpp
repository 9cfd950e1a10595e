#include "data/Helpers.h"

#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Errors.h"

#include <QRandomGenerator>
#include <QThread>

#include <iterator>

namespace {

const QString ComAcento = QStringLiteral("àâêôûãõáéíóúçüñýÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑÝ");
const QString SemAcento = QStringLiteral("aaeouaoaeioucunyAAEOUAOAEIOUCUNY");

const char *const DiasSemana[] = {"DOMINGO",      "SEGUNDA-FEIRA", "TERCA-FEIRA", "QUARTA-FEIRA",
                                  "QUINTA-FEIRA", "SEXTA-FEIRA",   "SABADO"};
static_assert(std::size(DiasSemana) == 7);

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

QString Retira_Acentos(const QString &text) {
    QString result = text;
    for (QChar &c : result) {
        const qsizetype p = ComAcento.indexOf(c);
        if (p >= 0) c = SemAcento.at(p);
    }
    return result;
}

QString likeContains(const QString &text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString Nome_DiaSemana(const QDate &date) {
    // Qt numbers Monday 1 to Sunday 7; the table starts on Sunday.
    if (!date.isValid()) throw ConversionError(QStringLiteral("Data inválida."));
    const int day = date.dayOfWeek() % 7; // Sunday 0, Monday 1, ... Saturday 6
    return QString::fromLatin1(DiasSemana[day]);
}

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
