/*
 * Edits one requester through controls bound to the data module's dsresponsavel, so typed values
 * go to the current record of tbresponsavel and not to members of the form. On opening, the
 * entities are loaded for the lookup; choosing one leaves its number in a hidden label, which the
 * duplicate search uses to stay within that entity. Saving collects a check, a question, a
 * numbering and a fill function in one Save and passes it to saveRecord. The record must already
 * be appended or in edit state, and mode() decides which of the two kinds of save is built.
 */
#include "screens/requesters/UCadastroSolicitante.h"

#include "data/sql/Dataset.h"
#include "data/tables/Accents.h"
#include "data/tables/Entities.h"
#include "data/tables/Numbering.h"
#include "data/tables/Requesters.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/common/DbControls.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"
#include "screens/common/HistoryTab.h"
#include "screens/common/Messages.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

const QStringList TFCad_Solicitante::Vinculos = {
    QStringLiteral("AGENTE POLITICO"), QStringLiteral("COMISSIONADO"),
    QStringLiteral("EFETIVO"),         QStringLiteral("EMPREGADO PUBLICO"),
    QStringLiteral("ESTAGIARIO"),      QStringLiteral("JOVEM APRENDIZ"),
    QStringLiteral("TERCEIRO")};

namespace {

const QString Cpf = QStringLiteral("resp_chr_cpf");
const QString Nome = QStringLiteral("resp_var_responsavel");

RecordForm::Frame requesterFrame() {
    RecordForm::Frame f;
    f.clientSize = QSize(785, 410);
    f.fillsWorkArea = false;
    f.title = QStringLiteral("CADASTRO DE SOLICITANTE     ");
    return f;
}

QLabel *caption(QWidget *parent, const QString &name, const QString &text) {
    return namedLabel(parent, name, text, narrowFont(10, true));
}

// The current moment to the second, as the time stamps are stored.
QDateTime now() {
    // The moment is read once, so date and time cannot fall on different sides of midnight.
    // Rebuilding the time from hour, minute and second drops the milliseconds: 14:05:09.730
    // becomes 14:05:09.000.
    const QDateTime t = QDateTime::currentDateTime();
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

} // namespace

// Builds the fields, then the hidden history, then the buttons, and connects the signals last,
// when the controls they use exist. No record values are copied here: the bound controls get them
// from the data source.
TFCad_Solicitante::TFCad_Solicitante(Tfdm &dm, QWidget *parent)
    : RecordForm(dm, parent, requesterFrame()) {
    setObjectName(QStringLiteral("FCad_Solicitante"));
    DataSource *source = &fdm->dsresponsavel;

    grupodados = whiteGroup(this, QStringLiteral("grupodados"), 270);
    auto *grid = new QGridLayout(grupodados);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);

    lbentidade = caption(grupodados, QStringLiteral("lbentidade"), QStringLiteral("ENTIDADE  "));
    lokup_entidade = new DbLookupComboBox(grupodados);
    lokup_entidade->setObjectName(QStringLiteral("lokup_entidade"));
    lokup_entidade->setAccessibleName(QStringLiteral("ENTIDADE"));
    lokup_entidade->setFixedWidth(563);
    lokup_entidade->setFont(narrowFont(11, false));
    // The lookup is bound to a field of its own name, while the rest of the form reads the chosen
    // entity's key from enti_int_id.
    lokup_entidade->bind(source, QStringLiteral("lokup_entidade"));

    lbcpf = caption(grupodados, QStringLiteral("lbcpf"), QStringLiteral("CPF  "));
    edcpf = new DbMaskEdit(grupodados);
    edcpf->setObjectName(QStringLiteral("edcpf"));
    edcpf->setAccessibleName(QStringLiteral("CPF"));
    edcpf->setFixedWidth(221);
    edcpf->setFont(narrowFont(11, false));
    edcpf->bind(source, Cpf);

    lbvinculo = caption(grupodados, QStringLiteral("lbvinculo"), QStringLiteral("VÍNCULO "));
    cbvinculo = new DbComboBox(grupodados);
    cbvinculo->setObjectName(QStringLiteral("cbvinculo"));
    cbvinculo->setAccessibleName(QStringLiteral("VÍNCULO"));
    cbvinculo->setFixedWidth(228);
    cbvinculo->setFont(narrowFont(11, false));
    cbvinculo->setItems(Vinculos);
    cbvinculo->bind(source, QStringLiteral("resp_var_vinculo"));

    lbsolicitante =
        caption(grupodados, QStringLiteral("lbsolicitante"), QStringLiteral("NOME SOLICITANTE "));
    edsolicitante = new DbEdit(grupodados);
    edsolicitante->setObjectName(QStringLiteral("edsolicitante"));
    edsolicitante->setAccessibleName(QStringLiteral("NOME SOLICITANTE"));
    edsolicitante->setFixedWidth(563);
    edsolicitante->setFont(narrowFont(11, false));
    setUpperCase(edsolicitante);
    edsolicitante->bind(source, Nome); // at most the field's 200 characters

    lbnumeroentidade =
        caption(grupodados, QStringLiteral("lbnumeroentidade"), QStringLiteral("ENTIDADE"));
    // Never shown to the user: the label only carries the entity's number from lokup_entidadeClick
    // to entityNumber.
    lbnumeroentidade->setVisible(false);

    // Each caption sits just above its control.
    const Qt::Alignment above = Qt::AlignLeft | Qt::AlignBottom;
    grid->addWidget(lbentidade, 0, 0, 1, 2, above);
    grid->addWidget(lokup_entidade, 1, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(lbcpf, 2, 0, above);
    grid->addWidget(lbvinculo, 2, 1, above);
    grid->addWidget(edcpf, 3, 0, Qt::AlignLeft);
    grid->addWidget(cbvinculo, 3, 1, Qt::AlignLeft);
    grid->addWidget(lbsolicitante, 4, 0, 1, 2, above);
    grid->addWidget(edsolicitante, 5, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(lbnumeroentidade, 6, 0);
    grid->setColumnStretch(1, 1);
    // The empty row 7 takes the spare height, so the captions stay close to their controls.
    grid->setRowStretch(7, 1);
    for (int row : {1, 3, 5})
        grid->setRowMinimumHeight(row, 30);
    for (int row : {2, 4})
        grid->setRowMinimumHeight(row, 36);
    body()->addWidget(grupodados);
    // This call also provides historico, which nothing else in the class assigns and FormShow
    // uses, so it has to stay in the constructor.
    PageHistorico = historyPageControl(this, historico);
    PageHistorico->setMinimumHeight(170);
    PageHistorico->setVisible(false);
    body()->addWidget(PageHistorico, 1);

    btncadastrar =
        addButton(QStringLiteral("btncadastrar"), QStringLiteral(" Cadastrar  |  *"), 223);
    BitBtn3 = addButton(QStringLiteral("BitBtn3"), QStringLiteral(" Cancelar  |  *"), 227);

    // The entity is the first control in tab order and has the focus when the form opens.
    setFirstInTabOrder(lokup_entidade);
    lokup_entidade->setFocus();

    connect(lokup_entidade, &DbLookupComboBox::chosen, this,
            handler(this, &TFCad_Solicitante::lokup_entidadeClick));
    onExit(edcpf, this, &TFCad_Solicitante::edcpfExit);
    connect(btncadastrar, &QPushButton::clicked, this,
            handler(this, &TFCad_Solicitante::btncadastrarClick));
    connect(BitBtn3, &QPushButton::clicked, this, handler(this, &TFCad_Solicitante::BitBtn3Click));
}

// The entities are loaded in both modes, since the lookup, entityNumber and the fill of a new
// record all work on the rows of tbentidade. The history is loaded by the record's resp_int_id and
// made visible only for a change; for a new requester the page control stays hidden.
void TFCad_Solicitante::FormShow() {
    Carrega_Entidade();
    if (mode() == FormMode::Alteracao) {
        historico->load(fdm->conexao, QStringLiteral("responsavel"),
                        fdm->tbresponsavel.value(QStringLiteral("resp_int_id")));
        PageHistorico->setVisible(true);
    }
}

void TFCad_Solicitante::Carrega_Entidade() {
    fdm->tbentidade.load(Entities::activeChoice());
}

// Runs when the user chooses an entity. A text such as "00042 CAMARA" leaves "00042" in the hidden
// label. An entity that came with the record without being chosen here does not set the label, and
// entityNumber then falls back on the key.
void TFCad_Solicitante::lokup_entidadeClick() {
    // An entity's name begins with its five-digit number.
    lbnumeroentidade->setText(lokup_entidade->text().left(5));
}

// An early check for new requesters, made as soon as the CPF is left, so that a duplicate shows
// before the rest is typed. It waits for an entity because the search is limited to one. A change
// is not checked, as its own record would be found.
void TFCad_Solicitante::edcpfExit() {
    if (mode() == FormMode::Cadastro && !lokup_entidade->text().isEmpty()) Verifica_Duplicidade();
}

// The required fields are tested before anything of the save is prepared; Cadastrar puts the same
// test in the save's check.
void TFCad_Solicitante::btncadastrarClick() {
    Campo_Vazio();
    Cadastrar();
}

// Requires an entity and a name; the CPF may stay blank, in which case duplicates are sought by
// name. The focus is set before the warning, so the user comes back to the field to fill in. No
// return follows warnAndStop: the code counts on it to end the whole action, here and in the
// callers.
void TFCad_Solicitante::Campo_Vazio() {
    if (lokup_entidade->text().isEmpty()) {
        lokup_entidade->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Escolher uma Entidade."));
    }
    if (edsolicitante->text().isEmpty()) {
        edsolicitante->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Preencher Nome do Solicitante."));
    }
}

// Gives the number that limits the duplicate search to one entity. The hidden label is tried
// first; when it yields no number, the entity is found by the record's key and its stored number
// is used. The result is null when the record has no entity or the entity is not among the loaded
// rows.
QVariant TFCad_Solicitante::entityNumber() const {
    const QVariant number = Entities::entityNumber(lbnumeroentidade->text());
    if (!number.isNull()) return number;
    // A name that does not begin with the number: the chosen entity's own number, which is
    // what a new requester of it carries as its copy.
    Dataset &entidades = fdm->tbentidade;
    const QVariant key = fdm->tbresponsavel.value(QStringLiteral("enti_int_id"));
    // The key is tested before the search, and a successful locate makes the entity's row current,
    // which the next line reads.
    if (key.isNull() || !entidades.locate(QStringLiteral("enti_int_id"), key)) return {};
    return Entities::storedNumber(entidades.text(QStringLiteral("enti_var_numentidade")));
}

// Makes a single search: by CPF when any of it is typed, otherwise by name. With a CPF that is not
// found, the name is not searched, so two requesters of the same name and different CPFs can both
// be registered in one entity. The query has its own dataset, which leaves the record being edited
// alone. An empty warning at the end means that no duplicate was found.
void TFCad_Solicitante::Verifica_Duplicidade() {
    const QVariant number = entityNumber();
    const QString cpf = edcpf->text();
    QString warning;
    Dataset qrgeral(&fdm->conexao, QStringLiteral("qrgeral"));
    if (!edcpf->isBlank()) {
        // A partly typed CPF is compared with its blanks.
        qrgeral.load(Requesters::withCpf(cpf, number));
        if (!qrgeral.isEmpty())
            warning = QStringLiteral("CPF nº: ") + cpf +
                      QStringLiteral(" \r\rJá possui Cadastro.\r\rNessa Entidade.");
    } else {
        // The name as typed, before its accents are removed.
        const QString name = edsolicitante->text();
        qrgeral.load(Requesters::withName(name, number));
        if (!qrgeral.isEmpty())
            warning = QStringLiteral("Solicitante: ") + name +
                      QStringLiteral(" \r\rJá possui Cadastro.\r\rNessa Entidade.");
    }
    if (warning.isEmpty()) return;
    lokup_entidade->setFocus();
    warnAndStop(QStringLiteral("ATENCAO"), warning);
}

// Writes nothing to the record directly: the values are set in the fill functions handed to
// saveRecord. Registration and change differ in their check, question, numbering and time stamp,
// and only registration copies the entity's name and number and sets the status to ATIVO. In any
// other mode nothing is saved.
void TFCad_Solicitante::Cadastrar() {
    Dataset &solicitantes = fdm->tbresponsavel;
    Save save;
    save.dataset = &solicitantes;
    if (mode() == FormMode::Cadastro) {
        save.check = [this] {
            Campo_Vazio();
            Verifica_Duplicidade();
        };
        save.confirmation =
            QStringLiteral("Cadastramento.\r\rCadastrar Solicitante para essa Entidade ?");
        // Only a registration sets the numbering; a change leaves it at its default, as its record
        // already has its id.
        save.numbering = TabelaCodigo::Responsavel;
        save.fill = [this, &solicitantes] {
            solicitantes.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
            solicitantes.setValue(QStringLiteral("resp_var_nomeentidade"), lokup_entidade->text());
            solicitantes.setValue(QStringLiteral("resp_dte_cadastradodia"), now());
            solicitantes.setValue(QStringLiteral("resp_var_status"), QStringLiteral("ATIVO"));
            // The copy of the chosen entity's number, from its row in tbentidade.
            Dataset &entidades = fdm->tbentidade;
            // The entity's row must be made current first, because value() below reads whichever
            // row tbentidade stands on.
            entidades.locate(QStringLiteral("enti_int_id"),
                             solicitantes.value(QStringLiteral("enti_int_id")));
            solicitantes.setValue(QStringLiteral("resp_var_numentidade"),
                                  entidades.value(QStringLiteral("enti_var_numentidade")));
            // Both fills do this, so names are stored without accents whichever way they were
            // entered: "JOSÉ" becomes "JOSE".
            solicitantes.setValue(Nome, Retira_Acentos(solicitantes.text(Nome)));
            clearBlankCpf();
        };
    } else if (mode() == FormMode::Alteracao) {
        // A change keeps the copies of the entity taken at registration.
        save.check = [this] { Campo_Vazio(); };
        save.confirmation =
            QStringLiteral("Alteração.\r\rCadastrar Alteração feita no Solicitante ?");
        save.fill = [this, &solicitantes] {
            solicitantes.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
            solicitantes.setValue(QStringLiteral("resp_dte_alteradodia"), now());
            solicitantes.setValue(Nome, Retira_Acentos(solicitantes.text(Nome)));
            clearBlankCpf();
        };
    } else {
        return;
    }
    saveRecord(save);
}

// Both fills end with this call, so a registration and a change store a missing CPF in the same
// way. A field that is already null is not written again.
void TFCad_Solicitante::clearBlankCpf() {
    // A CPF typed and then erased leaves only the mask's literals: no CPF, stored empty.
    if (edcpf->isBlank() && !fdm->tbresponsavel.isNull(Cpf))
        fdm->tbresponsavel.setValue(Cpf, QVariant());
}

void TFCad_Solicitante::BitBtn3Click() {
    Cancelar();
}

// The list left the record appended or in edit state, so the form must give it up through
// cancelAndClose; a plain close would not deal with the pending record.
void TFCad_Solicitante::Cancelar() {
    cancelAndClose(fdm->tbresponsavel);
}
