#pragma once

#include "screens/common/RecordForm.h"

#include <QStringList>

class Tfdm;
class DbComboBox;
class DbEdit;
class DbLookupComboBox;
class DbMaskEdit;
class HistoryPage;
class QGroupBox;
class QTabWidget;
class QLabel;
class QPushButton;

// The requester form: registers a new requester of an entity or changes one, on the record of
// tbresponsavel that the requester list appended or put into edit state. Within an entity a
// CPF, or without a CPF a name, is registered once.
class TFCad_Solicitante : public RecordForm {
    Q_OBJECT
public:
    explicit TFCad_Solicitante(Tfdm &dm, QWidget *parent = nullptr);

    QGroupBox *grupodados;
    QLabel *lbentidade;
    DbLookupComboBox *lokup_entidade;
    QLabel *lbcpf;
    DbMaskEdit *edcpf;
    QLabel *lbvinculo;
    DbComboBox *cbvinculo;
    QLabel *lbsolicitante;
    DbEdit *edsolicitante;
    QLabel *lbnumeroentidade; // hidden: the number of the entity chosen
    // The record's history, shown when an existing requester is opened.
    QTabWidget *PageHistorico;
    HistoryPage *historico;
    QPushButton *btncadastrar;
    QPushButton *BitBtn3;

    // The bonds a requester may have with the entity, in the order offered.
    static const QStringList Vinculos;

    void Carrega_Entidade();
    void lokup_entidadeClick();
    void edcpfExit();
    void btncadastrarClick();
    void Campo_Vazio();
    void Verifica_Duplicidade();
    void Cadastrar();
    void BitBtn3Click();
    void Cancelar();

protected:
    void FormShow() override;

private:
    QVariant entityNumber() const;
    void clearBlankCpf();
};
