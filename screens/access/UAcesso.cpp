#include "screens/access/UAcesso.h"

#include "screens/access/UAlterarSenha.h"

#include "data/settings/AccessSettings.h"
#include "data/tables/Release.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/access/Pictures.h"
#include "screens/access/UPrincipal.h"
#include "screens/common/BusySign.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The status bar's height and the logo's side.
constexpr int StatusBarHeight = 26;
constexpr int LogoSide = 120;

// The screen's colours are set in the widgets' palettes: this screen takes no style sheet
// (see its Screen::Layout).
void setColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The screen's faces. Every text of the screen is in the face's own characters (its
// captions, the CPF's digits and the password's stars), so no other font is looked up for
// characters it might lack: that lookup costs the window's first frame a search through the
// system's fonts for each face.
QFont loginFont(int points, bool bold = false) {
    QFont font = narrowFont(points, bold);
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
    return font;
}

// A thin dark horizontal bar between groups of controls.
QFrame *bar(QWidget *parent, const QString &name) {
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFixedHeight(3);
    f->setAutoFillBackground(true);
    setColour(f, QPalette::Window, QColor(0x1b, 0x2f, 0x4d));
    return f;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFont(loginFont(11, true));
    b->setMinimumHeight(34);
    b->setAutoDefault(false);
    return b;
}

} // namespace

std::function<void(const QUrl &)> TF_Acesso::urlOpener = [](const QUrl &url) {
    QDesktopServices::openUrl(url);
};

TF_Acesso::TF_Acesso(Tfdm &dm, QWidget *parent, const std::function<void()> &beforeFirstText)
    : Screen(&dm, parent, {QSize(884, 662), true, true, false}), m_login(dm.loginData()),
      m_busySign(new BusySign(dm.conexao, this)) {
    setObjectName(QStringLiteral("F_Acesso"));
    // A session the server ended closes every screen above the login; Acessar then takes
    // the user back to it. Closed from the event loop: a screen whose opening failed is not
    // yet in its own loop, and closing it now would leave that loop running hidden.
    onSessionEnded([login = QPointer<TF_Acesso>(this)] {
        QTimer::singleShot(0, qApp, [login] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *screen = qobject_cast<QDialog *>(w);
                if (screen && screen != login && screen->isVisible()) screen->reject();
            }
        });
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The hidden "Sistema" menu, revealed by a click on the screen's titles. Its bar is put
    // up after the first frame (makeMenuBar): a menu bar loads the image plugins for its
    // icons, which the window's first frame need not wait for.
    menusistema = new QMenu(QStringLiteral("Sistema"), this);
    menusistema->setObjectName(QStringLiteral("menusistema"));
    menusistema->menuAction()->setObjectName(QStringLiteral("menusistema"));
    menusistema->menuAction()->setVisible(false);
    DadosSistema1 = menusistema->addAction(QStringLiteral("Dados Sistema"));
    DadosSistema1->setObjectName(QStringLiteral("DadosSistema1"));

    auto *background = new PictureBox(PictureBox::Kind::Background, this);
    background->setObjectName(QStringLiteral("imgfundo"));
    outer->addWidget(background, 1);

    auto *area = new QGridLayout(background);
    area->setContentsMargins(16, 16, 16, 16);
    auto *logo = new PictureBox(PictureBox::Kind::Logo, background);
    logo->setObjectName(QStringLiteral("imglogo"));
    logo->setFixedSize(LogoSide, LogoSide);
    area->addWidget(logo, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    auto *column = new QWidget(background);
    column->setObjectName(QStringLiteral("pnlacesso"));
    column->setFixedWidth(420);
    // The face of the two entries, before they are made: an entry lays its text out again
    // as it takes its parent's face.
    column->setFont(loginFont(14));
    area->addWidget(column, 1, 1, Qt::AlignHCenter | Qt::AlignTop);
    area->setColumnStretch(0, 1);
    area->setColumnStretch(2, 1);
    area->setRowStretch(0, 1);
    area->setRowStretch(2, 2);
    area->setColumnMinimumWidth(0, 120);
    area->setColumnMinimumWidth(2, 120);

    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    const QColor titleColour(0x18, 0x3a, 0x68);
    sLabel10 = namedLabel(column, QStringLiteral("sLabel10"),
                          QStringLiteral(" VISITA  |  TECNICA   "), loginFont(26, true));
    setColour(sLabel10, QPalette::WindowText, titleColour);
    sLabel10->setAlignment(Qt::AlignCenter);
    sLabel8 = namedLabel(column, QStringLiteral("sLabel8"), QStringLiteral(" ACESSO  |  LOGIN    "),
                         loginFont(16, true));
    setColour(sLabel8, QPalette::WindowText, titleColour);
    sLabel8->setAlignment(Qt::AlignCenter);
    v->addWidget(sLabel10);
    v->addWidget(sLabel8);
    v->addWidget(bar(column, QStringLiteral("Panel1")));
    v->addSpacing(8);

    // Each entry goes under its label; the entries themselves are made last (below).
    sLabelCpf =
        namedLabel(column, QStringLiteral("sLabelCpf"), QStringLiteral("CPF"), loginFont(11, true));
    v->addWidget(sLabelCpf);
    const int cpfAt = v->count();
    sLabelSenha = namedLabel(column, QStringLiteral("sLabelSenha"), QStringLiteral("SENHA"),
                             loginFont(11, true));
    v->addWidget(sLabelSenha);
    const int senhaAt = v->count();
    v->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    btnacessar = button(column, QStringLiteral("btnacessar"), QStringLiteral(" Acessar  |  *"));
    btnfechar = button(column, QStringLiteral("btnfechar"), QStringLiteral(" Fechar  |  *"));
    buttons->addWidget(btnacessar);
    buttons->addWidget(btnfechar);
    v->addLayout(buttons);
    v->addSpacing(4);
    v->addWidget(bar(column, QStringLiteral("Panel2")));

    sLabel9 = namedLabel(column, QStringLiteral("sLabel9"),
                         QStringLiteral("Desenvolvido por ZENTARO SISTEMAS  |  Todos os direitos "
                                        "reservados"),
                         loginFont(9));
    sLabel9->setAlignment(Qt::AlignCenter);
    setColour(sLabel9, QPalette::WindowText, QColor(0x44, 0x54, 0x6a));
    v->addWidget(sLabel9);
    v->addSpacing(10);

    // The out-of-date notice, shown by the version check.
    lbavisoversao =
        namedLabel(column, QStringLiteral("lbavisoversao"),
                   QStringLiteral("Sistema Desatualizado "), narrowFont(30, true, true));
    lbavisoversao->setFont([] {
        QFont f(QStringLiteral("URW Chancery L"));
        f.setFamilies({QStringLiteral("URW Chancery L"), QStringLiteral("Z003"),
                       QStringLiteral("Liberation Serif")});
        f.setPointSize(30);
        f.setItalic(true);
        f.setStyleHint(QFont::Cursive);
        return f;
    }());
    setColour(lbavisoversao, QPalette::WindowText, QColor(0xa0, 0x28, 0x20));
    lbavisoversao->setAlignment(Qt::AlignCenter);
    Panel7 = bar(column, QStringLiteral("Panel7"));
    lbavisoversao2 =
        namedLabel(column, QStringLiteral("lbavisoversao2"),
                   QStringLiteral("BAIXAR NOVA VERSÃO ATUALIZADA E  REALIZAR A INSTALAÇÃO "),
                   loginFont(11, true));
    lbavisoversao2->setAlignment(Qt::AlignCenter);
    Panel6 = bar(column, QStringLiteral("Panel6"));
    btndownload = button(column, QStringLiteral("btndownload"),
                         QStringLiteral(" Download Nova Versão  |  *"));
    v->addWidget(lbavisoversao);
    v->addWidget(Panel7);
    v->addWidget(lbavisoversao2);
    v->addWidget(Panel6);
    v->addWidget(btndownload);
    for (QWidget *w : {static_cast<QWidget *>(lbavisoversao), static_cast<QWidget *>(Panel7),
                       static_cast<QWidget *>(lbavisoversao2), static_cast<QWidget *>(Panel6),
                       static_cast<QWidget *>(btndownload)})
        w->setVisible(false);

    lbdataatualizacao = namedLabel(column, QStringLiteral("lbdataatualizacao"),
                                   Release::clientDate(), loginFont(9));
    lbversao =
        namedLabel(column, QStringLiteral("lbversao"), Release::clientVersion(), loginFont(9));
    lbdataatualizacao->setVisible(false);
    lbversao->setVisible(false);

    // Status bar.
    auto *status = new QWidget(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setAutoFillBackground(true);
    setColour(status, QPalette::Window, Qt::white);
    status->setFixedHeight(StatusBarHeight);
    auto *s = new QHBoxLayout(status);
    s->setContentsMargins(4, 0, 4, 0);
    s->setSpacing(0);
    sLabelVersaoSistema = namedLabel(status, QStringLiteral("sLabelVersaoSistema"),
                                     QStringLiteral("  VERSÃO SISTEMA  |  "), loginFont(10, true));
    lbversaoatual = namedLabel(status, QStringLiteral("lbversaoatual"), QStringLiteral("VERSAO"),
                               loginFont(10, true));
    sLabelEmpresa = namedLabel(status, QStringLiteral("sLabelEmpresa"),
                               QStringLiteral("|  ZENTARO SISTEMAS     "), loginFont(10, true));
    lbaguarde = namedLabel(status, QStringLiteral("lbaguarde"), QString(), loginFont(10, true));
    s->addWidget(sLabelVersaoSistema);
    s->addWidget(lbversaoatual);
    s->addStretch(1);
    s->addWidget(lbaguarde);
    s->addStretch(1);
    s->addWidget(sLabelEmpresa);
    outer->addWidget(status);
    m_busySign->setLine(lbaguarde);

    // The entries, last: an entry lays its text out as soon as it exists, which takes the
    // system's fonts. Nothing above needs a font yet, so it is made while the program's start
    // may still be loading them; beforeFirstText waits for that.
    if (beforeFirstText) beforeFirstText();
    edcpf = new CpfEdit(column);
    edcpf->setObjectName(QStringLiteral("edcpf"));
    edcpf->setFont(loginFont(14));
    edcpf->setMinimumHeight(32);
    sLabelCpf->setBuddy(edcpf);
    v->insertWidget(cpfAt, edcpf);
    edsenha = new QLineEdit(column);
    edsenha->setObjectName(QStringLiteral("edsenha"));
    edsenha->setFont(loginFont(14));
    edsenha->setMinimumHeight(32);
    showPasswordAsStars(edsenha);
    setUpperCase(edsenha);
    sLabelSenha->setBuddy(edsenha);
    v->insertWidget(senhaAt + 1, edsenha); // below the CPF entry just put in above it

    // Tab order: the CPF first, then the password; the password is the initially active
    // control until the show-time steps move the focus.
    setTabOrder(edcpf, edsenha);
    setTabOrder(edsenha, btnacessar);
    setTabOrder(btnacessar, btnfechar);
    setTabOrder(btnfechar, btndownload);
    edsenha->setFocus();

    connect(btnacessar, &QPushButton::clicked, this, handler(this, &TF_Acesso::btnacessarClick));
    connect(btnfechar, &QPushButton::clicked, this, handler(this, &TF_Acesso::btnfecharClick));
    connect(btndownload, &QPushButton::clicked, this, handler(this, &TF_Acesso::btndownloadClick));
    onExit(edcpf, this, &TF_Acesso::edcpfExit);
    for (QLabel *l : {sLabel8, sLabel10, sLabel9, lbavisoversao2})
        l->installEventFilter(this);
}

bool TF_Acesso::eventFilter(QObject *watched, QEvent *event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        // The window is painted and flushed while this event is handled; the show-time
        // steps come right after it.
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, handler(this, &TF_Acesso::showSteps));
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
        (watched == sLabel8 || watched == sLabel10 || watched == sLabel9 ||
         watched == lbavisoversao2)) {
        runHandler([this] { sLabelClick(); });
    }
    return Screen::eventFilter(watched, event);
}

void TF_Acesso::FormShow() {
    // The show-time steps ask the server, which takes a connection: they run right after the
    // window's first frame is on the screen, so that the window appears at once. A login
    // pressed before then runs them first.
    m_showStepsPending = true;
    if (QWindow *window = windowHandle(); window && !window->isExposed())
        window->installEventFilter(this);
    else
        QTimer::singleShot(0, this, handler(this, &TF_Acesso::showSteps));
}

void TF_Acesso::makeMenuBar() {
    if (menu) return;
    menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("menu"));
    menu->setStyleSheet(themeStyleSheet());
    menu->addMenu(menusistema);
    menu->setVisible(false);
    layout()->setMenuBar(menu);
}

void TF_Acesso::showSteps() {
    if (!m_showStepsPending) return;
    m_showStepsPending = false;
    makeMenuBar();
    Verifica_Versao();
    if (btnacessar->isEnabled()) edcpf->setFocus();
    lbversaoatual->setText(m_login.readReleased());
}

void TF_Acesso::Verifica_Versao() {
    m_login.checkVersion();
    if (m_login.upToDate()) return;

    // Out of date: the login is closed, the download offered.
    lbavisoversao->setVisible(true);
    lbavisoversao2->setVisible(true);
    Panel6->setVisible(true);
    Panel7->setVisible(true);
    btnacessar->setEnabled(false);
    edcpf->setVisible(false);
    edsenha->setVisible(false);
    btndownload->setVisible(true);
    btndownload->setFocus();
}

void TF_Acesso::Campo_Vazio() {
    if (edcpf->text() == CpfEdit::Empty) {
        Messages::warning(QStringLiteral(".:: AVISO ::."), QStringLiteral("Preencher o seu CPF."));
        edcpf->setFocus();
        throw Abort{};
    }
    if (edsenha->text().isEmpty()) {
        Messages::warning(QStringLiteral(".:: AVISO ::."), QStringLiteral("Preencher a Senha."));
        edsenha->setFocus();
        throw Abort{};
    }
}

void TF_Acesso::Acessar() {
    showSteps();
    // No login before the version check has passed: when it could not run at show time
    // (server unreachable), it runs now; an error or an out-of-date client stops here.
    if (!m_login.versionChecked()) {
        Verifica_Versao();
        if (m_login.upToDate()) lbversaoatual->setText(m_login.released());
    }
    if (!m_login.upToDate()) return;

    Login::Outcome outcome = m_login.logIn(edcpf->text(), edsenha->text());
    if (outcome.mustChangePassword) {
        // An administrator set this password: the user chooses his own before going on.
        Messages::warning(QStringLiteral("A T E N Ç Ã O"),
                          QStringLiteral("SUA SENHA EXPIROU. CADASTRE UMA NOVA SENHA PARA "
                                         "CONTINUAR."));
        bool changed = false;
        openScreen(FAlterar_Senha, this,
                   [](TFAlterar_Senha *form) { form->setExpiredPassword(true); });
        if (FAlterar_Senha) changed = FAlterar_Senha->passwordChanged();
        if (!changed) {
            m_login.abandonLogIn();
            edsenha->clear();
            edsenha->setFocus();
            return;
        }
        outcome = m_login.finishLogIn();
    }
    if (outcome.blocked) {
        Messages::warning(QStringLiteral("A T E N Ç Ã O"),
                          QStringLiteral("ESTA CONTA ESTÁ BLOQUEADA POR EXCESSO DE TENTATIVAS COM "
                                         "SENHA ERRADA. PEÇA A UM ADMINISTRADOR DO SISTEMA QUE "
                                         "REDEFINA A SUA SENHA."));
        edsenha->clear();
        edcpf->setFocus();
        return;
    }
    if (!outcome.loggedIn) {
        Messages::warning(QStringLiteral("A T E N Ç Ã O"),
                          QStringLiteral("USUÁRIO ou SENHA INVÁLIDOS."));
        edsenha->clear();
        edcpf->clear();
        edcpf->setFocus();
        return;
    }
    if (!outcome.upgradeError.isEmpty()) Messages::error(outcome.upgradeError);
    const auto backToLogin = qScopeGuard([this] {
        if (!sessionEnding()) return;
        m_login.endSession();
        sessionEndHandled();
        edsenha->clear();
        edcpf->clear();
        edcpf->setFocus();
    });
    openScreen(F_Principal, this);
}

void TF_Acesso::btnacessarClick() {
    Campo_Vazio();
    Acessar();
}

void TF_Acesso::btnfecharClick() {
    close();
}

void TF_Acesso::btndownloadClick() {
    // Only the download host is read: the reset settings have nothing to do with it.
    urlOpener(
        QUrl(AccessSettings::installerUrl(AccessSettings::readDownloadHost(fdm->settingsPath()))));
}

void TF_Acesso::edcpfExit() {
    m_login.resetPassword(edcpf->text());
}

void TF_Acesso::sLabelClick() {
    makeMenuBar();
    menusistema->menuAction()->setVisible(true);
    menu->setVisible(true);
}
