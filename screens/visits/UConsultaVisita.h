#pragma once

#include "data/sql/Dataset.h"
#include "data/tables/VisitQueries.h"
#include "screens/common/ListScreen.h"

#include <optional>

class Tfdm;
class DateRangeFilter;
class DbDateEdit;
class QAction;
class QComboBox;
class BackgroundSearch;

// The visit list: the newest active or cancelled visits, the search by entity name, the
// search by entity and date range, and from there the visit form, the cancellation and the
// two printed reports. What an analyst may see is narrowed by the queries' access rule.
class TFConsulta_Visita : public ListScreen {
    Q_OBJECT
public:
    explicit TFConsulta_Visita(Tfdm &dm, QWidget *parent = nullptr);
    ~TFConsulta_Visita() override;

    QCheckBox *cheqativo;
    QCheckBox *cheqcancelada;
    // The search box looks for the words typed in the visits' texts instead of in the
    // entities' names.
    QCheckBox *cheqtextos;
    // Every list and search holds only the visits still without their signed sheet.
    QCheckBox *cheqsemfolha;
    DataGrid *gridvisita;
    // Date search (the filter's own controls, named here as the screen has them).
    DateRangeFilter *grupodata;
    QLabel *lbentidade;
    QComboBox *cbentidade;
    QLabel *lbdatainicial;
    DbDateEdit *mdinicial;
    QLabel *lbdatafinal;
    DbDateEdit *mdfinal;
    QPushButton *btngerar;
    QPushButton *btncancelar;
    QPushButton *btnextrato; // "> EXTRATO MENSAL"
    // Popup menu of the grid.
    QAction *Imprimir1;       // "Imprimir "
    QAction *CancelarVisita1; // "Cancelar  |  Visita  "

    void Cadastrar();
    void Alterar();
    void Visualizar();
    void Carrega_Entidade();
    void Carrega_VisitasAtivas();
    void Carrega_VisitasCanceladas();
    // The search by entity name runs in the background: typing never waits for the server.
    // The rows of the last text replace the list when they arrive while the list is the
    // screen in use; under a form, a report, a message or the popup menu they wait until the
    // list is in use again. An action on the list drops them: it works on the rows on screen.
    void Localizar_Entidade();
    void Localizar_Textos();
    // Runs a search in the background; its rows replace the list's when they arrive.
    void postSearch(const VisitQuery &query);
    // Waits until the rows (or the error) of the last text typed have reached the list.
    void waitForSearch();
    bool searchPending() const;
    // The sheet of the current visit, and the listing of the visits on screen.
    void Imprimir01();
    void Imprimir();

    void btngerarClick();
    // The monthly statement of an entity with its signed sheets, as one PDF file: the entity
    // and month asked for (the drop-down's entity and the start date's month offered), then
    // the file.
    void ExtratoMensal();
    void btncancelarClick();
    // For the visits panel: when the screen is shown, the date search of `entityItem` ("TODAS"
    // or an entity of the drop-down) from `from` to `to` is filled in and run.
    void presetDateSearch(const QString &entityItem, const QDate &from, const QDate &to);
    void CancelarVisita1Click();

protected:
    void FormShow() override;
    void changeEvent(QEvent *event) override;
    void firstListAction() override { Carrega_VisitasAtivas(); }
    void secondListAction() override { Carrega_VisitasCanceladas(); }
    void searchAction() override;
    void doubleClickAction() override { Visualizar(); }

private:
    // Every load of a query that depends on the user's access: an unknown access word has
    // no query, and the list keeps its rows.
    bool loadVisits(const std::optional<VisitQuery> &query);
    // Whether the lists hold every visit or only those without their signed sheet.
    VisitQueries::Sheets sheets() const;
    // Loads again what the list shows (the status list, the search or the date search that
    // filled it last), as the signed sheet box now asks.
    void reloadList();
    void setFilterLocked(bool locked);
    // Whether nothing covers the list: no screen, message or popup menu over it.
    bool inUse() const;
    // Installs rows of the background search that waited for the list to be in use again.
    void installHeldRows();
    // Every action on the list starts from the rows on screen: a search still running or
    // waiting is forgotten.
    void dropLateSearch();

    struct HeldRows {
        QString sql;
        QVariantList params;
        Dataset::PreparedRows rows;
    };
    BackgroundSearch *m_search = nullptr;
    std::optional<HeldRows> m_held;
    struct DateSearch {
        QString entityItem;
        QDate from, to;
    };
    std::optional<DateSearch> m_preset;
    // What filled the list last: its status list, its search, or its date search.
    enum class Shown { Active, Cancelled, Search, Dates };
    Shown m_shown = Shown::Active;
    DateSearch m_dates;
};
