#include "screens/common/RecordForm.h"

#include "data/sql/Dataset.h"
#include "data/sql/Errors.h"
#include "screens/common/Edits.h"
#include "screens/common/Messages.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString RecordForm::ModeWordCadastro = QStringLiteral("CADASTRO");
const QString RecordForm::ModeWordAlteracao = QStringLiteral("ALTERACAO");

QGroupBox *whiteGroup(QWidget *parent, const QString &name, int height) {
    auto *box = new QGroupBox(parent);
    box->setObjectName(name);
    if (height > 0) box->setFixedHeight(height);
    box->setStyleSheet(QStringLiteral("QGroupBox#%1 { background: white; }").arg(name));
    return box;
}

RecordForm::RecordForm(Tfdm &dm, QWidget *parent, const Frame &frame)
    : Screen(&dm, parent, {frame.clientSize, frame.fillsWorkArea, true}) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    grupocabecalho = whiteGroup(this, QStringLiteral("grupocabecalho"), frame.titleHeight);
    // The title area takes the focus when a form opens with no field being edited.
    grupocabecalho->setFocusPolicy(Qt::ClickFocus);
    auto *header = new QHBoxLayout(grupocabecalho);
    lbtitulo = new QLabel(frame.title, grupocabecalho);
    lbtitulo->setObjectName(QStringLiteral("lbtitulo"));
    lbtitulo->setFont(narrowFont(22, true));
    header->addWidget(lbtitulo);
    header->addStretch();
    if (frame.modeLabel) {
        lbsituacao = new QLabel(QStringLiteral("SITUACAO"), grupocabecalho);
        lbsituacao->setObjectName(QStringLiteral("lbsituacao"));
        lbsituacao->setFont(narrowFont(10));
        lbsituacao->setVisible(false);
        header->addWidget(lbsituacao);
    }
    layout->addWidget(grupocabecalho);

    m_body = new QVBoxLayout;
    m_body->setSpacing(4);
    layout->addLayout(m_body, 1);

    grupobotoes = whiteGroup(this, QStringLiteral("grupobotoes"), 56);
    m_buttons = new QHBoxLayout(grupobotoes);
    m_buttons->addStretch();
    layout->addWidget(grupobotoes);
}

FormMode RecordForm::mode() const {
    if (!lbsituacao) return FormMode::Other;
    const QString word = lbsituacao->text();
    if (word == ModeWordCadastro) return FormMode::Cadastro;
    if (word == ModeWordAlteracao) return FormMode::Alteracao;
    return FormMode::Other;
}

void RecordForm::setMode(FormMode mode) {
    if (!lbsituacao) return;
    switch (mode) {
    case FormMode::Cadastro:
        lbsituacao->setText(ModeWordCadastro);
        break;
    case FormMode::Alteracao:
        lbsituacao->setText(ModeWordAlteracao);
        break;
    case FormMode::Other:
        lbsituacao->setText(QStringLiteral("SITUACAO"));
        break;
    }
}

QPushButton *RecordForm::addButton(const QString &name, const QString &caption, int width) {
    auto *button = new QPushButton(caption, grupobotoes);
    button->setObjectName(name);
    button->setFont(narrowFont(11, true));
    button->setFixedWidth(width);
    button->setAutoDefault(false);
    // Before the stretch that keeps the buttons on the left.
    m_buttons->insertWidget(m_buttons->count() - 1, button);
    return button;
}

void RecordForm::cancelAndClose(Dataset &dataset) {
    dataset.cancel();
    close();
}

void RecordForm::saveRecord(const Save &save) {
    Q_ASSERT(save.dataset);
    if (save.check) save.check();
    if (!save.confirmation.isEmpty() &&
        !Messages::question(QStringLiteral("AVISO"), save.confirmation))
        return;
    if (save.numbering) Gerar_Codigo(*save.numbering, *save.dataset);
    if (save.fill) save.fill();
    save.dataset->setValue(QStringLiteral("marcar"), QStringLiteral("1"));
    try {
        if (save.numbering)
            Postar_ComCodigo(*save.numbering, *save.dataset);
        else
            save.dataset->post();
    } catch (const ChangedMeanwhile &) {
        if (save.explainChange) save.explainChange();
        throw;
    }
    // The server answered late but the record was found written, once.
    if (save.dataset->postedLate())
        Messages::warning(QStringLiteral("AVISO"),
                          QStringLiteral("O servidor do banco de dados demorou a responder, mas "
                                         "o registro foi gravado (uma única vez)."));
    if (save.afterPost) save.afterPost();
    if (save.closeAfter) close();
}
