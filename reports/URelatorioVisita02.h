#pragma once

#include "data/settings/FirmSettings.h"
#include "reports/Layout.h"

#include <QDateTime>
#include <QString>

class Dataset;

// The visits listing: every row of the visits dataset on A4 landscape pages, in the dataset's
// order (the grid's, a title sort included), then their count and who printed them. Rows are
// read by index as the pages are laid out; the dataset's cursor and state are never touched.
class TFRel_Visitas {
public:
    explicit TFRel_Visitas(const FirmSettings &firm);

    // The dataset must outlive the layout (the preview lays pages out as it shows them).
    void fill(const Dataset *visits, const QString &printedBy, const QDateTime &printedAt);

    report::ReportDefinition rlrelatorio() const;

    QString lbcolaborador = QStringLiteral("Colaborador");
    QDateTime printedAt; // RLSystemInfo2

private:
    FirmSettings m_firm;
    const Dataset *m_visits = nullptr;
};
