// The history of the records: the server records a change made through the visit form and
// one made by a bare statement, each with its author (the user named by the shared account's
// session, or the user's own account); nobody can change or delete a history row; the forms'
// "HISTÓRICO" page shows the changes by the fields' captions.
#include "data/sql/Errors.h"
#include "data/tables/History.h"
#include "data/tables/Users.h"
#include "screens/common/HistoryTab.h"
#include "screens/entities/UCadastroEntidade.h"
#include "screens/requesters/UCadastroSolicitante.h"
#include "screens/visits/UCadastroVisita.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/Gui.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/visits/VisitFixture.h"

#include <QDateTime>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTest>

using namespace visits;

namespace {

// One history row, as text. A value with four empty strings stands for "no row found".
struct Recorded {
    QString user, mode, before, after;
};

// The newest history row of a column of a record.
Recorded newest(TestDatabase &db, const QString &table, int key, const QString &column) {
    // The highest hist_int_id counts as the newest change, so the order holds even for changes
    // made within the same second. The table, key and column together pick one field of one
    // record.
    const ResultSet r = db.query(
        QStringLiteral("select hist_var_usuario, hist_var_modo, hist_txt_anterior, hist_txt_novo "
                       "from historico where hist_var_tabela = ? and hist_int_registro = ? and "
                       "hist_var_coluna = ? order by hist_int_id desc limit 1"),
        {table, key, column});
    // Without this, front() on an empty result would be undefined. The empty strings returned
    // instead make the caller's comparison fail with a readable message.
    if (r.rows.empty()) return {};
    const auto &row = r.rows.front();
    return {row[0].toString(), row[1].toString(), row[2].toString(), row[3].toString()};
}

// The test account's user name, as the server's USER() gives it.
QString testAccount(TestDatabase &db) {
    // The part before the first '@' is kept: root@localhost gives root.
    return db.scalar(QStringLiteral("select substring_index(user(), '@', 1)")).toString();
}

// The cells of a grid row from left to right. A cell without an item gives an empty string, so the
// list has one entry per column and an index into it is the column's number.
QStringList gridRow(const QTableWidget *grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c)
        cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return cells;
}

} // namespace

// Checks the history at three levels: the rows the server writes, the functions of History that
// turn a row into words, and the history page of the forms. Tests that touch the database build
// their own DataFixture and make their changes through it or through fdm's connection; the tests
// of author and changedLines need no server. A function ending in _data fills the table from which
// Qt runs its namesake once per row.
class TestHistorico : public QObject {
    Q_OBJECT
private slots:
    // Qt calls this before each test function and each data row. The logged-in user is shared by
    // the whole program and would otherwise carry over from one test to the next.
    void init() { currentUser().clear(); }
    void formChangeAndBareStatementAreBothRecorded();
    void ownAccountIsTheAuthorAndHistoryCannotBeChanged();
    void everyFormShowsItsRecordsHistory_data();
    void everyFormShowsItsRecordsHistory();
    void theAuthorIsNamedForWhatItIs_data();
    void theAuthorIsNamedForWhatItIs();
    void aLongTextShowsTheLinesThatChanged_data();
    void aLongTextShowsTheLinesThatChanged();
    void theTabListsWhatTheScreensShowAndWhoChangedIt();
};

// Follows one visit through two authors: first a change typed into the form by a logged-in user,
// then an update sent by the fixture's own session. The history must tell them apart although both
// rows carry the mode COMPARTILHADA.
void TestHistorico::formChangeAndBareStatementAreBothRecorded() {
    DataFixture fx;
    addOffice(fx.db);
    // The insert is recorded column by column.
    QCOMPARE(newest(fx.db, QStringLiteral("visita"), 1, QStringLiteral("visi_var_local")).after,
             QStringLiteral("PREFEITURA ALFA"));
    // The legacy shared account: its session names the user who logged in.
    fx.logInShared(Admin);
    fdm->tbentidade.open();
    fdm->tbresponsavel.open();
    ScriptedResponder answers;
    TFConsulta_Visita list(*fdm);
    list.show();
    // The form opened below works on the list's current record, so the cursor must stand on visit
    // 1, the one whose history is read afterwards.
    QVERIFY(fdm->tbvisita.locate(QStringLiteral("visi_int_id"), 1));
    // The handler is set before the click that opens the form, since the form is filled in and
    // saved while that click is still running.
    whenShown<TFCad_Visita>([&](TFCad_Visita *f) {
        // The old text is selected so that typing replaces it; otherwise the recorded new value
        // would mix both texts.
        f->memotarefas->selectAll();
        typeText(f->memotarefas, QStringLiteral("Troca de servidor"));
        // The answer must be ready before the click, because the question comes up while the click
        // is being handled.
        answers.answer(true);
        f->btncadastrar->click();
    });
    list.BitBtn2->click();
    const Recorded byForm =
        newest(fx.db, QStringLiteral("visita"), 1, QStringLiteral("visi_txt_tarefasrealizadas"));
    // The author is the user named by the session, not the shared account that carried the
    // statement; the mode keeps that difference visible.
    QCOMPARE(byForm.user, Admin);
    QCOMPARE(byForm.mode, QStringLiteral("COMPARTILHADA"));
    QCOMPARE(byForm.before, QStringLiteral("Instalacao do sistema de folha de pagamento."));
    QCOMPARE(byForm.after, QStringLiteral("Troca de servidor"));

    // A bare statement from another session, which names no user: the account is the author.
    fx.db.exec(QStringLiteral("update visita set visi_var_local = 'PREFEITURA NOVA' where "
                              "visi_int_id = 1"));
    const Recorded bare =
        newest(fx.db, QStringLiteral("visita"), 1, QStringLiteral("visi_var_local"));
    // This session has set no @visitas_usuario, so the account's name takes the user's place. The
    // mode is still COMPARTILHADA: it tells what kind of account was used, not whether a user was
    // named.
    QCOMPARE(bare.user, testAccount(fx.db));
    QCOMPARE(bare.mode, QStringLiteral("COMPARTILHADA"));
    QCOMPARE(bare.before, QStringLiteral("PREFEITURA ALFA"));
    QCOMPARE(bare.after, QStringLiteral("PREFEITURA NOVA"));
    // An update that changes nothing records nothing.
    const QVariant rows = fx.db.scalar(QStringLiteral("select count(*) from historico"));
    // There is no where clause, so visit 1 is updated too, but it already holds this value from
    // the statement above.
    fx.db.exec(QStringLiteral("update visita set visi_var_local = 'PREFEITURA NOVA'"));
    // Six visits less the unchanged one gives 5, which also shows that each changed visit adds a
    // single row, for the one column that changed.
    QCOMPARE(fx.db.scalar(QStringLiteral("select count(*) from historico")).toInt() - rows.toInt(),
             5); // the five other visits
}

// Uses two connections: the user's own account, which makes the change and then tries to tamper
// with the history, and the fixture's account, which reads the rows and tries the same tampering.
void TestHistorico::ownAccountIsTheAuthorAndHistoryCannotBeChanged() {
    DataFixture fx;
    addOffice(fx.db);
    // A user's own account, named by the database and his CPF's digits.
    fx.logIn(Admin);
    Connection &own = fdm->conexao;
    // Whatever the session says, the own account is the author.
    own.execute(QStringLiteral("set @visitas_usuario = '999.999.999-99'"));
    own.execute(QStringLiteral("update entidade set enti_txt_objetocontrato = 'CONTRATO 9/2025' "
                               "where enti_int_id = 2"));
    const Recorded r =
        newest(fx.db, QStringLiteral("entidade"), 2, QStringLiteral("enti_txt_objetocontrato"));
    // Were the session variable believed here, this would be 999.999.999-99. It counts only for
    // the shared account.
    QCOMPARE(r.user, Admin);
    QCOMPARE(r.mode, QStringLiteral("PROPRIA"));
    QCOMPARE(r.before, QStringLiteral("CONTRATO 2/2025"));

    // Taken after the recorded update and before the attempts, so that the last comparison shows a
    // deleted row. An update would leave the count as it is; for that one the refusals are the
    // proof.
    const QVariant count = fx.db.scalar(QStringLiteral("select count(*) from historico"));
    for (const QString &sql : {QStringLiteral("delete from historico"),
                               QStringLiteral("update historico set hist_txt_novo = 'ATIVA'")}) {
        // Stays false both when the statement succeeds and when it fails for a reason that does
        // not name the table, so that an unrelated error, such as a lost connection, does not pass
        // for a refusal.
        bool refused = false;
        try {
            own.execute(sql);
        } catch (const DbError &e) {
            // Refused by the role's rights, which name the table.
            refused = e.message().contains(QStringLiteral("historico"));
        }
        QVERIFY2(refused, qPrintable(sql));
        // Not even the administrator's account.
        QVERIFY_THROWS_EXCEPTION(DbError, fx.db.exec(sql));
    }
    QCOMPARE(fx.db.scalar(QStringLiteral("select count(*) from historico")), count);
}

void TestHistorico::everyFormShowsItsRecordsHistory_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("shown"); // field, before, after
    // The change is written as 2025-03-14 and expected as 14/03/2025, so this row also covers the
    // way the grid shows dates.
    QTest::newRow("visit") << "visita"
                           << "update visita set visi_dte_datavisita = '2025-03-14' where "
                              "visi_int_id = 1"
                           << QStringList{"DATA", "10/03/2025", "14/03/2025"};
    QTest::newRow("requester") << "responsavel"
                               << "update responsavel set resp_var_vinculo = 'EFETIVO' where "
                                  "resp_int_id = 1"
                               << QStringList{"VÍNCULO", "PREFEITO", "EFETIVO"};
    QTest::newRow("entity") << "entidade"
                            << "update entidade set enti_var_local = 'PREFEITURA CENTRAL' where "
                               "enti_int_id = 1"
                            << QStringList{"LOCAL", "PREFEITURA ALFA", "PREFEITURA CENTRAL"};
}

// Makes the change directly in the database, opens the form of the changed record and compares the
// top row of its history grid with the expected author, caption and values.
void TestHistorico::everyFormShowsItsRecordsHistory() {
    QFETCH(QString, table);
    QFETCH(QString, change);
    QFETCH(QStringList, shown);
    DataFixture fx;
    addOffice(fx.db);
    addRequester(fx.db, {.id = 1, .entity = 1});
    logIn(QStringLiteral("ADMINISTRADOR"));
    // Must run in the same session as the change and before it. Without it the author would be the
    // database account instead of the user.
    fx.db.exec(QStringLiteral("set @visitas_usuario = ?"), {Admin});
    fx.db.exec(change);
    // The tables are loaded only after the change, so the forms open on the values that the
    // history calls new.
    fdm->tbentidade.load(QStringLiteral("select \"1\" as marcar, entidade.* from entidade"));
    fdm->tbresponsavel.load(
        QStringLiteral("select \"1\" as marcar, responsavel.* from responsavel"));
    fdm->tbvisita.load(
        QStringLiteral("select \"1\" as marcar, visita.* from visita order by visi_int_id"));
    const QString who = QStringLiteral("CARLOS (%1) - PELA CONTA COMPARTILHADA").arg(Admin);
    // A failed check inside the lambda leaves only the lambda. The test is marked as failed but
    // goes on to cancel the edit.
    auto check = [&](QWidget *page, QTableWidget *grid) {
        QVERIFY(page->isVisibleTo(page->window()));
        // More than one row, because the insert of the record was recorded as well. The change
        // must still come first, newest on top.
        QVERIFY(grid->rowCount() > 1);
        const QStringList first = gridRow(grid, 0);
        // The time in column 0 differs at each run, so it is left out here and only its format is
        // checked below. The rest is author, field, before and after.
        QCOMPARE(first.mid(1), QStringList{who} + shown);
        QVERIFY(QDateTime::fromString(first[0], QStringLiteral("dd/MM/yyyy hh:mm:ss")).isValid());
    };
    if (table == QLatin1String("visita")) {
        QVERIFY(fdm->tbvisita.locate(QStringLiteral("visi_int_id"), 1));
        // The record is put into edit before the form is built, and cancelled at the end so that
        // nothing is written.
        fdm->tbvisita.edit();
        TFCad_Visita f(*fdm);
        f.setMode(FormMode::Alteracao);
        f.setViewOnly(); // a visit only shown still shows its history
        f.show();
        QCOMPARE(f.PageHistorico->tabText(0), QStringLiteral("  HISTÓRICO     "));
        QVERIFY(f.PageHistorico->isEnabled());
        check(f.PageHistorico, f.historico->gridhistorico);
        fdm->tbvisita.cancel();
    } else if (table == QLatin1String("responsavel")) {
        fdm->tbresponsavel.first();
        fdm->tbresponsavel.edit();
        TFCad_Solicitante f(*fdm);
        f.setMode(FormMode::Alteracao);
        f.show();
        check(f.PageHistorico, f.historico->gridhistorico);
        fdm->tbresponsavel.cancel();
    } else {
        QVERIFY(fdm->tbentidade.locate(QStringLiteral("enti_int_id"), 1));
        fdm->tbentidade.edit();
        TFCad_Entidade f(*fdm);
        f.setMode(FormMode::Alteracao);
        f.show();
        QCOMPARE(f.Page02->tabText(1), QStringLiteral("  HISTÓRICO     "));
        // The page must be the current tab before the check, since a tab widget hides its other
        // pages and the visibility test would fail.
        f.Page02->setCurrentIndex(1);
        check(f.historico, f.historico->gridhistorico);
        fdm->tbentidade.cancel();
    }
}

void TestHistorico::theAuthorIsNamedForWhatItIs_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own account") << "111.111.111-11"
                                 << "CARLOS"
                                 << "visitas_11111111111@%"
                                 << "PROPRIA"
                                 << "CARLOS (111.111.111-11)";
    QTest::newRow("shared account of older clients")
        << "111.111.111-11"
        << "CARLOS"
        << "visitas@%"
        << "COMPARTILHADA"
        << "CARLOS (111.111.111-11) - PELA CONTA COMPARTILHADA";
    // With no name to show, the CPF stands alone, without brackets.
    QTest::newRow("user's row gone") << "222.222.222-22"
                                     << ""
                                     << "visitas_22222222222@%"
                                     << "PROPRIA"
                                     << "222.222.222-22";
    // The name is empty here too, but the user is an account name instead of a CPF and the mode is
    // shared, so the label quotes the whole account with its host.
    QTest::newRow("database administrator")
        << "root"
        << ""
        << "root@localhost"
        << "COMPARTILHADA"
        << "ADMINISTRADOR DO BANCO DE DADOS (CONTA root@localhost)";
}

void TestHistorico::theAuthorIsNamedForWhatItIs() {
    QFETCH(QString, user);
    QFETCH(QString, name);
    QFETCH(QString, account);
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    QCOMPARE(History::author(user, name, account, mode), expected);
}

void TestHistorico::aLongTextShowsTheLinesThatChanged_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("shownBefore");
    QTest::addColumn<QString>("shownAfter");
    QTest::newRow("one line") << "A"
                              << "B"
                              << "A"
                              << "B";
    QTest::newRow("written at once") << ""
                                     << "L1\nL2"
                                     << ""
                                     << "L1\nL2";
    QTest::newRow("a line deep inside") << "L1\nL2\nL3\nL4"
                                        << "L1\nL2\nNOVA\nL4"
                                        << "...\n[linha 3] L3\n..."
                                        << "...\n[linha 3] NOVA\n...";
    QTest::newRow("a line added at the end, Windows line ends") << "L1\r\nL2"
                                                                << "L1\r\nL2\r\nL3"
                                                                << "..."
                                                                << "...\n[linha 3] L3";
    // No line is common at either end, so both texts appear whole, without numbers or dots.
    QTest::newRow("replaced whole") << "L1\nL2"
                                    << "X1\nX2\nX3"
                                    << "L1\nL2"
                                    << "X1\nX2\nX3";
    QTest::newRow("the first line") << "L1\nL2"
                                    << "X1\nL2"
                                    << "[linha 1] L1\n..."
                                    << "[linha 1] X1\n...";
}

void TestHistorico::aLongTextShowsTheLinesThatChanged() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, shownBefore);
    QFETCH(QString, shownAfter);
    const History::ChangedLines lines = History::changedLines(before, after);
    QCOMPARE(lines.before, shownBefore);
    QCOMPARE(lines.after, shownAfter);
}

// An entity's contract text changed deep inside by a user, and its place changed by the
// database administrator: the tab names both authors for what they are, shows the changed
// line of the contract (the whole text in the hint), and lists no time stamp and no code.
void TestHistorico::theTabListsWhatTheScreensShowAndWhoChangedIt() {
    DataFixture fx;
    addOffice(fx.db);
    addRequester(fx.db, {.id = 1, .entity = 1});
    logIn(QStringLiteral("ADMINISTRADOR"));
    QStringList contract;
    for (int i = 1; i <= 12; ++i)
        contract << QStringLiteral("CLÁUSULA %1: serviços de suporte ao sistema.").arg(i);
    // Stored before any user is named, so this long text is an older row of the history; the two
    // changes the test looks at come after it.
    fx.db.exec(QStringLiteral("update entidade set enti_txt_objetocontrato = ? where "
                              "enti_int_id = 1"),
               {contract.join(QLatin1Char('\n'))});
    QStringList changed = contract;
    changed[9] = QStringLiteral("CLÁUSULA 10: treinamento do módulo de folha de pagamento.");
    fx.db.exec(QStringLiteral("set @visitas_usuario = ?"), {Admin});
    fx.db.exec(QStringLiteral("update entidade set enti_txt_objetocontrato = ? where "
                              "enti_int_id = 1"),
               {changed.join(QLatin1Char('\n'))});
    // Clears the user, so that the next update is recorded under the bare account. The order
    // matters: this later change is grid row 0 and the contract is row 1.
    fx.db.exec(QStringLiteral("set @visitas_usuario = null"));
    fx.db.exec(QStringLiteral("update entidade set enti_var_local = 'PREFEITURA CENTRAL' where "
                              "enti_int_id = 1"));
    // A requester moved to another entity: its code is no field of any screen.
    fx.db.exec(QStringLiteral("update responsavel set enti_int_id = 2 where resp_int_id = 1"));

    fdm->tbentidade.load(QStringLiteral("select \"1\" as marcar, entidade.* from entidade"));
    QVERIFY(fdm->tbentidade.locate(QStringLiteral("enti_int_id"), 1));
    fdm->tbentidade.edit();
    TFCad_Entidade f(*fdm);
    f.setMode(FormMode::Alteracao);
    f.show();
    f.Page02->setCurrentIndex(1);
    const QTableWidget *grid = f.historico->gridhistorico;
    QVERIFY(grid->rowCount() >= 2);
    const QStringList place = gridRow(grid, 0);
    // The whole user@host, unlike testAccount(), because the label quotes the account in full.
    const QString account = fx.db.scalar(QStringLiteral("select user()")).toString();
    QCOMPARE(place.mid(1, 2),
             (QStringList{QStringLiteral("ADMINISTRADOR DO BANCO DE DADOS (CONTA %1)").arg(account),
                          QStringLiteral("LOCAL")}));
    const QStringList text = gridRow(grid, 1);
    QCOMPARE(text[1], QStringLiteral("CARLOS (%1) - PELA CONTA COMPARTILHADA").arg(Admin));
    QCOMPARE(text[2], QStringLiteral("OBJETO CONTRATO"));
    QCOMPARE(text[3], QStringLiteral("...\n[linha 10] ") + contract[9] + QStringLiteral("\n..."));
    QCOMPARE(text[4], QStringLiteral("...\n[linha 10] ") + changed[9] + QStringLiteral("\n..."));
    // The cell shows only the changed line; its hint keeps the complete new text.
    QCOMPARE(grid->item(1, 4)->toolTip(), changed.join(QLatin1Char('\n')));
    // The changed lines are shown whole: the row is as tall as they are.
    QVERIFY(grid->rowHeight(1) > grid->rowHeight(0));
    fdm->tbentidade.cancel();

    // The requester's history: its move is shown by the entity's name, not by the code.
    const std::vector<History::Change> moved =
        History::read(fdm->conexao, QStringLiteral("responsavel"), 1);
    // An empty history would let the loop below pass without checking anything.
    QVERIFY(!moved.empty());
    for (const History::Change &c : moved) {
        QVERIFY2(c.field != QLatin1String("ENTIDADE (CÓDIGO)"), qPrintable(c.field));
        QVERIFY2(!c.field.contains(QLatin1String(" EM")), qPrintable(c.field)); // time stamps
    }
}

QTEST_MAIN(TestHistorico)
#include "tst_historico.moc"
