/*
 * Drives the change-password screen through the real windows: a case fills a test database, logs
 * in, opens the screen from the main window's menu and checks its texts, its messages and the
 * password left in the database. prepare() has to run before withChangePassword(), which walks
 * through the windows and hands the open screen to the case's lambda. A ScriptedResponder answers
 * the message boxes and keeps them for boxes() to compare. Whatever concerns the open screen is
 * read inside the lambda, since the helper closes it afterwards; stored data is checked once the
 * windows have returned.
 */
#include "data/settings/Passwords.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/access/UAcesso.h"
#include "screens/access/UAlterarSenha.h"
#include "screens/access/UPrincipal.h"
#include "screens/common/DataGrid.h"
#include "screens/common/Screen.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The punctuated form is the one stored in the database. The login field is typed with the eleven
// bare digits, so both have to stand for the same CPF.
const QString Cpf = QStringLiteral("222.222.222-22");

// One message box reduced to what the user reads. The defaulted comparison lets QCOMPARE match
// whole lists, so a missing, extra or reordered box fails a case.
struct Box {
    QString caption;
    QString text;
    bool operator==(const Box &) const = default;
};

QList<Box> boxes(const ScriptedResponder &answers) {
    QList<Box> list;
    for (const MessageRecord &m : answers.seen())
        list.append({m.caption, m.text});
    return list;
}

// Qt Test finds this overload through Box's namespace and prints its result when a comparison
// fails. It releases the text with delete[], which is why qstrdup() is used and not a pointer into
// a temporary QByteArray.
char *toString(const Box &box) {
    return qstrdup(qPrintable(box.caption + QStringLiteral(" / ") + box.text));
}

// Reads the column straight from the database and not from the screen's own data, so a case sees
// what was really written for the user who logs in.
QString storedPassword(TestDatabase &db) {
    return db
        .scalar(QStringLiteral("select usua_var_senha from usuario where usua_chr_cpf = ?"), {Cpf})
        .toString();
}

// Logs in and opens the change-password screen from the main window's menu; `onScreen` runs
// while it is shown. Everything still open is closed afterwards.
void withChangePassword(DataFixture &fx, TF_Acesso &login, const QString &typedPassword,
                        const std::function<void(TFAlterar_Senha *)> &onScreen) {
    // QVERIFY in this helper leaves only the helper: the failure is recorded, but the calling test
    // goes on with its next statement.
    Q_UNUSED(fx);
    F_Acesso = &login;
    login.show();
    login.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&login));
    login.edcpf->setFocus();
    // Typing starts at the cursor, so it is put at the first position; the digits then fill the
    // field from its beginning.
    login.edcpf->setCursorPosition(0);
    QTest::keyClicks(login.edcpf, QStringLiteral("22222222222"));
    login.edsenha->setFocus();
    QTest::keyClicks(login.edsenha, typedPassword);
    bool shown = false;
    // Both callbacks are registered before the action that shows their window. The login click
    // leads to the main window, whose callback triggers the menu item; that leads to the screen,
    // where onScreen runs. Control then comes back in reverse: the screen closes, the main window
    // closes and click() returns.
    whenShown<TF_Principal>([&](TF_Principal *main) {
        whenShown<TFAlterar_Senha>([&](TFAlterar_Senha *screen) {
            shown = true;
            // Typing and leaving fields need the screen to be the active window.
            if (QTest::qWaitFor([&] { return QApplication::activeWindow() == screen; }))
                onScreen(screen);
            // A successful save has already closed the screen, so the cancel button is clicked
            // only when the case left it open.
            if (screen->isVisible()) screen->BitBtn3->click();
        });
        main->AlterarSenha1->trigger();
        main->close();
    });
    login.btnacessar->click();
    // The flag is read right after click(), so the whole chain of windows must have run before
    // click() returns. A refused login leaves it false and fails here.
    QVERIFY(shown);
}

} // namespace

class TestAlterarSenha : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void screenAtShow();
    void saving_data();
    void saving();
    void leavingTheConfirmation_data();
    void leavingTheConfirmation();
    void newPasswordLogsIn();
    void wideningShowsTheGrid();
};

// Qt Test calls this before each test function and again before each data row. The globals would
// otherwise still refer to windows of the case before, such as a login window that was local to
// it.
void TestAlterarSenha::init() {
    F_Acesso = nullptr;
    F_Principal = nullptr;
    FAlterar_Senha = nullptr;
}

// The user's stored password "demo", as a hash: a login replaces a password kept in clear by
// its hash, and these cases look at what the screen alone stores.
static const QString &demoStored() {
    // Hashed once and then reused, so the value prepare() stores and the value the cases compare
    // with are the same string; no case depends on two hashings of "demo" giving equal text.
    static const QString stored = Passwords::hash(QStringLiteral("demo"));
    return stored;
}

// Stores the released version and two active users. ANA PAULA is the one who logs in; CARLOS is
// there to show that a save changes one row only.
static void prepare(DataFixture &fx, const QString &password = demoStored()) {
    fx.db.exec(QStringLiteral("insert into versao values ('2025-04-08', '6.0')"));
    fx.db.exec(QStringLiteral("insert into usuario (usua_chr_cpf, usua_var_nomeusuario, "
                              "usua_var_senha, usua_var_situacao, usua_var_tipoacesso) values "
                              "(?, 'ANA PAULA FERREIRA', ?, 'ATIVO', 'ANALISTA')"),
               {Cpf, password});
    // This password stays in clear on purpose: saving() later expects exactly "demo" here, which
    // any update reaching beyond the logged-in user would break.
    fx.db.exec(QStringLiteral("insert into usuario (usua_chr_cpf, usua_var_nomeusuario, "
                              "usua_var_senha, usua_var_situacao, usua_var_tipoacesso) values "
                              "('111.111.111-11', 'CARLOS', 'demo', 'ATIVO', 'ADMINISTRADOR')"));
}

void TestAlterarSenha::screenAtShow() {
    DataFixture fx;
    fx.useSharedAccount();
    prepare(fx);
    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    // A failing QCOMPARE inside the lambda leaves the lambda alone. The helper still closes the
    // windows, and the checks after it still run.
    withChangePassword(fx, login, QStringLiteral("demo"), [&](TFAlterar_Senha *s) {
        QCOMPARE(FAlterar_Senha.data(), s);
        QCOMPARE(s->windowTitle(), QStringLiteral(".:: SISTEMA ::. "));
        QCOMPARE(s->size(), QSize(341, 428));
        QCOMPARE(s->sLabelTitulo->text(), QStringLiteral("ALTERAR SENHA ACESSO     "));
        QCOMPARE(s->sLabelNovaSenha->text(), QStringLiteral("NOVA SENHA "));
        QCOMPARE(s->sLabelNovaSenha->buddy(), s->ednovasenha);
        QCOMPARE(s->sLabelConfirmar->text(), QStringLiteral("CONFIRMAR "));
        QCOMPARE(s->sLabelConfirmar->buddy(), s->edconfirmarsenha);
        QCOMPARE(s->btncadastrar->text(), QStringLiteral(" Cadastrar  |  *"));
        QCOMPARE(s->BitBtn3->text(), QStringLiteral(" Cancelar  |  *"));
        QCOMPARE(QApplication::focusWidget(), s->ednovasenha);
        // The table is opened with the CPF of the login as its parameter, so the record behind the
        // screen is that of the logged-in user and not the first one in the table.
        QCOMPARE(fx.dm->tbusuario.params(), QVariantList{Cpf});
        QCOMPARE(fx.dm->tbusuario.text(QStringLiteral("usua_var_nomeusuario")),
                 QStringLiteral("ANA PAULA FERREIRA"));
        // Letters turn into small letters and every character shows as "*".
        QTest::keyClicks(s->ednovasenha, QStringLiteral("AbC1"));
        // keyClicks() is meant for plain Latin characters, so the accented letter is sent as a key
        // event with its own text. It must become "é", which shows that the lowering is not
        // limited to A to Z.
        QTest::sendKeyEvent(QTest::Click, s->ednovasenha, Qt::Key_Eacute, QStringLiteral("É"),
                            Qt::ShiftModifier);
        QCOMPARE(s->ednovasenha->text(), QStringLiteral("abc1é"));
        QCOMPARE(s->ednovasenha->displayText(), QStringLiteral("*****"));
        QTest::keyClicks(s->edconfirmarsenha, QStringLiteral("XY"));
        QCOMPARE(s->edconfirmarsenha->text(), QStringLiteral("xy"));
        QCOMPARE(s->edconfirmarsenha->displayText(), QStringLiteral("**"));
    });
    // The two fields hold "abc1é" and "xy" when the screen is cancelled, yet no box may appear and
    // the stored hash must be unchanged.
    QVERIFY(answers.seen().isEmpty());
    QCOMPARE(storedPassword(fx.db), demoStored());
}

void TestAlterarSenha::saving_data() {
    QTest::addColumn<QString>("nova");
    QTest::addColumn<QString>("confirmacao");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QList<Box>>("expected");
    QTest::addColumn<QString>("saved"); // empty: nothing saved, the screen stays open
    // Object name of the widget expected to hold the focus after the click; an empty value means
    // that the row does not check it.
    QTest::addColumn<QString>("focus");
    // Text expected to remain in the new-password field. It is compared only in rows that save
    // nothing.
    QTest::addColumn<QString>("novaAfter");
    const Box question{QStringLiteral("AVISO"),
                       QStringLiteral("Cadastramento.\r\rCadastrar Nova Senha ?")};
    const Box differ{QStringLiteral("A T E N Ç Ã O"), QStringLiteral("SENHAS NÃO CONFEREM.")};
    // Typed as "NovaSenha" and confirmed as "novasenha": the fields lower both, so they agree and
    // "novasenha" is the password that gets stored.
    QTest::newRow("saved") << "NovaSenha"
                           << "novasenha" << true << QList<Box>{question} << "novasenha"
                           << ""
                           << "";
    // Answering no keeps the typed text, so the user can go on from there; contrast the differing
    // texts below, which are cleared.
    QTest::newRow("declined") << "nova"
                              << "nova" << false << QList<Box>{question} << ""
                              << ""
                              << "nova";
    // Both fields are empty here, and the only message expected is the one about the new password,
    // so that field is checked before the confirmation.
    QTest::newRow("new password empty")
        << ""
        << "" << true
        << QList<Box>{{QStringLiteral("AVISO"), QStringLiteral("Preencher Nova Senha.")}} << ""
        << "ednovasenha"
        << "";
    QTest::newRow("confirmation empty")
        << "nova"
        << "" << true
        << QList<Box>{{QStringLiteral("AVISO"), QStringLiteral("Preencher Confirmação da Senha.")}}
        << ""
        << "edconfirmarsenha"
        << "nova";
    QTest::newRow("texts differ at save") << "nova"
                                          << "outra" << true << QList<Box>{differ} << ""
                                          << "ednovasenha"
                                          << "";
}

void TestAlterarSenha::saving() {
    QFETCH(QString, nova);
    QFETCH(QString, confirmacao);
    QFETCH(bool, yes);
    QFETCH(QList<Box>, expected);
    QFETCH(QString, saved);
    QFETCH(QString, focus);
    QFETCH(QString, novaAfter);
    DataFixture fx;
    fx.useSharedAccount();
    prepare(fx);
    ScriptedResponder answers;
    // The answer has to be in place before the walk starts, because the question appears while
    // withChangePassword() is still running.
    answers.answer(yes);
    TF_Acesso login(*fdm);
    bool closed = false;
    QString focusAfter;
    QString novaLeft;
    withChangePassword(fx, login, QStringLiteral("demo"), [&](TFAlterar_Senha *s) {
        // Typed without leaving the confirmation, whose own comparison is not part of these.
        QTest::keyClicks(s->ednovasenha, nova);
        QTest::keyClicks(s->edconfirmarsenha, confirmacao);
        // keyClicks() sends keys straight to a widget without moving the focus, which began in
        // ednovasenha. Focusing the button therefore leaves that field, and the confirmation never
        // loses a focus it did not have.
        s->btncadastrar->setFocus();
        s->btncadastrar->click();
        // Has to be read here: the helper closes a screen that is still open, after which a
        // refused save would look the same as a successful one.
        closed = !s->isVisible();
        if (QApplication::focusWidget()) focusAfter = QApplication::focusWidget()->objectName();
        novaLeft = s->ednovasenha->text();
    });
    QCOMPARE(boxes(answers), expected);
    QCOMPARE(closed, !saved.isEmpty());
    const QString stored = storedPassword(fx.db);
    // With nothing saved, the stored value must be the very same hash string, not merely another
    // hash that fits "demo".
    if (saved.isEmpty()) {
        QCOMPARE(stored, demoStored());
        QCOMPARE(novaLeft, novaAfter);
        if (!focus.isEmpty()) QCOMPARE(focusAfter, focus);
    } else {
        // The stored text cannot be compared with a fixed value, so three properties are checked:
        // it has the form of a hash, it does not contain the password, and it verifies against the
        // lowered password, "novasenha" for input "NovaSenha".
        QVERIFY(Passwords::isHash(stored));
        QVERIFY(!stored.contains(saved));
        QVERIFY(Passwords::verify(stored, saved));
    }
    // The other user is never touched.
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("select usua_var_senha from usuario where "
                                        "usua_chr_cpf = '111.111.111-11'"))
                 .toString(),
             QStringLiteral("demo"));
}

void TestAlterarSenha::leavingTheConfirmation_data() {
    QTest::addColumn<QString>("nova");
    QTest::addColumn<QString>("confirmacao");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<QString>("focus");
    QTest::newRow("different") << "nova"
                               << "outra" << true << "ednovasenha";
    // "NOVA" turns into "nova" while it is typed, so the comparison on leaving sees equal texts
    // and gives no warning.
    QTest::newRow("different in letter case only") << "nova"
                                                   << "NOVA" << false << "btncadastrar";
    QTest::newRow("equal") << "nova"
                           << "nova" << false << "btncadastrar";
    // Two empty fields count as equal on leaving. The missing password is reported only when
    // saving is tried, which the test does for this row alone.
    QTest::newRow("both empty") << ""
                                << "" << false << "btncadastrar";
}

void TestAlterarSenha::leavingTheConfirmation() {
    QFETCH(QString, nova);
    QFETCH(QString, confirmacao);
    QFETCH(bool, warned);
    QFETCH(QString, focus);
    DataFixture fx;
    fx.useSharedAccount();
    prepare(fx);
    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    QString focusAfter;
    QStringList textsAfter;
    QList<Box> afterSave;
    withChangePassword(fx, login, QStringLiteral("demo"), [&](TFAlterar_Senha *s) {
        QTest::keyClicks(s->ednovasenha, nova);
        // Tab gives the confirmation the real focus, so the Return below makes it lose that focus
        // and run its comparison.
        QTest::keyClick(s->ednovasenha, Qt::Key_Tab);
        QTest::keyClicks(s->edconfirmarsenha, confirmacao);
        QTest::keyClick(s->edconfirmarsenha, Qt::Key_Return); // Enter moves on like Tab
        if (QApplication::focusWidget()) focusAfter = QApplication::focusWidget()->objectName();
        // Focus and texts are taken before the extra save click further down, which could change
        // both.
        textsAfter = {s->ednovasenha->text(), s->edconfirmarsenha->text()};
        if (nova.isEmpty()) {
            // With both empty the save then asks for the new password.
            s->btncadastrar->click();
            afterSave = boxes(answers);
        }
    });
    if (warned) {
        QCOMPARE(boxes(answers), (QList<Box>{{QStringLiteral("A T E N Ç Ã O"),
                                              QStringLiteral("SENHAS NÃO CONFEREM.")}}));
        // A warning empties both fields and, by the "focus" column, puts the user back in the
        // new-password field to type the pair again.
        QCOMPARE(textsAfter, (QStringList{QString(), QString()}));
    } else if (nova.isEmpty()) {
        // Exactly one box is expected, so this also proves that leaving the empty confirmation had
        // shown none.
        QCOMPARE(afterSave,
                 (QList<Box>{{QStringLiteral("AVISO"), QStringLiteral("Preencher Nova Senha.")}}));
    } else {
        QVERIFY(answers.seen().isEmpty());
        QCOMPARE(textsAfter, (QStringList{nova.toLower(), confirmacao.toLower()}));
    }
    QCOMPARE(focusAfter, focus);
    QCOMPARE(storedPassword(fx.db), demoStored());
}

// Covers the full round in three logins: change the password, be refused with the old one, get in
// with the new one. Each login window lives in its own block, so it is gone before the next is
// made.
void TestAlterarSenha::newPasswordLogsIn() {
    DataFixture fx;
    fx.useSharedAccount();
    prepare(fx);
    ScriptedResponder answers;
    answers.setDefaultAnswer(true);
    {
        TF_Acesso login(*fdm);
        withChangePassword(fx, login, QStringLiteral("demo"), [&](TFAlterar_Senha *s) {
            QTest::keyClicks(s->ednovasenha, QStringLiteral("Troca123"));
            // The two spellings differ in case only; both become "troca123", the text that the
            // third login types.
            QTest::keyClicks(s->edconfirmarsenha, QStringLiteral("TROCA123"));
            s->btncadastrar->click();
        });
    }
    QVERIFY(Passwords::isHash(storedPassword(fx.db)));
    // Drops the save question from the record, so the next comparison sees only what the refused
    // login shows.
    answers.clear();
    // The old password no longer logs in; the new one does, in any letter case.
    {
        // The steps are written out because withChangePassword() demands that the screen opens,
        // and here the main window must not come up at all.
        TF_Acesso login(*fdm);
        F_Acesso = &login;
        login.show();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        login.edcpf->setFocus();
        login.edcpf->setCursorPosition(0);
        QTest::keyClicks(login.edcpf, QStringLiteral("22222222222"));
        login.edsenha->setFocus();
        QTest::keyClicks(login.edsenha, QStringLiteral("demo"));
        login.btnacessar->click();
        QCOMPARE(boxes(answers), (QList<Box>{{QStringLiteral("A T E N Ç Ã O"),
                                              QStringLiteral("USUÁRIO ou SENHA INVÁLIDOS.")}}));
    }
    answers.clear();
    {
        TF_Acesso login(*fdm);
        bool opened = false;
        withChangePassword(fx, login, QStringLiteral("troca123"),
                           [&](TFAlterar_Senha *) { opened = true; });
        QVERIFY(opened);
    }
    QVERIFY(answers.seen().isEmpty());
}

void TestAlterarSenha::wideningShowsTheGrid() {
    DataFixture fx;
    fx.useSharedAccount();
    prepare(fx);
    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    withChangePassword(fx, login, QStringLiteral("demo"), [&](TFAlterar_Senha *s) {
        DataGrid *grid = s->gridvisita;
        QVERIFY(grid->mapTo(s, QPoint(0, 0)).x() >= s->width()); // beyond the right edge
        // A child lying outside its parent's rectangle has an empty visible region even though it
        // is not hidden, so the grid is present but cut off by the window's width of 341.
        QVERIFY(grid->visibleRegion().isEmpty());
        // Widened, the window shows the whole grid.
        s->resize(960, 428);
        QVERIFY(!grid->visibleRegion().isEmpty());
        // Maps the grid into the screen's coordinates and requires all of it to fit; a visible
        // region that is merely not empty would also accept a grid cut in half.
        QVERIFY(s->rect().contains(QRect(grid->mapTo(s, QPoint(0, 0)), grid->size())));
        QAbstractItemModel *model = grid->model();
        // The user table holds two rows, but the grid lists only the logged-in user's.
        QCOMPARE(model->rowCount(), 1);
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->data(model->index(0, c)).toString();
        QCOMPARE(cells, (QStringList{"ANA PAULA FERREIRA", Cpf}));
        QCOMPARE(grid->columnWidth(0), 200);
    });
    QVERIFY(answers.seen().isEmpty());
}

// Qt Test runs this once, before the first init(), so the settings hold for every window the cases
// create.
void TestAlterarSenha::initTestCase() {
    // The look of the running program: its theme and its translations.
    applyTheme(*qApp);
    loadTranslations(*qApp);
}

// Supplies main() with a QApplication. The .moc include after it is needed because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestAlterarSenha)
#include "tst_alterarsenha.moc"
