/*
 * Checks the main window in two ways. The menu cases build it directly and read its entries
 * without showing it; the others log in through the login window with loginAndRun(), which runs
 * the case's lambda while the main window is shown and closes it afterwards. For those, the users
 * are inserted first, then useAccounts() is called, then the login window is made. Values are
 * copied out of the window inside the lambda and compared after it has closed, along with the
 * messages the ScriptedResponder saw and the rows left in the database.
 */
#include "data/settings/Passwords.h"
#include "data/tables/Visits.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/access/UAcesso.h"
#include "screens/access/UPrincipal.h"
#include "screens/entities/UConsultaEntidade.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace {

// Each user starts with a last access of 2024-01-02 03:04:05 and version 5.9. Neither can come
// from a login during the test, so a changed value proves that the row was written and an equal
// one that it was left alone.
void addUser(TestDatabase &db, const QString &cpf, const QString &name, const QString &tipo,
             const QString &atualiza) {
    db.exec(QStringLiteral("insert into usuario (usua_chr_cpf, usua_var_nomeusuario, "
                           "usua_var_senha, usua_var_situacao, usua_var_tipoacesso, "
                           "usua_dte_ultimoacesso, usua_var_atualizasistema, "
                           "usua_var_usandoversao) values (?, ?, 'demo', 'ATIVO', ?, "
                           "'2024-01-02 03:04:05', ?, '5.9')"),
            {cpf, name, tipo, atualiza});
}

// The released version and one administrator, CARLOS, CPF 111.111.111-11.
void addOffice(TestDatabase &db) {
    db.exec(QStringLiteral("insert into versao values ('2025-04-08', '6.0')"));
    addUser(db, QStringLiteral("111.111.111-11"), QStringLiteral("CARLOS"),
            QStringLiteral("ADMINISTRADOR"), QStringLiteral("SIM"));
}

// Leaving out the weekday binds an invalid QVariant, which is stored as null: the state of a visit
// whose weekday has yet to be filled in. A null date is passed in the same way.
void addVisit(TestDatabase &db, int id, const QVariant &date, const QVariant &weekday = {}) {
    db.exec(QStringLiteral("insert into visita (visi_int_id, enti_int_id, visi_dte_datavisita, "
                           "visi_var_status, visi_var_diasemana) values (?, 1, ?, 'ATIVA', ?)"),
            {id, date, weekday});
}

// Shows the login screen, logs in with the CPF's digits and the password of the fixture's
// accounts, and runs `inMain` on the
// main window while it is shown; the main window is closed afterwards if still open.
void loginAndRun(TF_Acesso &login, const QString &cpfDigits,
                 const std::function<void(TF_Principal *)> &inMain) {
    // A failing QVERIFY here ends only this helper, so the calling test carries on and its own
    // checks may fail as well.
    F_Acesso = &login;
    login.show();
    login.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&login));
    login.edcpf->setFocus();
    login.edcpf->setCursorPosition(0);
    QTest::keyClicks(login.edcpf, cpfDigits);
    login.edsenha->setFocus();
    QTest::keyClicks(login.edsenha, FixturePassword);
    bool shown = false;
    // Registered before the login click, since that click is what brings the main window up. By
    // the time click() returns, the lambda must have run and set the flag.
    whenShown<TF_Principal>([&](TF_Principal *main) {
        shown = true;
        inMain(main);
        // A case may have closed the window itself, as
        // closingReturnsToTheLoginAndClosesTheLookups() does, so it is closed only if still
        // visible.
        if (main->isVisible()) main->close();
    });
    login.btnacessar->click();
    QVERIFY(shown);
}

} // namespace

class TestPrincipal : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so that no case starts with a global left
    // over from the one before.
    void init();
    void menuNamesAndCaptions_data();
    void menuNamesAndCaptions();
    void menuBarOrder();
    void showTimeFillsTheBarsAndRecordsTheAccess();
    void weekdayBackfill();
    void closingReturnsToTheLoginAndClosesTheLookups();
    void entriesWithoutItemsDoNothing();
    void minimiseKeepsTheLabels();
    void theLowerBarShowsTheServerInUse();
    void entityItemOpensAFreshListEachTime();
};

void TestPrincipal::init() {
    F_Acesso = nullptr;
    F_Principal = nullptr;
}

// One row per entry, with its object name, exact caption and place. The trailing spaces belong to
// the captions and are compared too, so trimming one in the window breaks its row.
void TestPrincipal::menuNamesAndCaptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("menu"); // the entry holding it; empty on the bar itself
    QTest::newRow("N1") << "N1"
                        << "::"
                        << "";
    QTest::newRow("N5") << "N5"
                        << "  |  "
                        << "";
    QTest::newRow("Entidade1") << "Entidade1"
                               << "Entidade "
                               << "";
    // The third value is the object name of the menu that holds the entry. "Entidade1" is thus
    // used twice: as an entry on the bar in the row above, and as the menu searched here.
    QTest::newRow("ConsultaEntidade1") << "ConsultaEntidade1"
                                       << "Entidade(s) "
                                       << "Entidade1";
    QTest::newRow("N10") << "N10"
                         << "  |  "
                         << "";
    QTest::newRow("Associado1") << "Associado1"
                                << "Consulta"
                                << "";
    QTest::newRow("SolicitanteEntidade1") << "SolicitanteEntidade1"
                                          << "Solicitante "
                                          << "Associado1";
    QTest::newRow("ContratosLoteamento1") << "ContratosLoteamento1"
                                          << "Visitas  |  Técnicas  "
                                          << "Associado1";
    QTest::newRow("PainelVisitas1") << "PainelVisitas1"
                                    << "Painel  |  Visitas  "
                                    << "Associado1";
    QTest::newRow("N6") << "N6"
                        << "  |  "
                        << "";
    QTest::newRow("Usurio1") << "Usurio1"
                             << "Configurações "
                             << "";
    QTest::newRow("AlterarSenha1") << "AlterarSenha1"
                                   << "Alterar Senha  "
                                   << "Usurio1";
    QTest::newRow("N3") << "N3"
                        << "  |  "
                        << "";
    QTest::newRow("Sair1") << "Sair1"
                           << "Sair"
                           << "";
    QTest::newRow("FecharSistema1") << "FecharSistema1"
                                    << "Fechar Sistema "
                                    << "Sair1";
    QTest::newRow("N9") << "N9"
                        << "  |  "
                        << "";
    QTest::newRow("N2") << "N2"
                        << " - "
                        << "";
}

void TestPrincipal::menuNamesAndCaptions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, menu);
    DataFixture fx;
    TF_Principal main(*fdm);
    // The search starts with the entries on the bar itself and is replaced by a menu's own entries
    // when the row names one. An entry in the wrong menu is therefore not found, even if it exists
    // elsewhere.
    QList<QAction *> holder = main.MainMenu1->actions();
    if (!menu.isEmpty()) {
        // For "AlterarSenha1" this finds the QMenu named "Usurio1". The check stops the row before
        // a null menu would be used.
        auto *m = main.findChild<QMenu *>(menu);
        QVERIFY(m);
        holder = m->actions();
    }
    QAction *found = nullptr;
    for (QAction *a : holder)
        if (a->objectName() == name) found = a;
    // Prints the name that was looked for, and keeps the null pointer from reaching the caption
    // check.
    QVERIFY2(found, qPrintable(name));
    QCOMPARE(found->text(), caption);
}

// Complements the caption rows, which find entries by name and would not notice two of them
// changing places.
void TestPrincipal::menuBarOrder() {
    DataFixture fx;
    TF_Principal main(*fdm);
    QStringList bar;
    for (QAction *a : main.MainMenu1->actions())
        bar << a->text();
    QCOMPARE(bar, (QStringList{"::", "  |  ", "Entidade ", "  |  ", "Consulta", "  |  ",
                               "Configurações ", "  |  ", "Sair", "  |  ", " - "}));
    const QList<QAction *> consulta = main.Associado1->actions();
    // The separator counts as an action, so three items and one separator make four. Checking the
    // size first also keeps the indexes 1 and 3 below in range.
    QCOMPARE(consulta.size(), 4);
    QVERIFY(consulta[1]->isSeparator());
    QCOMPARE(consulta[3], main.PainelVisitas1);
    QCOMPARE(consulta[1], main.N4);
    QCOMPARE(main.N4->objectName(), QStringLiteral("N4"));
    QCOMPARE(main.windowTitle(), QStringLiteral(".:: SISTEMA ::. "));
}

// Logs in as the ANALISTA while a second user exists, then checks the labels, the opened tables
// and the access written to the database.
void TestPrincipal::showTimeFillsTheBarsAndRecordsTheAccess() {
    DataFixture fx;
    fx.db.exec(QStringLiteral("insert into versao values ('2025-04-08', '6.0')"));
    addUser(fx.db, QStringLiteral("222.222.222-22"), QStringLiteral("ANA PAULA FERREIRA"),
            QStringLiteral("ANALISTA"), QStringLiteral("NAO"));
    addUser(fx.db, QStringLiteral("111.111.111-11"), QStringLiteral("CARLOS"),
            QStringLiteral("ADMINISTRADOR"), QStringLiteral("SIM"));
    ScriptedResponder answers;
    fx.useAccounts();
    TF_Acesso login(*fdm);
    // A second of slack on either side allows for a stored time without fractions: a login at
    // 10:00:05.7 kept as 10:00:05 is still later than a start taken at 10:00:04.7.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QStringList labels;
    bool lookupsOpen = false;
    QString userInTbuser;
    loginAndRun(login, QStringLiteral("22222222222"), [&](TF_Principal *main) {
        // The texts are copied because the window is closed before they are compared. Their order
        // has to match the expected list below.
        labels = {main->lbdata->text(),       main->lbcpf->text(),
                  main->lbtipoacesso->text(), main->lbnomeusuario->text(),
                  main->lbatualiza->text(),   main->lbversaosistema->text()};
        // isHidden() tells that the label itself was hidden, whatever the state of its parents.
        // Its text is still filled in, as the "NAO" in the expected labels shows.
        QVERIFY(main->lbatualiza->isHidden());
        lookupsOpen =
            fx.dm->tbvisita.isOpen() && fx.dm->tbentidade.isOpen() && fx.dm->tbresponsavel.isOpen();
        userInTbuser = fx.dm->tbuser.text(QStringLiteral("usua_var_nomeusuario"));
    });
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QVERIFY(answers.seen().isEmpty());
    // The version shown is 6.0, from the table of released versions, and not the 5.9 that the
    // user's own row held before the login.
    QCOMPARE(labels,
             (QStringList{QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")),
                          "222.222.222-22", "ANALISTA", "ANA PAULA FERREIRA", "NAO", "6.0"}));
    QVERIFY(lookupsOpen);
    QCOMPARE(userInTbuser, QStringLiteral("ANA PAULA FERREIRA"));

    const ResultSet rows = fx.db.query(
        QStringLiteral("select usua_chr_cpf, usua_dte_ultimoacesso, usua_var_usandoversao "
                       "from usuario order by usua_chr_cpf"));
    // Ordered by CPF, the first row is CARLOS (111) and the second is ANA PAULA (222), the
    // opposite of the order in which they were inserted.
    QCOMPARE(rows.rows.size(), size_t(2));
    // The other user is untouched.
    QCOMPARE(rows.rows[0][1].toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(rows.rows[0][2].toString(), QStringLiteral("5.9"));
    const QDateTime access = rows.rows[1][1].toDateTime();
    QVERIFY2(access >= before && access <= after, qPrintable(access.toString()));
    // The login replaced the user's 5.9 with the released version, in the same row that received
    // the access time.
    QCOMPARE(rows.rows[1][2].toString(), QStringLiteral("6.0"));
}

// Showing the main window fills in the weekday of visits that have a date but no weekday. The five
// visits cover a weekday, both weekend days, a missing date and a weekday already present.
void TestPrincipal::weekdayBackfill() {
    DataFixture fx;
    addOffice(fx.db);
    addVisit(fx.db, 1, QDate(2025, 4, 7));                            // a Monday
    addVisit(fx.db, 2, QVariant());                                   // no date
    addVisit(fx.db, 3, QDate(2025, 4, 12));                           // a Saturday
    // 8 April 2025 is a Tuesday, so "DOMINGO" is deliberately wrong: if it survives, filled
    // weekdays are not worked out again.
    addVisit(fx.db, 4, QDate(2025, 4, 8), QStringLiteral("DOMINGO")); // already filled
    addVisit(fx.db, 5, QDate(2025, 4, 13));                           // a Sunday
    ScriptedResponder answers;
    fx.useAccounts();
    TF_Acesso login(*fdm);
    bool lookupsOpen = false;
    loginAndRun(login, QStringLiteral("11111111111"), [&](TF_Principal *) {
        lookupsOpen =
            fx.dm->tbvisita.isOpen() && fx.dm->tbentidade.isOpen() && fx.dm->tbresponsavel.isOpen();
    });
    QVERIFY(answers.seen().isEmpty());
    QVERIFY(lookupsOpen);
    // No dated visit is left without its weekday.
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("select count(*) from visita where visi_var_diasemana is "
                                        "null and visi_dte_datavisita is not null"))
                 .toInt(),
             0);

    const ResultSet rows = fx.db.query(
        QStringLiteral("select visi_int_id, visi_var_diasemana from visita order by 1"));
    QStringList weekdays;
    for (const auto &row : rows.rows)
        weekdays << (row[1].isNull() ? QStringLiteral("<null>") : row[1].toString());
    // Visit 2 stays null for want of a date and visit 4 keeps its own text; the other three follow
    // the function that names weekdays.
    QCOMPARE(weekdays, (QStringList{Nome_DiaSemana(QDate(2025, 4, 7)), "<null>",
                                    Nome_DiaSemana(QDate(2025, 4, 12)), "DOMINGO",
                                    Nome_DiaSemana(QDate(2025, 4, 13))}));
    // The comparison above takes its expected names from Nome_DiaSemana() itself, so one of them
    // is also held against a literal.
    QCOMPARE(weekdays[0], QStringLiteral("SEGUNDA-FEIRA"));
}

void TestPrincipal::closingReturnsToTheLoginAndClosesTheLookups() {
    DataFixture fx;
    addOffice(fx.db);
    ScriptedResponder answers;
    fx.useAccounts();
    TF_Acesso login(*fdm);
    // A QPointer turns null when its window is destroyed. With a plain pointer, a second window
    // created at the same address could be taken for the first.
    QPointer<TF_Principal> first;
    loginAndRun(login, QStringLiteral("11111111111"), [&](TF_Principal *main) {
        first = main;
        QCOMPARE(F_Principal.data(), main);
        main->close(); // the system's close command
    });
    QVERIFY(!fx.dm->tbvisita.isOpen());
    QVERIFY(!fx.dm->tbentidade.isOpen());
    QVERIFY(!fx.dm->tbresponsavel.isOpen());
    // Only the three lookup tables close with the main window; the user table stays open.
    QVERIFY(fx.dm->tbuser.isOpen());
    QVERIFY(login.isVisible());
    // The login window keeps what was typed, with the CPF in its punctuated form and the password
    // in capitals. That is why the second login below needs a click and no typing.
    QCOMPARE(login.edcpf->text(), QStringLiteral("111.111.111-11"));
    QCOMPARE(login.edsenha->text(), FixturePassword.toUpper());

    // A further login opens a new main window whose show-time steps run again.
    bool reopened = false;
    // loginAndRun() is not used again, as it would type the credentials once more. The CPF label
    // and the open table show that the second window went through its show-time steps too.
    whenShown<TF_Principal>([&](TF_Principal *main) {
        reopened = main != first.data() && main->lbcpf->text() == "111.111.111-11" &&
                   fx.dm->tbvisita.isOpen();
        main->close();
    });
    login.btnacessar->click();
    QVERIFY(reopened);
    QVERIFY(answers.seen().isEmpty());
}

// Triggers the bar entries that should have no effect. main->N2 is left out because triggering it
// minimises the windows, as the next test checks.
void TestPrincipal::entriesWithoutItemsDoNothing() {
    DataFixture fx;
    addOffice(fx.db);
    ScriptedResponder answers;
    fx.useAccounts();
    TF_Acesso login(*fdm);
    bool stillOpen = false;
    loginAndRun(login, QStringLiteral("11111111111"), [&](TF_Principal *main) {
        for (QAction *a : {main->N1, main->N5, main->N10, main->N6, main->N3, main->N9})
            a->trigger();
        // One flag gathers what such an entry could have disturbed: the window closed, minimised,
        // or its lookup tables shut.
        stillOpen = main->isVisible() && !main->isMinimized() && fx.dm->tbvisita.isOpen();
    });
    QVERIFY(stillOpen);
    QVERIFY(answers.seen().isEmpty());
}

void TestPrincipal::minimiseKeepsTheLabels() {
    DataFixture fx;
    addOffice(fx.db);
    ScriptedResponder answers;
    fx.useAccounts();
    TF_Acesso login(*fdm);
    bool minimised = false;
    QString afterRestore;
    loginAndRun(login, QStringLiteral("11111111111"), [&](TF_Principal *main) {
        main->N2->trigger();
        // Both windows have to go down together, otherwise the login window would be left on the
        // desktop behind the main one.
        minimised = main->isMinimized() && login.isMinimized();
        // Restored before the label is read, so the check covers the name after a full round of
        // minimising and showing again.
        main->showNormal();
        afterRestore = main->lbnomeusuario->text();
    });
    QVERIFY(minimised);
    QCOMPARE(afterRestore, QStringLiteral("CARLOS"));
    QVERIFY(answers.seen().isEmpty());
}

void TestPrincipal::theLowerBarShowsTheServerInUse() {
    DataFixture fx;
    addOffice(fx.db);
    ScriptedResponder answers;
    fx.useAccounts();
    TF_Acesso login(*fdm);
    // Taken from the fixture's own connection, so the expected text follows whatever server the
    // tests run against.
    const ConnectionParams server = fx.db.params();
    QStringList shown;
    loginAndRun(login, QStringLiteral("11111111111"), [&](TF_Principal *main) {
        // The label is read three times, each directly after a change of the connection, so it has
        // to follow that change without the window being shown again.
        shown << main->lbservidor->text();
        // Lost, then made again by the next action.
        fx.dm->conexao.disconnect();
        shown << main->lbservidor->text();
        fx.dm->conexao.query(QStringLiteral("select 1"));
        shown << main->lbservidor->text();
    });
    // Host and port joined by a colon. The same text is expected before the loss and after the
    // query has brought the connection back.
    const QString inUse = QStringLiteral("%1:%2").arg(server.host).arg(server.port);
    QCOMPARE(shown, (QStringList{inUse, QStringLiteral("SEM CONEXÃO"), inUse}));
    QVERIFY(answers.seen().isEmpty());
}

// Opens the list twice from the menu and records how it looks on each opening, before changing it.
void TestPrincipal::entityItemOpensAFreshListEachTime() {
    DataFixture fx;
    addOffice(fx.db);
    fx.db.exec(QStringLiteral("insert into entidade (enti_int_id, enti_var_nomeentidade, "
                              "enti_var_status) values (1, '00001 CAMARA', 'INATIVA')"));
    ScriptedResponder answers;
    fx.useAccounts();
    TF_Acesso login(*fdm);
    QStringList seen;
    loginAndRun(login, QStringLiteral("11111111111"), [&](TF_Principal *main) {
        for (int pass = 0; pass < 2; ++pass) {
            // Registered in each pass ahead of the trigger, since the list appears while trigger()
            // is running.
            whenShown<TFConsulta_Entidade>([&](TFConsulta_Entidade *list) {
                // Packs four facts into one string: the global refers to this list, the search
                // text, and the two check boxes. "1||1|0" reads as yes, empty, checked, unchecked.
                seen << QStringLiteral("%1|%2|%3|%4")
                            .arg(list == FConsulta_Entidade.data())
                            .arg(list->edlocalizar->text())
                            .arg(list->cheqativa->isChecked())
                            .arg(list->cheqinativa->isChecked());
                // Leave something behind that a fresh screen must not show.
                list->cheqinativa->click();
                list->edlocalizar->setText(QStringLiteral("CAM"));
                list->BitBtn3->click();
            });
            main->ConsultaEntidade1->trigger();
        }
    });
    // Equal strings show that the second list took over neither the text "CAM" nor the clicked
    // box. Two entries also prove that the list was shown in both passes.
    QCOMPARE(seen, QStringList({"1||1|0", "1||1|0"}));
    QVERIFY(answers.seen().isEmpty());
}

QTEST_MAIN(TestPrincipal)
#include "tst_principal.moc"
