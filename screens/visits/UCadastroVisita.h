#pragma once

#include "screens/common/RecordForm.h"

class Tfdm;
class DbDateEdit;
class DbEdit;
class DbLookupComboBox;
class DbMemo;
class AttachmentsPage;
class HistoryPage;
class QCheckBox;
class QTabWidget;

// The visit form: registers a new visit, changes one, or shows one read-only for printing,
// on the record of tbvisita that the visit list prepared. Saving takes the next number and
// leaves the columns that make the visit what it is (status, analyst, weekday, time stamps,
// contract text) to data/Visits.
class TFCad_Visita : public RecordForm {
    Q_OBJECT
public:
    explicit TFCad_Visita(Tfdm &dm, QWidget *parent = nullptr);

    // Information page.
    QTabWidget *Page01;
    QLabel *lbdata;
    DbDateEdit *tpdata;
    QLabel *lbentidade;
    DbLookupComboBox *lokup_entidade;
    QLabel *lbsolicitante;
    DbLookupComboBox *lokup_responsavel;
    QCheckBox *cheqatualizacao;
    // Services page.
    QTabWidget *Page02;
    DbMemo *memotarefas;
    // Cancellation area, shown for a cancelled visit.
    QTabWidget *Page03;
    QLabel *lbdatacancelamento;
    DbDateEdit *tpdatacancelamento;
    QLabel *lbmotivocancelamento;
    DbEdit *edmotivocancelamento;
    // The record's history and its attached files, shown when an existing visit is opened.
    QTabWidget *PageHistorico;
    HistoryPage *historico;
    AttachmentsPage *anexos;
    // Button bar.
    QPushButton *btncadastrar;
    QPushButton *btncancelar;
    QPushButton *btnimprimir;
    QPushButton *btnfechar;

    // The view use: pages and save/cancel disabled, print and close enabled.
    void setViewOnly();

    void Cancelar();
    void Campo_Vazio();
    void Cadastrar();
    void Carrega_Solicitante();
    void Carrega_Entidade();
    void Carrega_TodosSolicitante();

    void lokup_entidadeClick();
    void tpdataExit();
    void cheqatualizacaoClick(bool checked);
    void btnimprimirClick();
    void btnfecharClick();

protected:
    void FormShow() override;
    void done(int result) override;

private:
    // The attachments changed: the history shows it, and the visit list's mark of the signed
    // sheet follows.
    void attachmentsChanged();
    bool m_viewOnly = false;
};
