#pragma once

#include "data/tables/Panel.h"
#include "screens/common/Screen.h"

#include <QDate>
#include <optional>

class Tfdm;
class DateRangeFilter;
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
// the charts save as PNG or PDF.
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
    // Charts.
    QWidget *areagraficos;
    // Chart views (QChartView) made by the charts module (PanelCharts). Each takes the focus,
    // is named by its title and described by its numbers, which Ctrl+C copies.
    QWidget *graficomeses;
    QWidget *graficoentidades;
    QWidget *graficoanalistas;

    // The figures on screen (none before the first count).
    const std::optional<Panel::Figures> &figures() const { return m_figures; }
    const Panel::Filter &filter() const { return m_filter; }

    void Carrega_Entidade();
    // Reads the filter, counts and draws; a bad filter warns and stops.
    void btngerarClick();
    // A month's bar clicked: the visit list opens with that month's date search done.
    void openMonth(int monthIndex);
    void savePng(const QString &path);
    void savePdf(const QString &path);

protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void draw();
    void saveAs(bool pdf);

    std::optional<Panel::Figures> m_figures;
    Panel::Filter m_filter;
};
