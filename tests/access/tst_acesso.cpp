/*
 * Drives the login window TF_Acesso with real key presses and clicks over a test database, and
 * checks what it shows, what it stores and which window follows. Each test builds a DataFixture,
 * picks either the shared account or the access rules with their own accounts, fills the tables,
 * and only then makes the login on the global data module fdm. The main window is modal, so the
 * click that opens it does not return until that window closes; whatever must happen meanwhile is
 * armed before the click. Messages go to a ScriptedResponder, whose list of seen messages the
 * tests count and compare.
 */
#include "data/settings/AccessSettings.h"
#include "data/settings/Passwords.h"
#include "data/settings/Settings.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/Users.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/access/UAcesso.h"
#include "screens/access/UAlterarSenha.h"
#include "screens/access/UPrincipal.h"
#include "screens/common/Screen.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/Gui.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the masked CPF field returns from text() when nothing is typed: the separators stay and
// each missing digit is a space, 14 characters in all. An isEmpty() test on that text would
// therefore not tell that the field is blank.
const QString CpfVazio = QStringLiteral("   .   .   -  ");

// Writes the row straight into usuario, for the tests that use the shared account. The password is
// stored exactly as passed, so the caller chooses between clear text and a value from
// Passwords::hash. The CPF must be given with its dots and dash, the form the login field
// produces.
void addUser(TestDatabase &db, const QString &cpf, const QString &password,
             const QString &situacao = QStringLiteral("ATIVO")) {
    db.exec(QStringLiteral("insert into usuario (usua_chr_cpf, usua_var_nomeusuario, "
                           "usua_var_senha, usua_var_situacao, usua_var_tipoacesso, "
                           "usua_var_atualizasistema, usua_var_usandoversao) "
                           "values (?, ?, ?, ?, 'ADMINISTRADOR', 'SIM', '5.9')"),
            {cpf, QStringLiteral("USUARIO ") + cpf, password, situacao});
}

// Calls `onPaint` on every paint of `widget`.
class PaintWatch : public QObject {
public:
    // The watch does not own the widget. When the watch is destroyed, Qt drops it from the
    // widget's event filters, so a watch declared after the window may go first.
    PaintWatch(QWidget *widget, std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        // The callback runs before the widget handles the paint event, so it sees the state as it
        // was just ahead of the drawing. Returning false lets the event go on; true would swallow
        // it and the widget would stay undrawn.
        if (event->type() == QEvent::Paint) m_onPaint();
        return false;
    }

private:
    std::function<void()> m_onPaint;
};

// Presses " Acessar  |  *" and tells whether the main window came up (it is closed again).
bool acessarOpensTheMainWindow(TF_Acesso &login) {
    // The click is handed over as a function because it blocks while the main window is open: the
    // watching for that window has to be in place before the click starts.
    return showsModal<TF_Principal>([&] { login.btnacessar->click(); });
}

// Stores the date and version that the login takes as its own, so the check finds it up to date.
// Without this row the login shows its out-of-date layout and btnacessar is disabled, so a test
// that means to log in has to call this first.
void addCurrentVersion(TestDatabase &db) {
    db.exec(QStringLiteral("insert into versao values ('2025-04-08', '6.0')"));
}

// Asks the table itself instead of reading tbuser or tbusuario, so the tests compare what was
// really stored and not a row loaded earlier. The CPF is given with dots and dash.
QString storedPassword(TestDatabase &db, const QString &cpf) {
    return db
        .scalar(QStringLiteral("select usua_var_senha from usuario where usua_chr_cpf = ?"), {cpf})
        .toString();
}

// The login screen over a database in the accounts mode, with one analyst whose password is
// "senha longa".
struct AccountsLogin {
    // The account is made with fx.db.addUser, which takes the role and the password and returns
    // the CPF; this is not the free function addUser above, which only fills a row of usuario.
    // Tests pass the CPF through Users::cpfDigits before typing it.
    AccountsLogin() {
        fx.db.installAccessRules();
        addCurrentVersion(fx.db);
        cpf = fx.db.addUser(QStringLiteral("ANALISTA NOVA"), QStringLiteral("ANALISTA"),
                            QStringLiteral("senha longa"));
        answers.setDefaultAnswer(true);
    }
    // An administrator of the same database, connected as his own account, to change the
    // analyst's access while he works.
    Connection &administrator() {
        // This account is added at each call, so a test calls the method once and keeps the
        // reference. The reference is to a member and lasts as long as the structure.
        const QString adminCpf =
            fx.db.addUser(QStringLiteral("ADMINISTRADORA"), QStringLiteral("ADMINISTRADOR"),
                          QStringLiteral("senha adm"));
        byAdmin.setParams(fx.db.userParams(adminCpf, QStringLiteral("senha adm")));
        return byAdmin;
    }
    // Builds the login on the global fdm, so it works on the module that is current at this
    // moment. F_Acesso is set before the window is shown, as the other tests that go on to the
    // main window do by hand.
    TF_Acesso &show() {
        login = std::make_unique<TF_Acesso>(*fdm);
        F_Acesso = login.get();
        showActive(*login);
        return *login;
    }
    // The order of the members matters: they are destroyed from last to first, so the login goes
    // before the responder and before the fixture that holds the data module it refers to.
    DataFixture fx;
    QString cpf;
    ScriptedResponder answers;
    Connection byAdmin;
    std::unique_ptr<TF_Acesso> login;
};

// Types a CPF (digits only) and a password as a user would.
void typeLogin(TF_Acesso &login, const QString &cpfDigits, const QString &password) {
    // Moving the focus is part of the job. Leaving the CPF for the password runs the screen's
    // lookup of that CPF, which may reset a password or report a connection error, so messages can
    // already be waiting when this returns.
    login.edcpf->setFocus();
    // In a masked field the digits go in at the cursor, so it is put at the first position before
    // typing.
    login.edcpf->setCursorPosition(0);
    QTest::keyClicks(login.edcpf, cpfDigits);
    login.edsenha->setFocus();
    QTest::keyClicks(login.edsenha, password);
}

// Records whether a main window was opened, and closes it, while it lives.
class MainWindowCatcher : public QObject {
public:
    MainWindowCatcher() {
        // Polling works where code after the click cannot: the modal window runs its own event
        // loop, and the timer keeps firing in it. It also suits tests that expect no window at
        // all, as the count then simply stays 0.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *w = qobject_cast<TF_Principal *>(QApplication::activeModalWidget())) {
                ++opened;
                // Closing the window ends its modal loop, and the click that opened it returns to
                // the test.
                w->close();
            }
        });
        m_timer.start();
    }
    int opened = 0;

private:
    // The timer is a member, so its connection ends together with the catcher and the lambda
    // cannot run on a destroyed object.
    QTimer m_timer;
};

// The data module over the fixture's database, reading its settings from a file of the test.
void useSettingsFile(DataFixture &fx, const QString &path) {
    // The parameters are copied first because the module that holds them is destroyed when its
    // replacement is assigned. Call this before making a TF_Acesso, which keeps working with the
    // module it was given.
    const ConnectionParams params = fx.dm->conexao.params();
    // The global is emptied before the old module goes, so it does not point to a destroyed object
    // during the exchange; it is set again once the new module has its parameters.
    fdm = nullptr;
    fx.dm = std::make_unique<Tfdm>(nullptr, path);
    fx.dm->conexao.setParams(params);
    fdm = fx.dm.get();
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data supplies
// the rows for the test of the same name, and init and cleanup run around each row, so rows share
// no database fixture, login or settings directory.
class TestAcesso : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsAtStart();
    void versionCheck_data();
    void versionCheck();
    void loginBeforeTheFirstFrame_data();
    void loginBeforeTheFirstFrame();
    void versionCheckFollowsTheFirstFrame();
    void downloadOpensTheInstallerAddress();
    void hiddenMenuRevealedByTheTitles_data();
    void hiddenMenuRevealedByTheTitles();
    void cpfAndPasswordEdits();
    void emptyFieldsWarn_data();
    void emptyFieldsWarn();
    void refusedLogins_data();
    void refusedLogins();
    void acceptedLogins_data();
    void acceptedLogins();
    void legacyPasswordKeptUntilTheLoginSucceeds_data();
    void legacyPasswordKeptUntilTheLoginSucceeds();
    void passwordReset_data();
    void passwordReset();
    void leavingAnEmptyCpfFindsNoUser();
    void accountsLogin_data();
    void accountsLogin();
    void anEndedSessionGoesBackToTheLogin_data();
    void anEndedSessionGoesBackToTheLogin();
    void aBlockedAccountIsNamedAtTheLogin();
    void anEndedSessionFoundByABackgroundSearch();
    void unreachableDatabaseAtStart();

private:
    // Holds the settings file of the running row. Replacing the pointer deletes the previous
    // directory with its contents, so a Conexao.ini written by one row cannot be read by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Logins and main windows belong to the test that opened them and are gone by now, so the two
// globals are emptied before the next row starts.
void TestAcesso::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    F_Acesso = nullptr;
    F_Principal = nullptr;
}

// Puts an opener that does nothing in place of the one a test installed. The download test's
// opener refers to a local list, which is gone once that test ends, and cleanup also runs after a
// failed check.
void TestAcesso::cleanup() {
    TF_Acesso::urlOpener = [](const QUrl &) {};
}

// The window is built but not shown, so the version check has not run. The texts checked are those
// the constructor gives, which is why the version label still reads VERSAO.
void TestAcesso::controlsAtStart() {
    DataFixture fx;
    fx.useSharedAccount();
    TF_Acesso login(*fdm);
    QCOMPARE(login.windowTitle(), QStringLiteral(".:: SISTEMA ::. "));
    // The words of a label as the user reads them; the blanks that pad it are layout.
    QCOMPARE(login.sLabel10->text().simplified(), QStringLiteral("VISITA | TECNICA"));
    QCOMPARE(login.sLabel8->text().simplified(), QStringLiteral("ACESSO | LOGIN"));
    QCOMPARE(login.sLabelCpf->text(), QStringLiteral("CPF"));
    QCOMPARE(login.sLabelCpf->buddy(), login.edcpf);
    QCOMPARE(login.sLabelSenha->text(), QStringLiteral("SENHA"));
    QCOMPARE(login.sLabelSenha->buddy(), login.edsenha);
    QCOMPARE(login.btnacessar->text(), QStringLiteral(" Acessar  |  *"));
    QCOMPARE(login.btnfechar->text(), QStringLiteral(" Fechar  |  *"));
    QCOMPARE(login.lbavisoversao->text().simplified(), QStringLiteral("Sistema Desatualizado"));
    QCOMPARE(login.lbavisoversao2->text().simplified(),
             QStringLiteral("BAIXAR NOVA VERSÃO ATUALIZADA E REALIZAR A INSTALAÇÃO"));
    QCOMPARE(login.btndownload->text(), QStringLiteral(" Download Nova Versão  |  *"));
    QCOMPARE(login.sLabelVersaoSistema->text().simplified(), QStringLiteral("VERSÃO SISTEMA |"));
    QCOMPARE(login.lbversaoatual->text(), QStringLiteral("VERSAO"));
    QCOMPARE(login.sLabelEmpresa->text().simplified(), QStringLiteral("| ZENTARO SISTEMAS"));
    // These two hidden labels carry the release that addCurrentVersion stores: 08/04/2025 here is
    // 2025-04-08 in the table, and the version is 6.0 in both.
    QCOMPARE(login.lbdataatualizacao->text(), QStringLiteral("08/04/2025"));
    QCOMPARE(login.lbversao->text(), QStringLiteral("6.0"));
    QVERIFY(login.lbdataatualizacao->isHidden());
    QVERIFY(login.lbversao->isHidden());
    QCOMPARE(login.menusistema->title(), QStringLiteral("Sistema"));
    QVERIFY(!login.menusistema->menuAction()->isVisible());
    QCOMPARE(login.DadosSistema1->text(), QStringLiteral("Dados Sistema"));
    QCOMPARE(login.edcpf->text(), CpfVazio);
    // Eleven digits, two dots and a dash.
    QCOMPARE(login.edcpf->maxLength(), 14);
    // Tab order: CPF first, then the password; the password is the initially active control.
    QCOMPARE(login.focusWidget(), login.edsenha);
    QWidget *afterCpf = login.edcpf->nextInFocusChain();
    // The focus chain also holds widgets that Tab passes over, such as labels, so they are skipped
    // until one accepts Tab. The chain is a ring, so the walk ends.
    while (afterCpf && !(afterCpf->focusPolicy() & Qt::TabFocus))
        afterCpf = afterCpf->nextInFocusChain();
    QCOMPARE(afterCpf, login.edsenha);
    // The names matter because tests look controls up and compare the focus by objectName.
    // findChild returns the first match, so a second child with the same name placed earlier would
    // fail here too.
    for (QObject *o :
         {static_cast<QObject *>(login.edcpf), static_cast<QObject *>(login.edsenha),
          static_cast<QObject *>(login.btnacessar), static_cast<QObject *>(login.lbavisoversao2),
          static_cast<QObject *>(login.Panel6), static_cast<QObject *>(login.Panel7),
          static_cast<QObject *>(login.menusistema)})
        QCOMPARE(login.findChild<QObject *>(o->objectName()), o);
}

// An older release in the table counts as out of date just as a newer one does: the check asks for
// equality of both date and version, not for an order.
void TestAcesso::versionCheck_data() {
    QTest::addColumn<QString>("date"); // empty: no versao row
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("upToDate");
    QTest::newRow("same date and version") << "2025-04-08"
                                           << "6.0" << true;
    QTest::newRow("another date") << "2025-04-09"
                                  << "6.0" << false;
    QTest::newRow("another version") << "2025-04-08"
                                     << "6.1" << false;
    QTest::newRow("an older version") << "2025-04-08"
                                      << "5.9" << false;
    // The stored text has a blank at its end. It must differ from 6.0, so the comparison may not
    // trim, nor be left to a database collation that ignores trailing blanks.
    QTest::newRow("version in other letters") << "2025-04-08"
                                              << "6.0 " << false;
    // With both values empty the test inserts nothing. The version label then ends up empty, and a
    // missing row is treated like a different release.
    QTest::newRow("no versao row") << ""
                                   << "" << false;
}

void TestAcesso::versionCheck() {
    QFETCH(QString, date);
    QFETCH(QString, version);
    QFETCH(bool, upToDate);
    DataFixture fx;
    fx.useSharedAccount();
    if (!date.isEmpty())
        fx.db.exec(QStringLiteral("insert into versao values (?, ?)"), {date, version});
    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    showActive(login);

    // Being out of date is shown by the layout alone; no message is raised in any of the rows.
    QVERIFY(answers.seen().isEmpty());
    // The login reads the row of `versao` as it is stored, both its columns.
    QCOMPARE(fx.dm->tbversao.recordCount(), date.isEmpty() ? 0 : 1);
    if (!date.isEmpty()) {
        QCOMPARE(fx.dm->tbversao.value(QStringLiteral("vers_dte_dataatualizacao")).toDate(),
                 QDate::fromString(date, Qt::ISODate));
        QCOMPARE(fx.dm->tbversao.text(QStringLiteral("vers_var_versao")), version);
    }
    QCOMPARE(login.lbversaoatual->text(), version);
    // An out-of-date login hides the two fields and disables btnacessar, while the field labels
    // and the close button stay in place.
    QCOMPARE(login.edcpf->isVisible(), upToDate);
    QCOMPARE(login.edsenha->isVisible(), upToDate);
    QCOMPARE(login.btnacessar->isEnabled(), upToDate);
    QVERIFY(login.sLabelCpf->isVisible());
    QVERIFY(login.sLabelSenha->isVisible());
    QVERIFY(login.btnfechar->isEnabled());
    for (QWidget *w :
         {static_cast<QWidget *>(login.lbavisoversao), static_cast<QWidget *>(login.lbavisoversao2),
          static_cast<QWidget *>(login.Panel6), static_cast<QWidget *>(login.Panel7),
          static_cast<QWidget *>(login.btndownload)})
        QCOMPARE(w->isVisible(), !upToDate);
    // The focus goes to the control the user needs next: the CPF when he may log in, the download
    // button when he may not.
    QCOMPARE(QApplication::focusWidget(),
             upToDate ? static_cast<QWidget *>(login.edcpf) : login.btndownload);
}

void TestAcesso::loginBeforeTheFirstFrame_data() {
    QTest::addColumn<QString>("released");
    QTest::addColumn<bool>("upToDate");
    QTest::newRow("this version") << "6.0" << true;
    QTest::newRow("a newer version") << "6.1" << false;
}

void TestAcesso::loginBeforeTheFirstFrame() {
    // A login pressed before the window was ever painted still makes the version check
    // first: only an up-to-date client logs in.
    QFETCH(QString, released);
    QFETCH(bool, upToDate);
    DataFixture fx;
    fx.useSharedAccount();
    fx.db.exec(QStringLiteral("insert into versao values ('2025-04-08', ?)"), {released});
    addUser(fx.db, QStringLiteral("111.111.111-11"), QStringLiteral("demo"));
    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    // A plain show() is used instead of showActive so that the steps that follow the first frame
    // are still waiting. The next check confirms it; otherwise the row would only repeat the
    // ordinary login.
    login.show();
    QVERIFY(login.showStepsPending());
    typeLogin(login, QStringLiteral("11111111111"), QStringLiteral("demo"));
    QCOMPARE(acessarOpensTheMainWindow(login), upToDate);
    // The click itself must have carried out the waiting steps, in both rows.
    QVERIFY(!login.showStepsPending());
    QVERIFY(answers.seen().isEmpty());
    QCOMPARE(login.btndownload->isVisible(), !upToDate);
    QCOMPARE(login.lbversaoatual->text(), released);
}

void TestAcesso::versionCheckFollowsTheFirstFrame() {
    // The window is painted before the version is asked of the server.
    DataFixture fx;
    fx.useSharedAccount();
    addCurrentVersion(fx.db);
    TF_Acesso login(*fdm);
    // Starts as true so that the test fails if the paint is not seen; only the first paint can
    // turn it to false.
    bool queriedBeforePaint = true;
    bool painted = false;
    // The window's own area is all covered by its background picture and status bar, so the
    // picture's paint is the window's first frame being painted.
    auto *background = login.findChild<QWidget *>(QStringLiteral("imgfundo"));
    QVERIFY(background);
    // The watch is installed before the window is shown, or the first frame could pass unseen.
    PaintWatch watch(background, [&] {
        // Later paints come when the version table may be open already, and would overwrite the
        // answer of the first one.
        if (painted) return;
        painted = true;
        queriedBeforePaint = fx.dm->tbversao.isOpen();
    });
    showActive(login);
    QVERIFY(painted);
    QVERIFY(!queriedBeforePaint);
    QVERIFY(fx.dm->tbversao.isOpen());
    QCOMPARE(login.lbversaoatual->text(), QStringLiteral("6.0"));
    QCOMPARE(QApplication::focusWidget(), login.edcpf);
}

// The settings file has to be written and saved before useSettingsFile builds the data module on
// it, and the login is made after that.
void TestAcesso::downloadOpensTheInstallerAddress() {
    DataFixture fx;
    fx.useSharedAccount();
    const QString path = m_dir->filePath(QStringLiteral("Conexao.ini"));
    SettingsFile settings(path);
    AccessSettings::writeDownloadHost(settings, QStringLiteral("atualiza.example.com.br"));
    settings.save();
    useSettingsFile(fx, path);
    // Both date and version differ from the client's own, so the login shows the download button
    // and gives it the focus.
    fx.db.exec(QStringLiteral("insert into versao values ('2025-05-02', '6.1')"));
    QList<QUrl> opened;
    // Takes the place of opening a browser and records the address. It refers to the local list,
    // so it must not outlive this test; cleanup replaces it.
    TF_Acesso::urlOpener = [&](const QUrl &url) { opened.append(url); };
    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    showActive(login);

    QTest::keyClick(login.btndownload, Qt::Key_Space);
    // The settings hold the host alone; the scheme and the path of the installer are added by the
    // program.
    QCOMPARE(opened, QList<QUrl>{QUrl(
                         QStringLiteral("http://atualiza.example.com.br/sistema/Instalador.exe"))});
    QVERIFY(answers.seen().isEmpty());
    QVERIFY(login.isVisible());
    // The program goes on; the out-of-date client still closes.
    login.btnfechar->click();
    QVERIFY(!login.isVisible());
}

// Three of the labels are clicked in the normal layout. The fourth is visible only when the client
// is out of date, so its row leaves the versao table empty.
void TestAcesso::hiddenMenuRevealedByTheTitles_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("upToDate");
    QTest::newRow("sLabel8") << "sLabel8" << true;
    QTest::newRow("sLabel10") << "sLabel10" << true;
    QTest::newRow("sLabel9") << "sLabel9" << true;
    QTest::newRow("lbavisoversao2, out of date") << "lbavisoversao2" << false;
}

void TestAcesso::hiddenMenuRevealedByTheTitles() {
    QFETCH(QString, label);
    QFETCH(bool, upToDate);
    DataFixture fx;
    fx.useSharedAccount();
    if (upToDate) addCurrentVersion(fx.db);
    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    showActive(login);
    QVERIFY(!login.menusistema->menuAction()->isVisible());
    QVERIFY(login.menu && !login.menu->isVisible());
    QCOMPARE(login.findChild<QMenuBar *>(QStringLiteral("menu")), login.menu);

    auto *target = login.findChild<QLabel *>(label);
    // A click sent to a hidden label would prove nothing about what a user can do, so the label
    // must be on screen first.
    QVERIFY(target && target->isVisible());
    QTest::mouseClick(target, Qt::LeftButton);
    QVERIFY(login.menusistema->menuAction()->isVisible());
    QVERIFY(login.menu->isVisible());
    // "Dados Sistema" has no action.
    login.DadosSistema1->trigger();
    QVERIFY(answers.seen().isEmpty());
    QVERIFY(login.isVisible());
    QVERIFY(login.menusistema->menuAction()->isVisible());
}

// Follows the two views of each field: text() is what the program reads, displayText() is what the
// user sees. An empty CPF has spaces in the first and underscores in the second.
void TestAcesso::cpfAndPasswordEdits() {
    DataFixture fx;
    fx.useSharedAccount();
    addCurrentVersion(fx.db);
    TF_Acesso login(*fdm);
    showActive(login);
    QCOMPARE(login.edcpf->text(), CpfVazio);
    QCOMPARE(login.edcpf->displayText(), QStringLiteral("___.___.___-__"));
    login.edcpf->setCursorPosition(0);
    // The mask drops the letters and keeps 1, 2 and 3, which fill the first group. The eight
    // digits typed next continue from there, past the separators, and complete the eleven.
    QTest::keyClicks(login.edcpf, QStringLiteral("a1b2c3"));
    QCOMPARE(login.edcpf->text(), QStringLiteral("123.   .   -  "));
    QTest::keyClicks(login.edcpf, QStringLiteral("45678901"));
    QCOMPARE(login.edcpf->text(), QStringLiteral("123.456.789-01"));

    login.edsenha->setFocus();
    QTest::keyClicks(login.edsenha, QStringLiteral("abc1"));
    // The letter is sent as an event that carries its own text, so that the change to capitals is
    // also checked outside plain ASCII: ç must arrive as Ç. With abc1 before it and d after it the
    // field holds six characters, hence six asterisks.
    QTest::sendKeyEvent(QTest::Click, login.edsenha, Qt::Key_Ccedilla, QStringLiteral("ç"),
                        Qt::NoModifier);
    QTest::keyClicks(login.edsenha, QStringLiteral("d"));
    QCOMPARE(login.edsenha->text(), QStringLiteral("ABC1ÇD"));
    QCOMPARE(login.edsenha->displayText(), QStringLiteral("******"));
}

// The CPF is checked before the password: with both missing, only the CPF is asked for.
void TestAcesso::emptyFieldsWarn_data() {
    QTest::addColumn<QString>("cpf");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("nothing typed") << ""
                                   << ""
                                   << "Preencher o seu CPF."
                                   << "edcpf";
    QTest::newRow("password only") << ""
                                   << "DEMO"
                                   << "Preencher o seu CPF."
                                   << "edcpf";
    QTest::newRow("no password") << "11111111111"
                                 << ""
                                 << "Preencher a Senha."
                                 << "edsenha";
    // Three digits are enough for the CPF to count as filled in, so the warning is about the
    // password. An incomplete CPF is turned down later, with the refused logins.
    QTest::newRow("partly typed CPF, no password") << "111"
                                                   << ""
                                                   << "Preencher a Senha."
                                                   << "edsenha";
}

void TestAcesso::emptyFieldsWarn() {
    QFETCH(QString, cpf);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    DataFixture fx;
    fx.useSharedAccount();
    addCurrentVersion(fx.db);
    addUser(fx.db, QStringLiteral("111.111.111-11"), QStringLiteral("demo"));
    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    showActive(login);
    typeLogin(login, cpf, password);
    // The focus is parked on a control that no row expects, so the focus found after the click
    // must have been set by the login.
    login.btnfechar->setFocus();
    // Typing moved the focus between the fields, which runs the CPF lookup. The list is emptied so
    // that the one message counted below belongs to the click.
    answers.clear();

    login.btnacessar->click();
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Warning);
    QCOMPARE(answers.seen()[0].caption, QStringLiteral(".:: AVISO ::."));
    QCOMPARE(answers.seen()[0].text, message);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QVERIFY(!fx.dm->tbuser.isOpen()); // no user was loaded
}

// Different causes, one result: an unknown or incomplete CPF, a wrong password and an inactive
// account must all give the same warning, which does not reveal which of them applied.
void TestAcesso::refusedLogins_data() {
    QTest::addColumn<QString>("cpf");
    QTest::addColumn<QString>("password");
    QTest::newRow("unknown CPF") << "99999999999"
                                 << "DEMO";
    QTest::newRow("partly typed CPF") << "1111"
                                      << "DEMO";
    QTest::newRow("wrong password") << "11111111111"
                                    << "OUTRA";
    QTest::newRow("inactive account") << "33333333333"
                                      << "DEMO";
    QTest::newRow("wrong password, stored hash") << "44444444444"
                                                 << "DEMO";
    // The password field turns what is typed into capitals, so this is the start of a hash as it
    // would arrive. A stored hash must be verified as a hash and not compared as if it were a
    // password in clear.
    QTest::newRow("the hash itself typed") << "44444444444"
                                           << "$ARGON2ID$";
    // The password is right here; the account's state alone refuses it.
    QTest::newRow("inactive account, stored hash") << "55555555555"
                                                   << "SEGREDO";
}

void TestAcesso::refusedLogins() {
    QFETCH(QString, cpf);
    QFETCH(QString, password);
    DataFixture fx;
    fx.useSharedAccount();
    addCurrentVersion(fx.db);
    addUser(fx.db, QStringLiteral("111.111.111-11"), QStringLiteral("demo"));
    addUser(fx.db, QStringLiteral("333.333.333-33"), QStringLiteral("demo"),
            QStringLiteral("INATIVO"));
    addUser(fx.db, QStringLiteral("444.444.444-44"), Passwords::hash(QStringLiteral("segredo")));
    addUser(fx.db, QStringLiteral("555.555.555-55"), Passwords::hash(QStringLiteral("segredo")),
            QStringLiteral("INATIVO"));
    ScriptedResponder answers;
    // No main window is expected. If one opened by mistake, the catcher would close it, and the
    // test would fail on the count instead of waiting inside the click.
    MainWindowCatcher catcher;
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    showActive(login);
    typeLogin(login, cpf, password);

    login.btnacessar->click();
    QCOMPARE(catcher.opened, 0);
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Warning);
    QCOMPARE(answers.seen()[0].caption, QStringLiteral("A T E N Ç Ã O"));
    QCOMPARE(answers.seen()[0].text, QStringLiteral("USUÁRIO ou SENHA INVÁLIDOS."));
    // A refusal empties both fields and returns to the CPF, so the user starts again from the
    // beginning. Tests that try several times have to type both values each time.
    QCOMPARE(login.edsenha->text(), QString());
    QCOMPARE(login.edcpf->text(), CpfVazio);
    QCOMPARE(QApplication::focusWidget(), login.edcpf);
    QVERIFY(!fx.dm->tbuser.isOpen());
}

// The case of the letters must not matter. The field delivers SEGREDO whatever was typed, and it
// has to match a stored segredo, a stored SeGrEdo and a hash made from segredo.
void TestAcesso::acceptedLogins_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::newRow("legacy password in small letters") << "segredo"
                                                      << "segredo";
    QTest::newRow("legacy password in mixed letters") << "SeGrEdo"
                                                      << "SEGREDO";
    QTest::newRow("hash of the small letters")
        << Passwords::hash(QStringLiteral("segredo")) << "Segredo";
}

void TestAcesso::acceptedLogins() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    DataFixture fx;
    fx.useSharedAccount();
    addCurrentVersion(fx.db);
    addUser(fx.db, QStringLiteral("111.111.111-11"), stored);
    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    showActive(login);
    typeLogin(login, QStringLiteral("11111111111"), typed);
    QCOMPARE(login.edsenha->text(), typed.toUpper());

    QString shownCpf;
    bool overLogin = false;
    // Armed before the click, since the click does not return until this function has closed the
    // main window. The values are copied out because the window cannot be relied on afterwards.
    whenShown<TF_Principal>([&](TF_Principal *main) {
        shownCpf = main->lbcpf->text();
        // The main window must be a modal child of the login, which stays visible behind it and is
        // what the user returns to.
        overLogin = main->parentWidget() == &login && main->isModal() && login.isVisible();
        main->close();
    });
    login.btnacessar->click();
    QCOMPARE(shownCpf, QStringLiteral("111.111.111-11"));
    QVERIFY(overLogin);
    QVERIFY(answers.seen().isEmpty());
    // Back at the login screen, with its fields as they were; tbuser keeps the user's row.
    QVERIFY(login.isVisible());
    QCOMPARE(login.edcpf->text(), QStringLiteral("111.111.111-11"));
    QCOMPARE(login.edsenha->text(), typed.toUpper());
    QVERIFY(fx.dm->tbuser.isOpen());
    QCOMPARE(fx.dm->tbuser.text(QStringLiteral("usua_chr_cpf")), QStringLiteral("111.111.111-11"));
    // A hash was only read; a password kept in clear is replaced by its hash.
    const QString now = storedPassword(fx.db, QStringLiteral("111.111.111-11"));
    // For a stored hash the text must be the same after the login, with no new hash written. For a
    // password in clear the new hash must accept the typed form, even where its case differs from
    // the stored one, as with SeGrEdo and SEGREDO.
    if (Passwords::isHash(stored)) {
        QCOMPARE(now, stored);
    } else {
        QVERIFY(Passwords::isHash(now));
        QVERIFY(Passwords::verify(now, typed));
    }
}

void TestAcesso::legacyPasswordKeptUntilTheLoginSucceeds_data() {
    // The server refuses one of the login's writes: a trigger on usuario that stops an
    // update of the named column.
    QTest::addColumn<QString>("refusedColumn");
    QTest::addColumn<bool>("opens");
    QTest::newRow("last access refused: no login") << "usua_dte_ultimoacesso" << false;
    QTest::newRow("upgrade refused: the login stands") << "usua_var_senha" << true;
}

// In both rows the password must still be in clear at the end: either the login failed and may not
// have upgraded it, or the upgrade itself was refused.
void TestAcesso::legacyPasswordKeptUntilTheLoginSucceeds() {
    QFETCH(QString, refusedColumn);
    QFETCH(bool, opens);
    DataFixture fx;
    fx.useSharedAccount();
    addCurrentVersion(fx.db);
    addUser(fx.db, QStringLiteral("111.111.111-11"), QStringLiteral("segredo"));
    // The comparison is the null-safe one. With a plain equals sign, a column going from null to a
    // value would give null, the condition would not hold and the update would pass. The column
    // name is put in at each %1, including the message text checked below.
    fx.db.exec(QStringLiteral("create trigger recusa before update on usuario for each row "
                              "if not (new.%1 <=> old.%1) then "
                              "signal sqlstate '45000' set message_text = 'Recusado: %1'; "
                              "end if")
                   .arg(refusedColumn));
    ScriptedResponder answers;
    MainWindowCatcher catcher;
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    showActive(login);
    typeLogin(login, QStringLiteral("11111111111"), QStringLiteral("segredo"));

    login.btnacessar->click();
    // Failing to record the last access stops the login, while failing to upgrade the password is
    // reported and the main window opens all the same. Each case gives exactly one error, with the
    // server's own text.
    QCOMPARE(catcher.opened, opens ? 1 : 0);
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Error);
    QCOMPARE(answers.seen()[0].text, QStringLiteral("Recusado: ") + refusedColumn);
    QCOMPARE(storedPassword(fx.db, QStringLiteral("111.111.111-11")), QStringLiteral("segredo"));
    QVERIFY(login.isVisible());
}

// A reset needs two things at once: the stored password equal to the marker, and the CPF listed in
// the table. Each row that expects no reset breaks one of them.
void TestAcesso::passwordReset_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("withTable");
    QTest::addColumn<QString>("cpf");
    QTest::addColumn<bool>("reset");
    QTest::newRow("marker, listed CPF") << "Reset#2025" << true << "11111111111" << true;
    QTest::newRow("second entry of the table") << "Reset#2025" << true << "22222222222" << true;
    // The marker is compared with its exact letters, unlike the passwords typed at the login.
    QTest::newRow("marker in other letters") << "RESET#2025" << true << "11111111111" << false;
    QTest::newRow("another password") << "demo" << true << "11111111111" << false;
    QTest::newRow("CPF not in the table") << "Reset#2025" << true << "33333333333" << false;
    QTest::newRow("empty table") << "Reset#2025" << false << "11111111111" << false;
}

void TestAcesso::passwordReset() {
    QFETCH(QString, stored);
    QFETCH(bool, withTable);
    QFETCH(QString, cpf);
    QFETCH(bool, reset);
    DataFixture fx;
    fx.useSharedAccount();
    const QString path = m_dir->filePath(QStringLiteral("Conexao.ini"));
    SettingsFile settings(path);
    QList<ResetEntry> table;
    // The first initial password has a capital in the settings, while the checks below use it in
    // small letters; the reset has to give a password that works whatever the case.
    if (withTable)
        table = {{QStringLiteral("111.111.111-11"), QStringLiteral("Inicial1")},
                 {QStringLiteral("222.222.222-22"), QStringLiteral("inicial2")}};
    AccessSettings::writeReset(settings, QStringLiteral("Reset#2025"), table);
    settings.save();
    useSettingsFile(fx, path);
    addCurrentVersion(fx.db);
    // Builds the stored form from the typed digits: 22222222222 becomes 222.222.222-22.
    const QString formatted =
        cpf.left(3) + '.' + cpf.mid(3, 3) + '.' + cpf.mid(6, 3) + '-' + cpf.mid(9, 2);
    // The three users get the same stored password, marker included, so a reset that reached more
    // than the chosen CPF would show in the other rows.
    for (const QString &c : {QStringLiteral("111.111.111-11"), QStringLiteral("222.222.222-22"),
                             QStringLiteral("333.333.333-33")})
        addUser(fx.db, c, stored);

    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    showActive(login);
    login.edcpf->setFocus();
    login.edcpf->setCursorPosition(0);
    QTest::keyClicks(login.edcpf, cpf);
    QTest::keyClick(login.edcpf, Qt::Key_Tab); // leaving the CPF runs the reset
    QCOMPARE(QApplication::focusWidget(), login.edsenha);
    QVERIFY(answers.seen().isEmpty());

    const QString now = storedPassword(fx.db, formatted);
    // The listed CPFs begin with 1 or 2, so the first digit picks the entry. For the CPF beginning
    // with 3 the value has no meaning, but that row returns before using it.
    const QString initial =
        formatted.startsWith('1') ? QStringLiteral("inicial1") : QStringLiteral("inicial2");
    // Where no reset is due, the stored text must be exactly as it was, not even replaced by a
    // hash of itself.
    if (!reset) {
        QCOMPARE(now, stored);
        return;
    }
    QVERIFY(Passwords::isHash(now));
    QVERIFY(Passwords::verify(now, initial));
    // Only that user's row changed.
    for (const QString &c : {QStringLiteral("111.111.111-11"), QStringLiteral("222.222.222-22"),
                             QStringLiteral("333.333.333-33")})
        if (c != formatted) QCOMPARE(storedPassword(fx.db, c), stored);

    // The user logs in with the initial password, typed in capitals.
    QTest::keyClicks(login.edsenha, initial);
    QVERIFY(acessarOpensTheMainWindow(login));
    QVERIFY(answers.seen().isEmpty());
}

// The one user meets both conditions for a reset, so a blank CPF that matched him by mistake would
// change his password.
void TestAcesso::leavingAnEmptyCpfFindsNoUser() {
    DataFixture fx;
    fx.useSharedAccount();
    const QString path = m_dir->filePath(QStringLiteral("Conexao.ini"));
    SettingsFile settings(path);
    AccessSettings::writeReset(settings, QStringLiteral("X"),
                               {{QStringLiteral("111.111.111-11"), QStringLiteral("a")}});
    settings.save();
    useSettingsFile(fx, path);
    addCurrentVersion(fx.db);
    addUser(fx.db, QStringLiteral("111.111.111-11"), QStringLiteral("X"));
    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    showActive(login);
    QCOMPARE(QApplication::focusWidget(), login.edcpf);
    QTest::keyClick(login.edcpf, Qt::Key_Tab);

    // The lookup did run, with the blank mask as its parameter, and opened an empty result.
    // Checking this separates a search that found nobody from one that was not made.
    QCOMPARE(fx.dm->tbusuario.params(), QVariantList{CpfVazio});
    QVERIFY(fx.dm->tbusuario.isOpen());
    QVERIFY(fx.dm->tbusuario.isEmpty());
    QCOMPARE(storedPassword(fx.db, QStringLiteral("111.111.111-11")), QStringLiteral("X"));
    QVERIFY(answers.seen().isEmpty());
}

void TestAcesso::unreachableDatabaseAtStart() {
    DataFixture fx;
    fx.useSharedAccount();
    addCurrentVersion(fx.db);
    addUser(fx.db, QStringLiteral("111.111.111-11"), QStringLiteral("demo"));
    // A copy of the working parameters, put back near the end to bring the server within reach
    // again.
    const ConnectionParams shared = fx.dm->conexao.params();
    ConnectionParams wrong = shared;
    wrong.port = 1; // nobody listens there
    fx.dm->conexao.setParams(wrong);

    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    showActive(login);
    // The version check is the first thing to need the server, so its failure is the one message
    // at this point. The layout stays as the constructor left it, still open for a login.
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Error);
    QVERIFY(!answers.seen()[0].text.isEmpty());
    // The first layout: login fields, no version, the focus on the password.
    QVERIFY(login.edcpf->isVisible());
    QVERIFY(login.edsenha->isVisible());
    QVERIFY(login.btnacessar->isEnabled());
    QVERIFY(!login.btndownload->isVisible());
    QCOMPARE(login.lbversaoatual->text(), QStringLiteral("VERSAO"));
    QCOMPARE(QApplication::focusWidget(), login.edsenha);

    // Still unreachable: leaving the CPF and the login report it again.
    answers.clear();
    // Leaving the CPF for the password runs the lookup, so one error is there before the login is
    // even pressed.
    typeLogin(login, QStringLiteral("11111111111"), QStringLiteral("demo"));
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Error);
    answers.clear();
    // The version is still unknown, so pressing the login needs the server again; it reports a
    // single error and leaves the typed values in place for the next try.
    login.btnacessar->click();
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Error);
    QVERIFY(login.isVisible());

    // Once the server answers, the version check runs first, then the login works.
    answers.clear();
    fx.dm->conexao.setParams(shared);
    // Nothing is typed again: the same click now completes the version check and logs in with the
    // CPF and password entered while the server was out of reach.
    QVERIFY(acessarOpensTheMainWindow(login));
    QVERIFY(answers.seen().isEmpty());
    QCOMPARE(login.lbversaoatual->text(), QStringLiteral("6.0"));
}

// Runs once before the other tests, so the windows they build already have the theme and the
// translations.
void TestAcesso::initTestCase() {
    // The look of the running program: its theme and its translations.
    applyTheme(*qApp);
    loadTranslations(*qApp);
}

void TestAcesso::accountsLogin_data() {
    QTest::addColumn<bool>("expired");
    QTest::newRow("own account") << false;
    QTest::newRow("expired password: a new one first") << true;
}

// The accounts mode through the screens: the user connects as himself, the main window shows
// the role the server grants; an expired password is changed before the main window opens.
void TestAcesso::accountsLogin() {
    QFETCH(bool, expired);
    DataFixture fx;
    fx.db.installAccessRules();
    addCurrentVersion(fx.db);
    const QString cpf = fx.db.addUser(QStringLiteral("ANALISTA NOVA"), QStringLiteral("ANALISTA"),
                                      QStringLiteral("inicial1"), expired);
    ScriptedResponder answers;
    answers.setDefaultAnswer(true);
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    showActive(login);
    // addUser returns the CPF with its separators, while typeLogin expects digits alone, as the
    // mask supplies the rest.
    typeLogin(login, Users::cpfDigits(cpf), QStringLiteral("inicial1"));

    bool changeOffered = false;
    // The watch for the password form is armed only where the form is due. Both this one and the
    // one for the main window must be in place before the single click, which goes through the two
    // windows in turn.
    if (expired)
        whenShown<TFAlterar_Senha>([&](TFAlterar_Senha *form) {
            changeOffered = true;
            form->ednovasenha->setText(QStringLiteral("nova senha"));
            form->edconfirmarsenha->setText(QStringLiteral("nova senha"));
            form->btncadastrar->click();
        });
    QString shownAccess, shownCpf;
    whenShown<TF_Principal>([&](TF_Principal *main) {
        shownAccess = main->lbtipoacesso->text();
        shownCpf = main->lbcpf->text();
        main->close();
    });
    login.btnacessar->click();
    QCOMPARE(shownCpf, cpf);
    QCOMPARE(shownAccess, QStringLiteral("ANALISTA"));
    QCOMPARE(changeOffered, expired);
    if (expired) {
        QCOMPARE(answers.seen().constFirst().text,
                 QStringLiteral("SUA SENHA EXPIROU. CADASTRE UMA NOVA SENHA PARA CONTINUAR."));
        // A separate connection with the new password shows that the server itself accepts it, not
        // just that the screen went on. The query returning its one row proves that the connection
        // was made.
        Connection again;
        again.setParams(fx.db.userParams(cpf, QStringLiteral("nova senha")));
        QCOMPARE(again.query(QStringLiteral("select current_role()")).rows.size(), size_t(1));
    }
}

// Each change is a server procedure that the administrator runs with the analyst's CPF as its
// first parameter. Changing the role ends the session too, not just closing the account or
// resetting its password.
void TestAcesso::anEndedSessionGoesBackToTheLogin_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("deactivated") << "call usuario_situacao(?, false)";
    QTest::newRow("password reset") << "call usuario_redefinir_senha(?, 'SENHA REDEFINIDA')";
    QTest::newRow("made an administrator") << "call usuario_alterar(?, 'ANALISTA NOVA', "
                                              "'ADMINISTRADOR')";
}

// An administrator changes the access of a user who is working: at his next action the
// client says why, closes his screens and shows the login, connected as the public account.
void TestAcesso::anEndedSessionGoesBackToTheLogin() {
    QFETCH(QString, change);
    AccountsLogin a;
    Connection &byAdmin = a.administrator();
    TF_Acesso &login = a.show();
    ScriptedResponder &answers = a.answers;
    DataFixture &fx = a.fx;
    const QString cpf = a.cpf;
    typeLogin(login, Users::cpfDigits(cpf), QStringLiteral("senha longa"));

    bool mainShown = false, listShown = false;
    whenShown<TF_Principal>([&](TF_Principal *main) {
        mainShown = true;
        // The change is made here, with the main window already open, so the login itself succeeds
        // and the session ends at the next action.
        byAdmin.execute(change, {cpf});
        // The visit list reads its rows as it opens. (Watched only while it is asked for: a
        // watch left running would catch the next test's list.)
        listShown = showsModal<TFConsulta_Visita>([&] { main->ContratosLoteamento1->trigger(); });
        if (main->isVisible()) main->close(); // reached only when nothing ended the session
    });
    login.btnacessar->click();
    QVERIFY(mainShown);
    // The visit list must not appear: the session's end is found while the list is being opened,
    // and a single message gives the reason.
    QVERIFY(!listShown);
    QCOMPARE(answers.seen().size(), 1);
    QVERIFY2(answers.seen().constFirst().text.startsWith(
                 QStringLiteral("Sua sessão foi encerrada porque o seu acesso ao sistema foi "
                                "alterado por um administrador")),
             qPrintable(answers.seen().constFirst().text));
    QVERIFY(login.isVisible());
    // Nothing of the ended session may remain: the connection is back on the public account with
    // no role, the current user is empty and so is the password field.
    QCOMPARE(fx.dm->conexao.params().user, PublicAccount);
    QVERIFY(fx.dm->conexao.params().sessionRole.isEmpty());
    QVERIFY(currentUser().cpf.isEmpty());
    QVERIFY(login.edsenha->text().isEmpty());
    // The next action runs as usual: the version is read again as the public account.
    QCOMPARE(fx.dm->conexao.query(QStringLiteral("select count(*) from versao")).rows.size(),
             size_t(1));
}

// The session ends while the visit list is open: the search typed there, which runs in the
// background, finds it out and takes the user back to the login as any action would.
void TestAcesso::anEndedSessionFoundByABackgroundSearch() {
    AccountsLogin a;
    Connection &byAdmin = a.administrator();
    TF_Acesso &login = a.show();
    typeLogin(login, Users::cpfDigits(a.cpf), QStringLiteral("senha longa"));
    bool listShown = false;
    // The watches are nested because the windows are: the list opens from the main window, so its
    // watch is set inside the main window's function, just before the action that opens it.
    whenShown<TF_Principal>([&](TF_Principal *main) {
        whenShown<TFConsulta_Visita>([&](TFConsulta_Visita *list) {
            listShown = true;
            byAdmin.execute(QStringLiteral("call usuario_situacao(?, false)"), {a.cpf});
            QTest::keyClicks(list->edlocalizar, QStringLiteral("alfa"));
            // The search answers later, from the background, so the wait keeps processing events
            // for up to 20 seconds until the list closes. This test closes neither window itself;
            // the end of the session has to do it.
            QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), 20000);
        });
        main->ContratosLoteamento1->trigger();
    });
    login.btnacessar->click();
    QVERIFY(listShown);
    QCOMPARE(a.answers.seen().size(), 1);
    QVERIFY(
        a.answers.seen().constFirst().text.startsWith(QStringLiteral("Sua sessão foi encerrada")));
    QVERIFY(login.isVisible());
    QCOMPARE(a.fx.dm->conexao.params().user, PublicAccount);
}

// Too many wrong passwords: the server blocks the account, and the login says so and whom to
// ask, not that the password is wrong.
void TestAcesso::aBlockedAccountIsNamedAtTheLogin() {
    AccountsLogin a;
    TF_Acesso &login = a.show();
    ScriptedResponder &answers = a.answers;
    DataFixture &fx = a.fx;
    const QString cpf = a.cpf;
    const QString blocked =
        QStringLiteral("ESTA CONTA ESTÁ BLOQUEADA POR EXCESSO DE TENTATIVAS COM SENHA ERRADA. "
                       "PEÇA A UM ADMINISTRADOR DO SISTEMA QUE REDEFINA A SUA SENHA.");
    // The number of attempts the server allows is not assumed. Each try before the block must give
    // the ordinary refusal, the loop stops at the first message about the block, and 20 is just a
    // ceiling; if it is reached, the comparison after the loop fails.
    for (int i = 0; i < 20; ++i) {
        // The refusal emptied both fields, so CPF and password are typed anew each time.
        typeLogin(login, Users::cpfDigits(cpf), QStringLiteral("errada"));
        login.btnacessar->click();
        if (answers.seen().constLast().text == blocked) break;
        QCOMPARE(answers.seen().constLast().text, QStringLiteral("USUÁRIO ou SENHA INVÁLIDOS."));
    }
    QCOMPARE(answers.seen().constLast().text, blocked);
    // The failed attempts must leave the data module on the public account, so the login screen
    // can go on reading what it needs.
    QCOMPARE(fx.dm->conexao.params().user, PublicAccount);
}

// Supplies the main function, with the application object that the widgets need. The moc file is
// included below it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestAcesso)
#include "tst_acesso.moc"
