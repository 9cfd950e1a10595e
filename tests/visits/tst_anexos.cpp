// A visit's attachments against a real server, each user through his own database account:
// a file attached and read back whole, the signed sheet marked, an attachment removed by an
// administrator, the refusals (before anything is sent, and by the server), the history; and
// the visit form's "ANEXOS" page and the visit list's signed sheet, driven offscreen.
#include "data/sql/Errors.h"
#include "data/tables/Attachments.h"
#include "data/tables/History.h"
#include "data/tables/VisitQueries.h"
#include "screens/Screens.h"
#include "screens/common/HistoryTab.h"
#include "screens/visits/AttachmentViewer.h"
#include "screens/visits/AttachmentsPage.h"
#include "screens/visits/UCadastroVisita.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/SheetFiles.h"
#include "tests/visits/VisitFixture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace visits;

namespace {

// The accounts the tests add and the connections that log in to them share this password, so both
// sides must use the same constant.
const QString Password = QStringLiteral("senha longa");

// A PDF's header followed by `size` bytes that compress to nothing.
QByteArray largePdf(qint64 size) {
    // The header counts toward the size: the result is exactly `size` bytes, 9 of header and the
    // rest random. MaxSize + 1 is therefore one byte over the limit, and MaxSize - 1000 is under
    // it.
    QByteArray bytes("%PDF-1.7\n");
    const qint64 start = bytes.size();
    // Growing the array keeps the header in place; the loop then fills everything after it. A size
    // under 9 would cut the header itself.
    bytes.resize(size);
    for (qint64 i = start; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Lower-case hex, 64 characters, worked out here from the test's own bytes so that the client's
// stored digest is checked against a separate calculation.
QString sha256(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Returns the path, or an empty string when the file could not be opened or written in full.
// Writing no bytes counts as success, which the empty file's row needs. The file is closed on
// return, so its content is on disk before anyone attaches it.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

// The buffer writes straight into the returned array, so a part that is missing, repeated or out
// of order shows up as a difference from the original bytes.
QByteArray readBack(Connection &connection, const Attachments::Attachment &a) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Attachments::read(connection, a, buffer);
    return bytes;
}

// The office, and its analyst (BRUNA) or administrator (CARLOS) logged in as his own account.
void connectAs(DataFixture &fx, const QString &access) {
    // The users' rows must exist before the login, which first updates the row of the one logging
    // in.
    addOffice(fx.db);
    logIn(access);
}

// The history of a visit's attachments: operation, column, before, after, author.
QStringList attachmentHistory(TestDatabase &db, int visit) {
    // Each entry is one text joined by bars, with a null before or after read as empty: a new
    // attachment gives "INCLUSAO|anexo||...". The pattern takes in both the attachment's own
    // column and its signed sheet column, and the order by number keeps the order of writing.
    QStringList rows;
    for (const auto &row :
         db.query(QStringLiteral("select hist_var_operacao, hist_var_coluna, "
                                 "ifnull(hist_txt_anterior, ''), ifnull(hist_txt_novo, ''), "
                                 "hist_var_usuario from historico where hist_var_tabela = "
                                 "'visita' and hist_int_registro = ? and hist_var_coluna like "
                                 "'anexo%' order by hist_int_id"),
                  {visit})
             .rows)
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(row[0].toString(), row[1].toString(), row[2].toString(), row[3].toString(),
                         row[4].toString());
    return rows;
}

// The signed sheet mark of each visit of a list, by number.
QMap<int, QString> sheetMarks(Connection &connection, const std::optional<VisitQuery> &query) {
    // The query must hold a value and select both columns, which are found by name, so their
    // position does not matter. The map sorts by visit number, so the keys compare in ascending
    // order whatever order the list has.
    QMap<int, QString> marks;
    const ResultSet r = connection.query(query->sql, query->params);
    int id = -1, mark = -1;
    for (size_t c = 0; c < r.columns.size(); ++c) {
        if (r.columns[c].name == QLatin1String("visi_int_id")) id = int(c);
        if (r.columns[c].name == VisitQueries::SignedSheetField) mark = int(c);
    }
    for (const auto &row : r.rows)
        marks.insert(row[id].toInt(), row[mark].toString());
    return marks;
}

// The table's name goes into the statement's text because a placeholder can stand for a value but
// not for a table; callers pass literals.
qint64 count(TestDatabase &db, const QString &table) {
    return db.scalar(QStringLiteral("select count(*) from %1").arg(table)).toLongLong();
}

} // namespace

// Qt Test runs the private slots as tests, a slot with a "_data" partner once for each row that
// the partner adds, and calls init before each run.
class TestAnexos : public QObject {
    Q_OBJECT
private slots:
    // The current user is shared by the whole program, so one run's user is cleared before the
    // next begins.
    void init() { currentUser().clear(); }
    void attachedFileReadsBackWhole_data();
    void attachedFileReadsBackWhole();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void serverRefuses_data();
    void serverRefuses();
    void administratorMarksAndRemoves();
    void formPageAttachesViewsAndMarks();
};

// Each row gives a file's name, its content and the type the client should find for it.
void TestAnexos::attachedFileReadsBackWhole_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("type");
    QTest::newRow("a scanned PDF of two pages")
        << QStringLiteral("folha assinada.pdf") << scannedPdf(2) << Attachments::Pdf;
    // The upper-case extension must still be taken as a JPEG, and the name must be kept as
    // written.
    QTest::newRow("a photograph") << QStringLiteral("FOTO_0412.JPG")
                                  << sheetPicture("JPEG", QSize(1200, 1600)) << Attachments::Jpeg;
    QTest::newRow("a scanned picture")
        << QStringLiteral("folha.png") << sheetPicture("PNG", QSize(800, 1100)) << Attachments::Png;
    // Larger than a part at any server's packet size: sent and read in several.
    QTest::newRow("a PDF of several parts")
        << QStringLiteral("contrato.pdf") << largePdf(Attachments::MaxSize - 1000)
        << Attachments::Pdf;
}

// Attaches one file as the analyst, then checks it from four sides: the record returned, the parts
// stored on the server, the content read back, and the history. Visit 1 is used because it is
// recorded in BRUNA's name.
void TestAnexos::attachedFileReadsBackWhole() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, type);
    DataFixture fx;
    connectAs(fx, QStringLiteral("ANALISTA"));
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, bytes);
    QVERIFY(!path.isEmpty());

    // The callback notes the running total of bytes at each call, which is later compared with the
    // number of parts stored.
    QList<qint64> progress;
    const Attachments::Attachment a =
        Attachments::attach(fdm->conexao, 1, path, currentUser(), [&](qint64 done, qint64) {
            progress << done;
            return true;
        });
    QCOMPARE(a.visit, 1);
    QCOMPARE(a.name, name);
    QCOMPARE(a.type, type);
    QCOMPARE(a.size, qint64(bytes.size()));
    QCOMPARE(a.sha256, sha256(bytes));
    QCOMPARE(a.cpf, Analyst);
    QCOMPARE(a.userName, QStringLiteral("BRUNA"));
    QVERIFY(!a.signedSheet);
    const QDateTime now = fx.db.scalar(QStringLiteral("select now()")).toDateTime();
    // The time is compared with the server's clock, and up to a minute's difference either way is
    // allowed.
    QVERIFY(qAbs(a.when.secsTo(now)) < 60);

    // Sent in parts that fit the server's packet, as the progress saw them.
    const qint64 part = Attachments::partSize(
        fx.db.scalar(QStringLiteral("select @@global.max_allowed_packet")).toLongLong());
    // Rounds up, so a last part that is not full still counts: 2500 bytes in parts of 1000 give
    // (2500 + 999) / 1000 = 3, while 2000 bytes give exactly 2.
    const qint64 parts = (bytes.size() + part - 1) / part;
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("select count(*) from visita_anexo_parte where "
                                        "anex_int_id = ?"),
                         {a.id})
                 .toLongLong(),
             parts);
    // One call for each part, the last one reporting the whole file as done.
    QCOMPARE(progress.size(), int(parts));
    QCOMPARE(progress.constLast(), qint64(bytes.size()));

    // The list reads the header alone; the content comes back byte for byte.
    const std::vector<Attachments::Attachment> listed = Attachments::list(fdm->conexao, 1);
    QCOMPARE(listed.size(), size_t(1));
    QCOMPARE(listed[0].sha256, a.sha256);
    // The content is read with the record from the list, not the one attach returned, so what the
    // list holds must be enough to find and rebuild the file.
    QVERIFY(readBack(fdm->conexao, listed[0]) == bytes);

    // The visit's history names the file and who attached it, as its page shows it.
    QCOMPARE(attachmentHistory(fx.db, 1),
             QStringList{QStringLiteral("INCLUSAO|anexo||Nº %1: %2 (%3, %4 bytes, SHA-256 %5)|%6")
                             .arg(a.id)
                             .arg(name, type)
                             .arg(bytes.size())
                             .arg(a.sha256, Analyst)});
    const std::vector<History::Change> shown =
        History::read(fdm->conexao, QStringLiteral("visita"), 1);
    // The stored column "anexo" appears under the caption "ANEXO" when read for the history page,
    // and the new value carries the file's digest.
    QVERIFY(std::any_of(shown.begin(), shown.end(), [&](const History::Change &c) {
        return c.field == QLatin1String("ANEXO") && c.after.contains(a.sha256);
    }));
}

// Each row breaks one rule and gives the start of the message expected for it.
void TestAnexos::refusedBeforeAnythingIsSent_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // One byte over the limit is enough to be refused, though the size in the message, shown to
    // one decimal, still reads 20,0 MB.
    QTest::newRow("over 20 MB") << QStringLiteral("folha.pdf") << largePdf(Attachments::MaxSize + 1)
                                << QStringLiteral("O arquivo folha.pdf tem 20,0 MB, mais que os 20 "
                                                  "MB que um anexo pode ter.");
    QTest::newRow("another type") << QStringLiteral("notas.txt") << QByteArray("visita de março")
                                  << QStringLiteral("O arquivo notas.txt não é de um tipo aceito.");
    // A real picture under a PDF's extension: the content has to agree with the extension, so a
    // check of the name alone would let this row through.
    QTest::newRow("a picture named as a PDF")
        << QStringLiteral("folha.pdf") << sheetPicture("PNG", QSize(20, 20))
        << QStringLiteral("O arquivo folha.pdf tem a extensão de um PDF, mas o seu conteúdo não "
                          "é de um PDF.");
    QTest::newRow("a PDF named as a photograph")
        << QStringLiteral("foto.jpeg") << scannedPdf(1)
        << QStringLiteral("O arquivo foto.jpeg tem a extensão de um JPEG, mas o seu conteúdo não "
                          "é de um JPEG.");
    // The extension is an accepted one, so only the missing content can be the reason for the
    // refusal.
    QTest::newRow("an empty file") << QStringLiteral("folha.png") << QByteArray()
                                   << QStringLiteral("O arquivo folha.png está vazio.");
}

// Runs without a database: the checks on the file must all come before the first use of the
// connection, or the row fails.
void TestAnexos::refusedBeforeAnythingIsSent() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, bytes);
    QVERIFY(!path.isEmpty());
    // A connection to no server: anything sent would fail with the connection's own message.
    Connection nowhere;
    // The test server's parameters are kept except for the host and port, which are pointed away
    // from it.
    ConnectionParams params = TestDatabase::serverParams();
    params.host = QStringLiteral("127.0.0.1");
    params.port = 1;
    nowhere.setParams(params);
    // No login takes place here, so the current user is filled in by hand.
    currentUser().assign(QStringLiteral("BRUNA"), Analyst, QStringLiteral("ANALISTA"),
                         QStringLiteral("SIM"));
    QString refusal;
    try {
        Attachments::attach(nowhere, 1, path, currentUser());
    } catch (const DbError &e) {
        // An error from the connection is caught first and fails the test, so it cannot be
        // mistaken for the client's own refusal.
        QFAIL(qPrintable(QStringLiteral("reached the connection: ") + e.message()));
    } catch (const AppError &e) {
        refusal = e.message();
    }
    // Only the start of the message is compared, leaving its remaining text free to change. If
    // nothing was thrown, the refusal is empty and the check fails.
    QVERIFY2(refusal.startsWith(message), qPrintable(refusal));
    QVERIFY(!nowhere.isConnected());
}

// Each row sends its SQL directly, going around the client's checks, so the refusal has to come
// from the server's own rules or privileges. The statements without a where clause touch both
// attachments.
void TestAnexos::serverRefuses_data() {
    QTest::addColumn<bool>("asAnalyst"); // else as the server's own administrator account
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message"); // empty: refused for want of the privilege
    // The analyst's own attachment is number 1 (visit 1, his), the administrator's number 2
    // (visit 2, the administrator's).
    QTest::newRow("an analyst attaches to another analyst's visit")
        << true
        << QStringLiteral("insert into visita_anexo (visi_int_id, anex_var_nome, anex_var_tipo, "
                          "anex_int_tamanho, anex_chr_cpf, anex_dte_anexadodia) values (2, "
                          "'a.pdf', 'application/pdf', 10, '222.222.222-22', now())")
        << QStringLiteral("Um analista só pode anexar arquivos às visitas gravadas em seu nome.");
    QTest::newRow("an analyst marks another analyst's signed sheet")
        << true
        << QStringLiteral(
               "update visita_anexo set anex_bol_folhaassinada = 1 where anex_int_id = 2")
        << QStringLiteral("Um analista só pode marcar a folha assinada das visitas gravadas em seu "
                          "nome.");
    // The file has been stored in full by then, so even a well-formed extra part must be turned
    // away.
    QTest::newRow("an analyst adds to his stored file")
        << true
        << QStringLiteral("insert into visita_anexo_parte (anex_int_id, anpa_int_sequencia, "
                          "anpa_int_tamanho, anpa_blo_conteudo) values (1, 1, 1, 'x')")
        << QStringLiteral("O conteúdo de um anexo gravado não pode ser alterado.");
    QTest::newRow("an analyst changes his file's content")
        << true << QStringLiteral("update visita_anexo_parte set anpa_blo_conteudo = 'x'")
        << QString();
    QTest::newRow("an analyst removes his file")
        << true << QStringLiteral("call anexo_excluir(1)") << QString();
    QTest::newRow("the server's administrator changes a content")
        << false << QStringLiteral("update visita_anexo_parte set anpa_blo_conteudo = 'x'")
        << QStringLiteral("O conteúdo de um anexo gravado não pode ser alterado.");
    // The replacement has the length of a real digest, so the length of the value gives no reason
    // to refuse it.
    QTest::newRow("the server's administrator changes a SHA-256")
        << false << QStringLiteral("update visita_anexo set anex_chr_sha256 = repeat('0', 64)")
        << QStringLiteral("Um anexo gravado não pode ser alterado");
    // Adding one makes sure the value really changes in every row the statement reaches.
    QTest::newRow("the server's administrator changes a size")
        << false
        << QStringLiteral("update visita_anexo set anex_int_tamanho = anex_int_tamanho + 1")
        << QStringLiteral("Um anexo gravado não pode ser alterado");
    QTest::newRow("the server's administrator deletes a part")
        << false << QStringLiteral("delete from visita_anexo_parte")
        << QStringLiteral("O conteúdo de um anexo gravado não pode ser alterado.");
    QTest::newRow("the server's administrator deletes a file")
        << false << QStringLiteral("delete from visita_anexo")
        << QStringLiteral("Um anexo só é excluído por um administrador");
}

// Sets up one attachment for each of two users, tries the row's statement, and then checks that it
// was refused and that nothing changed.
void TestAnexos::serverRefuses() {
    QFETCH(bool, asAnalyst);
    QFETCH(QString, sql);
    QFETCH(QString, message);
    DataFixture fx;
    connectAs(fx, QStringLiteral("ANALISTA"));
    // The program's own connection belongs to the analyst, so the administrator needs an account
    // and a connection of his own.
    fx.db.addAccount(Admin, QStringLiteral("ADMINISTRADOR"), Password);
    QTemporaryDir dir;
    const QByteArray pdf = scannedPdf(1);
    const QString path = writeFile(dir, QStringLiteral("folha.pdf"), pdf);
    // The rows' SQL names attachments by number, so this one must be attached first and get number
    // 1, and the administrator's second and get number 2.
    QCOMPARE(Attachments::attach(fdm->conexao, 1, path, currentUser()).id, 1);
    Connection admin;
    admin.setParams(fx.db.userParams(Admin, Password));
    // A separate user object, because the program's current user is the analyst and has to stay
    // so.
    const CurrentUser carlos = [] {
        CurrentUser u;
        u.assign(QStringLiteral("CARLOS"), Admin, QStringLiteral("ADMINISTRADOR"),
                 QStringLiteral("SIM"));
        return u;
    }();
    QCOMPARE(Attachments::attach(admin, 2, path, carlos).id, 2);

    // The analyst's statements go through his own connection and the others through the fixture's
    // server account. A statement that gets through leaves the refusal empty, which fails the
    // first check below.
    QString refusal;
    try {
        if (asAnalyst)
            fdm->conexao.execute(sql);
        else
            fx.db.exec(sql);
    } catch (const DbError &e) {
        refusal = e.message();
    }
    QVERIFY2(!refusal.isEmpty(), "not refused");
    // A row with an empty message accepts any refusal, since every text starts with an empty one.
    QVERIFY2(refusal.startsWith(message), qPrintable(refusal));
    // Both files as they were.
    QCOMPARE(count(fx.db, QStringLiteral("visita_anexo")), 2);
    // These loops would pass on empty lists, so they rely on the count above to prove that both
    // files are still there.
    for (const Attachments::Attachment &a : Attachments::list(admin, 1)) {
        QVERIFY(!a.signedSheet);
        QVERIFY(readBack(admin, a) == pdf);
    }
    for (const Attachments::Attachment &a : Attachments::list(admin, 2)) {
        QVERIFY(!a.signedSheet);
        QVERIFY(readBack(admin, a) == pdf);
    }
}

// Follows two attachments of one visit through marking, moving the mark and removal. The
// administrator makes the changes and the analyst's connection reads most of the results, so what
// is checked is what the server stored.
void TestAnexos::administratorMarksAndRemoves() {
    DataFixture fx;
    connectAs(fx, QStringLiteral("ADMINISTRADOR"));
    fx.db.addAccount(Analyst, QStringLiteral("ANALISTA"), Password);
    Connection analyst;
    analyst.setParams(fx.db.userParams(Analyst, Password));
    QTemporaryDir dir;
    const QByteArray photo = sheetPicture("JPEG", QSize(300, 400));
    const QByteArray scan = scannedPdf(1);
    // The administrator attaches to the analyst's visit 1.
    const Attachments::Attachment first = Attachments::attach(
        fdm->conexao, 1, writeFile(dir, QStringLiteral("foto.jpg"), photo), currentUser());
    const Attachments::Attachment second = Attachments::attach(
        fdm->conexao, 1, writeFile(dir, QStringLiteral("folha.pdf"), scan), currentUser());

    // Names the marked files by listing them afresh, because the records held in this test are
    // copies from before the marking.
    const auto marked = [&] {
        QStringList names;
        for (const Attachments::Attachment &a : Attachments::list(analyst, 1))
            if (a.signedSheet) names << a.name;
        return names;
    };
    Attachments::markSignedSheet(fdm->conexao, first, true);
    QCOMPARE(marked(), QStringList{QStringLiteral("foto.jpg")});
    // Another one marked: the visit's signed sheet is one.
    Attachments::markSignedSheet(fdm->conexao, second, true);
    QCOMPARE(marked(), QStringList{QStringLiteral("folha.pdf")});

    // The lists of both access types show the mark, and can hold only the visits without it.
    CurrentUser bruna;
    // The visit queries take the user as an argument, so the analyst's lists can be asked for
    // while the administrator is logged in.
    bruna.assign(QStringLiteral("BRUNA"), Analyst, QStringLiteral("ANALISTA"),
                 QStringLiteral("SIM"));
    // The administrator's list holds the active visits of both analysts, 1, 2, 5 and 6; visits 3
    // and 4 are cancelled. Only visit 1 has a signed sheet.
    QCOMPARE(sheetMarks(fdm->conexao, VisitQueries::activeList(currentUser())),
             (QMap<int, QString>{{1, QStringLiteral("SIM")},
                                 {2, QStringLiteral("NÃO")},
                                 {5, QStringLiteral("NÃO")},
                                 {6, QStringLiteral("NÃO")}}));
    // BRUNA's active visits are 1 and 6, and leaving out the one with the signed sheet leaves 6.
    QCOMPARE(
        sheetMarks(analyst, VisitQueries::activeList(bruna, VisitQueries::Sheets::WithoutSigned))
            .keys(),
        QList<int>{6});
    QCOMPARE(sheetMarks(analyst, VisitQueries::dateSearch(bruna, VisitQueries::Todas,
                                                          QDate(2025, 3, 1), QDate(2025, 3, 31)))
                 .value(1),
             QStringLiteral("SIM"));
    // The name matches the entity of visits 1, 3 and 5, and visit 1 drops out because of its
    // sheet. Visits 3 and 5 stay although they are CARLOS's and 3 is cancelled.
    QCOMPARE(sheetMarks(analyst, VisitQueries::nameSearch(QStringLiteral("ALFA"),
                                                          VisitQueries::Sheets::WithoutSigned))
                 .keys(),
             (QList<int>{3, 5}));

    // The analyst may not remove it; the administrator does, header and content.
    QVERIFY_THROWS_EXCEPTION(DbError, Attachments::remove(analyst, second));
    Attachments::remove(fdm->conexao, second);
    QCOMPARE(Attachments::list(analyst, 1).size(), size_t(1));
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("select count(*) from visita_anexo_parte where "
                                        "anex_int_id = ?"),
                         {second.id})
                 .toLongLong(),
             0);
    // The photograph is still attached but lost its mark when the PDF took it, so removing the PDF
    // leaves the visit without a signed sheet.
    QCOMPARE(sheetMarks(analyst, VisitQueries::activeList(bruna)).value(1), QStringLiteral("NÃO"));
    // Removing it again: it is gone.
    QVERIFY_THROWS_EXCEPTION(DbError, Attachments::remove(fdm->conexao, second));

    // Builds the same description the history stores, so the entries for adding and removing a
    // file can be compared whole.
    const auto describe = [](const Attachments::Attachment &a) {
        return QStringLiteral("Nº %1: %2 (%3, %4 bytes, SHA-256 %5)")
            .arg(a.id)
            .arg(a.name, a.type)
            .arg(a.size)
            .arg(a.sha256);
    };
    // Six entries are expected: two files added, one mark set, two for the moved mark and one
    // removal. Sorting puts the cleared mark before the new one, as "f" sorts before "|". With any
    // other count the sort is skipped, which keeps it inside the list and lets the comparison show
    // what was found.
    QStringList history = attachmentHistory(fx.db, 1);
    // The two rows of the statement that moved the mark come in the server's order.
    if (history.size() == 6) std::sort(history.begin() + 3, history.begin() + 5);
    // The refused removal and the repeated one leave no entry of their own.
    QCOMPARE(history, (QStringList{
                          QStringLiteral("INCLUSAO|anexo||%1|%2").arg(describe(first), Admin),
                          QStringLiteral("INCLUSAO|anexo||%1|%2").arg(describe(second), Admin),
                          QStringLiteral("ALTERACAO|anexo_folhaassinada||foto.jpg|%1").arg(Admin),
                          QStringLiteral("ALTERACAO|anexo_folhaassinada|foto.jpg||%1").arg(Admin),
                          QStringLiteral("ALTERACAO|anexo_folhaassinada||folha.pdf|%1").arg(Admin),
                          QStringLiteral("EXCLUSAO|anexo|%1||%2").arg(describe(second), Admin),
                      }));
}

// Opens visit 1 from the list as the analyst, attaches a file in each of the two ways the page
// offers, views both and marks one, then checks the results once the form has closed.
void TestAnexos::formPageAttachesViewsAndMarks() {
    DataFixture fx;
    connectAs(fx, QStringLiteral("ANALISTA"));
    fdm->tbentidade.open();
    fdm->tbresponsavel.open();
    QTemporaryDir dir;
    const QByteArray scan = scannedPdf(2);
    const QByteArray photo = sheetPicture("PNG", QSize(640, 900));
    const QString scanPath = writeFile(dir, QStringLiteral("folha.pdf"), scan);
    const QString photoPath = writeFile(dir, QStringLiteral("foto.png"), photo);
    // No answers are prepared; it records the messages shown, and the test later requires that
    // there were none.
    ScriptedResponder answers;
    TFConsulta_Visita list(*fdm);
    FConsulta_Visita = &list;
    list.show();
    // BRUNA's active visits: 6, of 31 March, comes before 1, of 10 March.
    QCOMPARE(heldVisits(), (QList<int>{6, 1}));
    // The list's current row decides which visit the form opens, so the dataset is placed on visit
    // 1 first.
    QVERIFY(fdm->tbvisita.locate(QStringLiteral("visi_int_id"), 1));
    QCOMPARE(fdm->tbvisita.text(VisitQueries::SignedSheetField), QStringLiteral("NÃO"));

    // Filled in while the form is open and compared after it closes, since a failed check inside a
    // callback leaves only that callback. The starting values are ones the later checks would
    // reject.
    int pdfPages = 0;
    QSize shownPicture;
    QStringList gridRows;
    bool removeShown = true;
    QString historyField;
    // Set up before the click that opens the form, because the code after that click goes on only
    // once the form has closed. The file window and the viewers inside follow the same order.
    whenShown<TFCad_Visita>([&](TFCad_Visita *f) {
        QCOMPARE(f->PageHistorico->tabText(1), AttachmentsPage::TabCaption);
        AttachmentsPage *page = f->anexos;
        // Asks whether the button would show if its page did. The page is not the current tab yet,
        // so plain visibility would be false for any button on it.
        removeShown = page->btnexcluir->isVisibleTo(page);
        f->PageHistorico->setCurrentIndex(1);
        // One file through the file window...
        whenShown<QFileDialog>([&](QFileDialog *d) {
            d->setDirectory(dir.path());
            d->selectFile(QStringLiteral("folha.pdf"));
            // QFileDialog makes accept protected while QDialog has it public; the cast makes it
            // callable, and being virtual it still runs the file window's version.
            static_cast<QDialog *>(d)->accept(); // checks the file, as its button does
        });
        page->btnanexar->click();
        // ... the other dropped on the page.
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(photoPath)});
        // A drop follows an accepted drag enter, so that event is sent and checked first. Both
        // events only point to the file data, which must outlive them.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(page, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &drop);

        // Each viewed inside the client.
        page->gridanexos->setCurrentCell(0, 1);
        // A viewer without a PDF document gives -1, which cannot be confused with the two pages
        // expected.
        whenShown<AttachmentViewer>([&](AttachmentViewer *v) {
            pdfPages = v->documento ? v->documento->pageCount() : -1;
            v->btnfechar->click();
        });
        page->btnvisualizar->click();
        // The second row is the dropped photograph. It stays the current row after the viewer
        // closes, so the signed sheet button acts on it.
        page->gridanexos->setCurrentCell(1, 1);
        whenShown<AttachmentViewer>([&](AttachmentViewer *v) {
            shownPicture = v->picture().size();
            v->btnfechar->click();
        });
        page->btnvisualizar->click();

        // The photograph is the signed sheet.
        page->btnfolhaassinada->click();
        // The five cells are the mark, name, type, size and user. An unmarked file has an empty
        // first cell, so its text starts with a bar.
        for (int r = 0; r < page->gridanexos->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << page->gridanexos->item(r, c)->text();
            cells << page->gridanexos->item(r, 4)->text();
            gridRows << cells.join(QLatin1Char('|'));
        }
        // The history's top row must already be the mark just made, read while the form is still
        // open. An empty grid gives an empty text, which fails the later comparison.
        historyField = f->historico->gridhistorico->rowCount() > 0
                           ? f->historico->gridhistorico->item(0, 2)->text()
                           : QString();
        f->btncancelar->click();
    });
    list.BitBtn2->click();

    // Asking for the first message by value gives an empty one when there is none, so building the
    // failure text works on an empty list too.
    QVERIFY2(answers.seen().isEmpty(), qPrintable(answers.seen().value(0).text));
    QVERIFY(!removeShown); // an analyst removes nothing
    QCOMPARE(pdfPages, 2);
    QCOMPARE(shownPicture, QSize(640, 900));
    QCOMPARE(
        gridRows,
        (QStringList{
            QStringLiteral("|folha.pdf|PDF|%1|BRUNA").arg(Attachments::sizeText(scan.size())),
            QStringLiteral("SIM|foto.png|PNG|%1|BRUNA").arg(Attachments::sizeText(photo.size())),
        }));
    QCOMPARE(historyField, QStringLiteral("FOLHA ASSINADA"));
    // The form was left through its cancel button and both files are there: attaching stores at
    // once and does not wait for the form to be saved.
    QCOMPARE(Attachments::list(fdm->conexao, 1).size(), size_t(2));

    // The list shows the mark at once, and the box keeps only the visits without it.
    QVERIFY(fdm->tbvisita.locate(QStringLiteral("visi_int_id"), 1));
    QCOMPARE(fdm->tbvisita.text(VisitQueries::SignedSheetField), QStringLiteral("SIM"));
    // The first click leaves out visit 1, which now has its sheet, and the second brings it back
    // in its former place.
    list.cheqsemfolha->click();
    QCOMPARE(heldVisits(), QList<int>{6});
    list.cheqsemfolha->click();
    QCOMPARE(heldVisits(), (QList<int>{6, 1}));
}

// Provides the main function, with the QApplication that the forms need. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestAnexos)
#include "tst_anexos.moc"
