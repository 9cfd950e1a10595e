#pragma once

#include "data/settings/FirmSettings.h"
#include "reports/Layout.h"

#include <QDateTime>
#include <QString>

class Dataset;

// The visit sheet: one visit on an A4 portrait page, for signature. Its labels and memos hold
// their design texts until fill() writes the visit's values into them; rlrelatorio() gives
// the layout to preview, print or save.
class TFRel_Visita {
public:
    explicit TFRel_Visita(const FirmSettings &firm);

    // The current record of visits (tbvisita), only read: the dataset's row and state stay.
    void fill(const Dataset &visits, const QString &printedBy, const QDateTime &printedAt);

    report::ReportDefinition rlrelatorio() const;

    QString lbnumerovisita = QStringLiteral("00000");
    QString lbdata = QStringLiteral("00/00/0000 ");
    QString lbdiasemana = QStringLiteral("SEMANA");
    QString lbentidade = QStringLiteral("ENTIDADE ");
    QString lbanalista = QStringLiteral("ANALISTA ");
    QString memoobjetocontrato;
    QString memotarefas;
    QString lbnomeanalista = QStringLiteral("NOME ANALISTA");
    QString lbnomeentidade = QStringLiteral("NOME DA ENTIDADE");
    QString lbnomeresponsavel = QStringLiteral("NOME RESPONSAVEL");
    QString lbvinculo = QStringLiteral("VINCULO : ");
    QString lbcolaborador = QStringLiteral("Colaborador");
    bool lbcanceladaVisible = false; // "VISITA  |  CANCELADA "
    QDateTime printedAt;             // RLSystemInfo1

private:
    FirmSettings m_firm;
};
