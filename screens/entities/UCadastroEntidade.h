#pragma once

#include "screens/common/RecordForm.h"

class Tfdm;
class DbMemo;
class HistoryPage;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

// The entity form: shows an entity's number, city and description and edits its contract
// text, on the record of tbentidade that the entity list put into edit state.
class TFCad_Entidade : public RecordForm {
    Q_OBJECT
public:
    explicit TFCad_Entidade(Tfdm &dm, QWidget *parent = nullptr);

    QGroupBox *grupodados;
    QLabel *lbcapnumero;
    QLabel *lbnumero;
    QLabel *lbcapcidade;
    QLabel *lbcidade;
    QLabel *lbcaplocal;
    QLabel *lblocal;
    QTabWidget *Page02;
    DbMemo *memocontrato;
    HistoryPage *historico; // the second page of Page02
    QPushButton *btncadastrar;
    QPushButton *BitBtn3;

    void btncadastrarClick();
    void BitBtn3Click();

protected:
    void FormShow() override;

private:
    void removeAccentsFromContract();
};
