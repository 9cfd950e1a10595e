#include "screens/access/UPrincipal.h"

#include "data/tables/CurrentUser.h"
#include "data/tables/UserAdmin.h"
#include "data/tables/VisitQueries.h"
#include "screens/Screens.h"
#include "screens/Startup.h"
#include "screens/Ufdm.h"
#include "screens/access/Pictures.h"
#include "screens/access/UAcesso.h"
#include "screens/access/UAlterarSenha.h"
#include "screens/common/BusySign.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"
#include "screens/entities/UConsultaEntidade.h"
#include "screens/requesters/UConsultaSolicitante.h"
#include "screens/users/UConsultaUsuario.h"
#include "screens/visits/UConsultaVisita.h"
#include "screens/visits/UPainelVisitas.h"

#include <QAction>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {

QLabel *label(QWidget *parent, const QString &name, const QString &caption) {
    return namedLabel(parent, name, caption, narrowFont(10, true));
}

QAction *barAction(QMenuBar *bar, const QString &name, const QString &caption) {
    QAction *a = bar->addAction(caption);
    a->setObjectName(name);
    return a;
}

QMenu *barMenu(QMenuBar *bar, const QString &name, const QString &caption) {
    QMenu *m = bar->addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
}

QAction *item(QMenu *menu, const QString &name, const QString &caption) {
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

// A white status bar holding a row of labels.
QWidget *statusBar(QWidget *parent, const QString &name) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(name);
    bar->setAutoFillBackground(true);
    bar->setStyleSheet(
        QStringLiteral("#%1 { background: white; border-top: 1px solid #b8c2cf; }").arg(name));
    bar->setFixedHeight(24);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(0);
    return bar;
}

} // namespace

TF_Principal::TF_Principal(Tfdm &dm, QWidget *parent)
    : Screen(&dm, parent, {QSize(969, 802), true, false}) {
    setObjectName(QStringLiteral("F_Principal"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setFont(narrowFont(11, true));
    N1 = barAction(MainMenu1, QStringLiteral("N1"), QStringLiteral("::"));
    N5 = barAction(MainMenu1, QStringLiteral("N5"), QStringLiteral("  |  "));
    Entidade1 = barMenu(MainMenu1, QStringLiteral("Entidade1"), QStringLiteral("Entidade "));
    ConsultaEntidade1 =
        item(Entidade1, QStringLiteral("ConsultaEntidade1"), QStringLiteral("Entidade(s) "));
    N10 = barAction(MainMenu1, QStringLiteral("N10"), QStringLiteral("  |  "));
    Associado1 = barMenu(MainMenu1, QStringLiteral("Associado1"), QStringLiteral("Consulta"));
    SolicitanteEntidade1 =
        item(Associado1, QStringLiteral("SolicitanteEntidade1"), QStringLiteral("Solicitante "));
    N4 = Associado1->addSeparator();
    N4->setObjectName(QStringLiteral("N4"));
    ContratosLoteamento1 = item(Associado1, QStringLiteral("ContratosLoteamento1"),
                                QStringLiteral("Visitas  |  Técnicas  "));
    PainelVisitas1 =
        item(Associado1, QStringLiteral("PainelVisitas1"), QStringLiteral("Painel  |  Visitas  "));
    N6 = barAction(MainMenu1, QStringLiteral("N6"), QStringLiteral("  |  "));
    Usurio1 = barMenu(MainMenu1, QStringLiteral("Usurio1"), QStringLiteral("Configurações "));
    AlterarSenha1 =
        item(Usurio1, QStringLiteral("AlterarSenha1"), QStringLiteral("Alterar Senha  "));
    Usuarios1 = item(Usurio1, QStringLiteral("Usuarios1"), QStringLiteral("Usuários  "));
    Usuarios1->setVisible(false); // until an administrator is shown
    N3 = barAction(MainMenu1, QStringLiteral("N3"), QStringLiteral("  |  "));
    Sair1 = barMenu(MainMenu1, QStringLiteral("Sair1"), QStringLiteral("Sair"));
    FecharSistema1 =
        item(Sair1, QStringLiteral("FecharSistema1"), QStringLiteral("Fechar Sistema "));
    N9 = barAction(MainMenu1, QStringLiteral("N9"), QStringLiteral("  |  "));
    N2 = barAction(MainMenu1, QStringLiteral("N2"), QStringLiteral(" - "));
    // The bar's "::" and "  |  " are decoration: shown as they are, but disabled, so that the
    // arrow keys pass over them from one menu to the next, and screen readers hear them as
    // unavailable (the theme keeps their colour).
    for (QAction *decoration : {N1, N5, N10, N6, N3, N9})
        decoration->setEnabled(false);
    outer->setMenuBar(MainMenu1);

    auto *background = new PictureBox(PictureBox::Kind::Background, this);
    background->setObjectName(QStringLiteral("imgfundo"));
    auto *logo = new PictureBox(PictureBox::Kind::Logo, background);
    logo->setObjectName(QStringLiteral("imglogo"));
    logo->setGeometry(16, 16, 140, 140);
    outer->addWidget(background, 1);

    // Upper bar: what the system is and the released version.
    QWidget *upper = statusBar(this, QStringLiteral("StatusBar1"));
    auto *u = static_cast<QHBoxLayout *>(upper->layout());
    const QStringList upperCaptions = {QStringLiteral("CONTROLE  "),     QStringLiteral("  |  "),
                                       QStringLiteral("GERENCIAL  "),    QStringLiteral("  |  "),
                                       QStringLiteral("VISITA TÉCNICA"), QStringLiteral("  |  "),
                                       QStringLiteral("VERSÃO : ")};
    for (int i = 0; i < upperCaptions.size(); ++i)
        u->addWidget(label(upper, QStringLiteral("sLabelSup%1").arg(i + 1), upperCaptions[i]));
    lbversaosistema = label(upper, QStringLiteral("lbversaosistema"), QStringLiteral("VERSÃO"));
    u->addWidget(lbversaosistema);
    lbatualiza = label(upper, QStringLiteral("lbatualiza"), QStringLiteral("ATUALIZA"));
    lbatualiza->setVisible(false);
    u->addWidget(lbatualiza);
    u->addStretch(1);
    outer->addWidget(upper);

    // Lower bar: today's date and the logged-in user.
    QWidget *lower = statusBar(this, QStringLiteral("StatusBar2"));
    auto *l = static_cast<QHBoxLayout *>(lower->layout());
    lbdata = label(lower, QStringLiteral("lbdata"), QStringLiteral("DATA"));
    lbcpf = label(lower, QStringLiteral("lbcpf"), QStringLiteral("NUMEROCPF"));
    lbtipoacesso = label(lower, QStringLiteral("lbtipoacesso"), QStringLiteral("ADMINISTRADOR"));
    lbnomeusuario = label(lower, QStringLiteral("lbnomeusuario"), QStringLiteral("NOMEUSUARIO"));
    int n = 0;
    auto fixed = [&](const QString &caption) {
        l->addWidget(label(lower, QStringLiteral("sLabelInf%1").arg(++n), caption));
    };
    fixed(QStringLiteral("DATA : "));
    l->addWidget(lbdata);
    fixed(QStringLiteral("  |  "));
    fixed(QStringLiteral("CPF : "));
    l->addWidget(lbcpf);
    fixed(QStringLiteral("  |  "));
    fixed(QStringLiteral("ACESSO : "));
    l->addWidget(lbtipoacesso);
    fixed(QStringLiteral("  |  "));
    l->addWidget(lbnomeusuario);
    fixed(QStringLiteral("  |  "));
    fixed(QStringLiteral("SERVIDOR : "));
    lbservidor = label(lower, QStringLiteral("lbservidor"), QString());
    l->addWidget(lbservidor);
    fixed(QStringLiteral("  "));
    lbaguarde = label(lower, QStringLiteral("lbaguarde"), QString());
    l->addWidget(lbaguarde);
    if (F_Acesso && F_Acesso->busySign()) F_Acesso->busySign()->setLine(lbaguarde);
    l->addStretch(1);
    outer->addWidget(lower);
    m_serverSource = &fdm->conexao;
    showServer(m_serverSource->currentServer());
    m_serverSource->setServerListener(this, [this](const QString &server) { showServer(server); });

    connect(ConsultaEntidade1, &QAction::triggered, this,
            handler(this, &TF_Principal::ConsultaEntidade1Click));
    connect(SolicitanteEntidade1, &QAction::triggered, this,
            handler(this, &TF_Principal::SolicitanteEntidade1Click));
    connect(ContratosLoteamento1, &QAction::triggered, this,
            handler(this, &TF_Principal::ContratosLoteamento1Click));
    connect(PainelVisitas1, &QAction::triggered, this,
            handler(this, &TF_Principal::PainelVisitas1Click));
    connect(AlterarSenha1, &QAction::triggered, this,
            handler(this, &TF_Principal::AlterarSenha1Click));
    connect(Usuarios1, &QAction::triggered, this, handler(this, &TF_Principal::Usuarios1Click));
    connect(FecharSistema1, &QAction::triggered, this,
            handler(this, &TF_Principal::FecharSistema1Click));
    connect(N2, &QAction::triggered, this, handler(this, &TF_Principal::N2Click));
}

TF_Principal::~TF_Principal() {
    m_serverSource->removeServerListener(this);
}

void TF_Principal::showServer(const QString &server) {
    lbservidor->setText(server.isEmpty() && !m_serverSource->isConnected()
                            ? QStringLiteral("SEM CONEXÃO")
                            : server);
}

void TF_Principal::FormShow() {
    Informacoes_Usuario();
    Preenche_DiaSemana();
    // The visit dataset is open for the screens that follow, with its SQL text in place, but
    // holds no rows: every screen that shows visits loads its own, and reading the whole table
    // at each login would only cost time and memory that grow with it.
    fdm->tbvisita.openWithoutRows();
    fdm->tbentidade.open();
    fdm->tbresponsavel.open();
}

void TF_Principal::done(int result) {
    fdm->tbvisita.close();
    fdm->tbentidade.close();
    fdm->tbresponsavel.close();
    Screen::done(result);
}

void TF_Principal::Informacoes_Usuario() {
    lbdata->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    const CurrentUser &logged = currentUser();
    lbcpf->setText(logged.cpf);
    lbnomeusuario->setText(logged.name);
    lbtipoacesso->setText(logged.accessWord);
    lbatualiza->setText(logged.updateFlag);
    lbversaosistema->setText(logged.releasedVersion);
    Usuarios1->setVisible(UserAdmin::offeredTo(logged, fdm->conexao));
}

void TF_Principal::Preenche_DiaSemana() {
    Dataset &dias = fdm->tbdiasemana;
    dias.close();
    dias.setSql(VisitQueries::SqlSemDiaSemana);
    const VisitQuery backfill = VisitQueries::weekdayBackfill();
    fdm->conexao.execute(backfill.sql, backfill.params);
}

void TF_Principal::ConsultaEntidade1Click() {
    openScreen(FConsulta_Entidade, this);
}

void TF_Principal::SolicitanteEntidade1Click() {
    openScreen(FConsulta_Solicitante, this);
}

void TF_Principal::ContratosLoteamento1Click() {
    openScreen(FConsulta_Visita, this);
}

void TF_Principal::AlterarSenha1Click() {
    openScreen(FAlterar_Senha, this);
}

void TF_Principal::Usuarios1Click() {
    // The server refuses the users' changes to anyone else; the screen is not offered either.
    if (!UserAdmin::offeredTo(currentUser(), fdm->conexao)) return;
    openScreen(FConsulta_Usuario, this);
}

void TF_Principal::FecharSistema1Click() {
    close();
    closeMainForm();
}

void TF_Principal::N2Click() {
    minimizeApplication();
}

void TF_Principal::PainelVisitas1Click() {
    openScreen(FPainel_Visitas, this);
}
