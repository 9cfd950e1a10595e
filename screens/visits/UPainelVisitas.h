#pragma once

#include "data/tables/Panel.h"
#include "screens/common/Screen.h"

#include <QDate>
#include <QDateTime>
#include <optional>

class Tfdm;
class DateRangeFilter;
class PanelHeading;
class DbDateEdit;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

// The visits at a glance: for a period and an entity, the visits per month as stacked bars
// (active and cancelled), the ten entities with the most visits and the visits per analyst.
// The figures come from the grouped statements of data/Panel, under the visit list's access
// rule. A click on a month's bar opens the visit list with that month's date search done;
// the charts save as PNG or PDF, under the heading that says whose they are, what they cover,
// when and by whom they were counted.
class TFPainel_Visitas : public Screen {
    Q_OBJECT
public:
    explicit TFPainel_Visitas(Tfdm &dm, QWidget *parent = nullptr);
    ~TFPainel_Visitas() override;

    // Button bar.
    QPushButton *btnatualizar; // " Atualizar  |  *"
    QPushButton *btnpng;       // " Salvar PNG  |  *"
    QPushButton *btnpdf;       // " Salvar PDF  |  *"
    QPushButton *BitBtn3;      // " Fechar  |  *"
    QPushButton *btnminimizar;
    // Filter: the visit list's date search (its controls named here as the screen has them).
    DateRangeFilter *grupofiltro;
    QComboBox *cbentidade;
    DbDateEdit *mdinicial;
    DbDateEdit *mdfinal;
    QPushButton *btngerar;
    QLabel *lbtotal; // the period's totals in words
    // The heading and the charts: what the PNG file holds.
    QWidget *areagraficos;
    PanelHeading *cabecalho;
    // Chart views (QChartView) made by the charts (PanelCharts). Each takes the focus,
    // is named by its title and described by its numbers, which Ctrl+C copies.
    QWidget *graficomeses;
    QWidget *graficoentidades;
    QWidget *graficoanalistas;

    // The figures on screen (none before the first count).
    const std::optional<Panel::Figures> &figures() const { return m_figures; }
    const Panel::Filter &filter() const { return m_filter; }
    // When the figures on screen were counted.
    const QDateTime &countedAt() const { return m_countedAt; }

    void Carrega_Entidade();
    // Reads the filter, counts and draws; a bad filter warns and stops.
    void btngerarClick();
    // A month's bar clicked: the visit list opens with that month's date search done.
    void openMonth(int monthIndex);
    // The heading and the charts as on screen.
    void savePng(const QString &path);
    // An A4 landscape page laid out like the screen: the heading, then the charts drawn anew
    // to fill the page.
    void savePdf(const QString &path);

protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void draw();
    void writeHeading();
    void saveAs(bool pdf);

    std::optional<Panel::Figures> m_figures;
    Panel::Filter m_filter;
    QDateTime m_countedAt;
};
