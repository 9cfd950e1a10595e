/*
 * Collects the reason for cancelling a visit and saves the cancellation on the record where
 * fdm->tbvisita stands. The constructor builds two groups, the visit's data and the reason, and
 * binds the reason's edit to the dataset. FormShow then fills the labels from the current record.
 * Cadastrar describes the save as a check, a question and a fill step and hands it to saveRecord,
 * while BitBtn3Click leaves through cancelAndClose. Both ways out work on the shared dataset, so
 * its current record must stay the same while the screen is open.
 */
#include "screens/visits/UCancelarVisita.h"

#include "data/sql/Dataset.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/Visits.h"
#include "screens/Ufdm.h"
#include "screens/common/DbControls.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A free function, because the base class takes the frame before the members of this screen exist.
RecordForm::Frame cancelFrame() {
    RecordForm::Frame f;
    f.clientSize = QSize(762, 410);
    f.fillsWorkArea = false;
    f.title = QStringLiteral("CANCELAMENTO DE VISITA   |  TÉCNICA  ");
    f.titleHeight = 73;
    f.modeLabel = false;
    return f;
}

QLabel *label(QWidget *parent, const QString &name, const QString &text, bool bold) {
    return namedLabel(parent, name, text, narrowFont(12, bold));
}

} // namespace

TFCancelar_Visita::TFCancelar_Visita(Tfdm &dm, QWidget *parent)
    : RecordForm(dm, parent, cancelFrame()) {
    setObjectName(QStringLiteral("FCancelar_Visita"));

    // The visit: a fixed caption and its value on each line.
    grupodados = whiteGroup(this, QStringLiteral("grupodados"), 157);
    auto *data = new QGridLayout(grupodados);
    data->setContentsMargins(14, 8, 14, 8);
    data->setHorizontalSpacing(6);
    // Puts the caption in column 0 and the value in column 1, and returns the value's label for
    // FormShow to fill. The design text stands there until then. Captions get an empty object
    // name.
    auto line = [&](int row, const QString &caption, const QString &name, const QString &design) {
        data->addWidget(label(grupodados, {}, caption, true), row, 0, Qt::AlignRight);
        QLabel *value = label(grupodados, name, design, false);
        data->addWidget(value, row, 1);
        return value;
    };
    lbnumerovisita = line(0, QStringLiteral("VISITA Nº : "), QStringLiteral("lbnumerovisita"),
                          QStringLiteral("00000"));
    lbnumeroentidade = line(1, QStringLiteral("ENTIDADE Nº : "), QStringLiteral("lbnumeroentidade"),
                            QStringLiteral("00000"));
    lbdata =
        line(2, QStringLiteral("DATA : "), QStringLiteral("lbdata"), QStringLiteral("00/00/0000"));
    lbdescricaoentidade = line(3, QStringLiteral("ENTIDADE : "),
                               QStringLiteral("lbdescricaoentidade"), QStringLiteral("ENTIDADE"));
    // The spare width goes to the values, so the captions stay close beside them.
    data->setColumnStretch(1, 1);
    body()->addWidget(grupodados);

    // The reason.
    grupomotivo = whiteGroup(this, QStringLiteral("grupomotivo"), 112);
    auto *reason = new QVBoxLayout(grupomotivo);
    reason->setContentsMargins(14, 8, 14, 8);
    lbmotivo = label(grupomotivo, QStringLiteral("lbmotivo"),
                     QStringLiteral("MOTIVO CANCELAMENTO  "), true);
    edmotivo = new DbEdit(grupomotivo);
    edmotivo->setObjectName(QStringLiteral("edmotivo"));
    edmotivo->setFont(narrowFont(12, false));
    // Cadastrar does not copy the reason itself: it relies on this binding to carry the typed text
    // into the record.
    edmotivo->bind(&fdm->dsvisita, QStringLiteral("visi_var_motivocancelamento"));
    setUpperCase(edmotivo);
    lbmotivo->setBuddy(edmotivo);
    reason->addWidget(lbmotivo);
    reason->addWidget(edmotivo);
    reason->addStretch();
    body()->addWidget(grupomotivo);
    body()->addStretch();

    btncadastrar =
        addButton(QStringLiteral("btncadastrar"), QStringLiteral(" Cadastrar  |  *"), 199);
    BitBtn3 = addButton(QStringLiteral("BitBtn3"), QStringLiteral(" Cancelar  |  *"), 199);
    // A dialog has a single default button: the last one marked.
    BitBtn3->setDefault(true);
    connect(btncadastrar, &QPushButton::clicked, this,
            handler(this, &TFCancelar_Visita::Cadastrar));
    connect(BitBtn3, &QPushButton::clicked, this, handler(this, &TFCancelar_Visita::BitBtn3Click));
}

// The labels are not bound to the dataset: they hold what the record had at this moment and do not
// follow later changes.
void TFCancelar_Visita::FormShow() {
    const Dataset &visita = fdm->tbvisita;
    lbnumerovisita->setText(visita.displayText(QStringLiteral("visi_int_id")));
    lbnumeroentidade->setText(visita.text(QStringLiteral("enti_var_numentidade")));
    lbdata->setText(visita.text(QStringLiteral("visi_dte_datavisita")));
    lbdescricaoentidade->setText(visita.text(QStringLiteral("visi_var_local")));
    edmotivo->setFocus();
}

void TFCancelar_Visita::Cadastrar() {
    Dataset &visita = fdm->tbvisita;
    Save save;
    save.dataset = &visita;
    // Focus moves to the edit before the warning, so the user can type the reason once the message
    // is closed.
    save.check = [this] {
        if (edmotivo->text().isEmpty()) {
            edmotivo->setFocus();
            warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Preencher um Motivo."));
        }
    };
    // Built here from the current record, before saveRecord starts. Each "\r\r" leaves an empty
    // line between two items.
    save.confirmation =
        QStringLiteral("Visita nº: ") + visita.displayText(QStringLiteral("visi_int_id")) +
        QStringLiteral("\r\rEntidade: ") + visita.text(QStringLiteral("visi_var_local")) +
        QStringLiteral("\r\rData : ") + visita.text(QStringLiteral("visi_dte_datavisita")) +
        QStringLiteral("\r\rDeseja Cancelar essa Visita ?");
    // edit() comes before fillCancellation, which writes into the record and needs it in edit
    // state.
    save.fill = [&visita] {
        visita.edit();
        Visits::fillCancellation(visita, currentUser());
    };
    saveRecord(save);
}

// The visit list put the record into edit state before opening this screen, so leaving hands the
// dataset to cancelAndClose instead of just closing the window.
void TFCancelar_Visita::BitBtn3Click() {
    cancelAndClose(fdm->tbvisita);
}
