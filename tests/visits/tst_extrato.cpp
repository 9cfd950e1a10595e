// The monthly statement of an entity against a real server, each user through his own
// database account: the file read back with poppler's tools (the statement's table and
// totals, the pages of the signed sheets after it) and qpdf (its outline), a month without
// signed sheets, an analyst's own visits only, and a statement stopped half-way.
#include "data/sql/Connection.h"
#include "data/tables/Attachments.h"
#include "data/tables/Visits.h"
#include "reports/MonthlyStatement.h"
#include "screens/Screens.h"
#include "screens/visits/MonthlyStatementDialog.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/DemoFirm.h"
#include "tests/support/Modal.h"
#include "tests/support/SheetFiles.h"
#include "tests/visits/VisitFixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace visits;

namespace {

const QString Alfa = QStringLiteral("00001 PREFEITURA DE ALFA");
const QString Beta = QStringLiteral("00002 CAMARA DE BETA");
const QDate March(2025, 3, 1);

QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const QString &path) {
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(run(QStringLiteral("pdfinfo"), {path}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The pages' texts as pdftotext lays them out, line by line.
QStringList pageTexts(const QString &path) {
    QStringList pages =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// The outline as qpdf reads it: each entry's title and the page it opens (from 1).
QStringList outline(const QString &path) {
    const QJsonObject json =
        QJsonDocument::fromJson(
            run(QStringLiteral("qpdf"),
                {QStringLiteral("--json=2"), QStringLiteral("--json-key=outlines"), path})
                .toUtf8())
            .object();
    QStringList entries;
    for (const QJsonValue &entry : json.value(QStringLiteral("outlines")).toArray())
        entries << QStringLiteral("%1 @%2")
                       .arg(entry[QStringLiteral("title")].toString())
                       .arg(entry[QStringLiteral("destpageposfrom1")].toInt());
    return entries;
}

// The statement's line of a visit: its cells as pdftotext separates them.
QStringList visitLine(const QString &statement, int visit) {
    for (const QString &line : statement.split(QLatin1Char('\n'))) {
        const QStringList cells =
            line.trimmed().split(QRegularExpression(QStringLiteral("\\s{2,}")));
        if (cells.size() > 2 && cells.first() == QString::number(visit)) return cells;
    }
    return {};
}

// The office of the visit tests, three active visits of ALFA in March 2025 (one of another
// entity's month kept out, one cancelled), and the signed sheets attached by the
// administrator: visit 7 photographed (PNG), visit 1 scanned (a PDF of two pages).
void prepare(DataFixture &fx) {
    addOffice(fx.db);
    for (const VisitRow &v : {VisitRow{.id = 7,
                             .entity = 1,
                             .date = QDate(2025, 3, 5),
                             .signature = QStringLiteral("JOSE DA SILVA")},
                              VisitRow{.id = 8,
                              .entity = 1,
                              .date = QDate(2025, 3, 20),
                              .analystCpf = Analyst,
                              .analystName = QStringLiteral("BRUNA"),
                              .signature = QStringLiteral("MARIA SOUZA")}}) {
        VisitRow row = v;
        row.entityName = Alfa;
        addVisit(fx.db, row);
    }
    // The upgrade's rules and every user's own account.
    fx.useAccounts();
}

void attachSheets(DataFixture &fx, const QTemporaryDir &dir) {
    Connection admin;
    admin.setParams(fx.db.userParams(Admin, FixturePassword));
    CurrentUser carlos;
    carlos.assign(QStringLiteral("CARLOS"), Admin, QStringLiteral("ADMINISTRADOR"),
                  QStringLiteral("SIM"));
    const std::pair<int, QString> sheets[] = {{7, QStringLiteral("foto.png")},
                                              {1, QStringLiteral("folha.pdf")}};
    for (const auto &[visit, name] : sheets) {
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.endsWith(QLatin1String(".pdf")) ? scannedPdf(2)
                                                        : sheetPicture("PNG", {800, 1100}));
        file.close();
        // Another file of the visit, not its sheet, never goes into the statement.
        Attachments::attach(admin, visit, path, carlos);
        Attachments::markSignedSheet(admin, Attachments::attach(admin, visit, path, carlos), true);
    }
}

// Each visit a statement lists, in order, with the pages of its signed sheet (0: none).
using Listed = QList<std::pair<int, int>>;

} // namespace

class TestExtrato : public QObject {
    Q_OBJECT
private slots:
    void init() { currentUser().clear(); }
    void statementWithSheets_data();
    void statementWithSheets();
    void stoppedLeavesNoFile();
    void fromTheVisitList();
};

void TestExtrato::statementWithSheets_data() {
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<Listed>("listed");
    QTest::addColumn<QList<int>>("hidden");
    QTest::newRow("the office: every visit, two sheets")
        << QStringLiteral("ADMINISTRADOR") << Alfa << Listed{{7, 1}, {1, 2}, {8, 0}}
        << QList<int>{3, 5};
    QTest::newRow("an analyst: his own visits only")
        << QStringLiteral("ANALISTA") << Alfa << Listed{{1, 2}, {8, 0}} << QList<int>{7, 3, 5};
    QTest::newRow("a month without sheets: the statement alone")
        << QStringLiteral("ADMINISTRADOR") << Beta << Listed{{2, 0}, {6, 0}} << QList<int>{4, 7};
}

void TestExtrato::statementWithSheets() {
    QFETCH(QString, access);
    QFETCH(QString, entity);
    QFETCH(Listed, listed);
    QFETCH(QList<int>, hidden);
    DataFixture fx;
    prepare(fx);
    QTemporaryDir dir;
    attachSheets(fx, dir);
    if (QTest::currentTestFailed()) return;
    logIn(access);

    const QString path = dir.filePath(QStringLiteral("extrato.pdf"));
    QList<std::pair<int, int>> steps;
    const std::optional<MonthlyStatement::Written> written = MonthlyStatement::write(
        fdm->conexao, demoFirm(), currentUser(), entity, March, path, [&](int done, int total) {
            steps << std::pair{done, total};
            return true;
        });
    QVERIFY(written);
    int sheets = 0, sheetPages = 0;
    for (const auto &[visit, pages] : listed)
        if (pages > 0) ++sheets, sheetPages += pages;
    QCOMPARE(written->sheets, sheets);
    QCOMPARE(written->sheetPages, sheetPages);
    QVERIFY(written->statementPages >= 1);
    QCOMPARE(pdfPages(path), written->statementPages + sheetPages);
    QCOMPARE(steps.constLast(), (std::pair{sheets + 2, sheets + 2}));

    // The statement: the heading, a line per visit in order with its sheet said, the totals.
    const QStringList texts = pageTexts(path);
    QCOMPARE(texts.size(), written->statementPages + sheetPages);
    const QString statement = texts.mid(0, written->statementPages).join(QLatin1Char('\n'));
    QVERIFY(statement.contains(QStringLiteral("EXTRATO MENSAL DE VISITAS TÉCNICAS")));
    QVERIFY(statement.contains(QStringLiteral("ENTIDADE: ") + entity));
    QVERIFY(statement.contains(QStringLiteral("MÊS: MARÇO DE 2025")));
    qsizetype previous = -1;
    for (const auto &[visit, pages] : listed) {
        const QStringList cells = visitLine(statement, visit);
        QVERIFY2(!cells.isEmpty(), qPrintable(QStringLiteral("visit %1").arg(visit)));
        const QDate date =
            fx.db
                .scalar(QStringLiteral("select visi_dte_datavisita from visita where "
                                       "visi_int_id = ?"),
                        {visit})
                .toDate();
        QCOMPARE(cells.value(1), date.toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(cells.value(2), Nome_DiaSemana(date));
        QCOMPARE(cells.constLast(), pages > 0 ? QStringLiteral("SIM") : QStringLiteral("NÃO"));
        const qsizetype at = statement.indexOf(cells.value(1));
        QVERIFY(at > previous);
        previous = at;
    }
    for (int visit : hidden)
        QVERIFY2(visitLine(statement, visit).isEmpty(),
                 qPrintable(QStringLiteral("visit %1").arg(visit)));
    const QString totals = statement.simplified();
    QVERIFY(totals.contains(QStringLiteral("TOTAL DE VISITAS: %1").arg(listed.size())));
    QVERIFY(totals.contains(QStringLiteral("COM FOLHA ASSINADA: %1").arg(sheets)));
    QVERIFY(totals.contains(QStringLiteral("SEM FOLHA ASSINADA: %1").arg(listed.size() - sheets)));

    // The sheets after it, in visit order, and the outline that opens each.
    QStringList expectedOutline{QStringLiteral("EXTRATO MENSAL @1")};
    int page = written->statementPages;
    for (const auto &[visit, pages] : listed) {
        if (pages == 0) continue;
        const QDate date =
            fx.db
                .scalar(QStringLiteral("select visi_dte_datavisita from visita where "
                                       "visi_int_id = ?"),
                        {visit})
                .toDate();
        expectedOutline << QStringLiteral("VISITA Nº %1 - %2 @%3")
                               .arg(visit)
                               .arg(date.toString(QStringLiteral("dd/MM/yyyy")))
                               .arg(page + 1);
        // The scanned sheet's pages as they were; the picture a page without text.
        for (int p = 1; p <= pages; ++p, ++page) {
            const QString text = texts.value(page).simplified();
            if (pages > 1)
                QCOMPARE(text, QStringLiteral("FOLHA ESCANEADA PAGINA %1").arg(p));
            else
                QCOMPARE(text, QString());
        }
    }
    QCOMPARE(outline(path), expectedOutline);
}

void TestExtrato::stoppedLeavesNoFile() {
    DataFixture fx;
    prepare(fx);
    QTemporaryDir dir;
    attachSheets(fx, dir);
    if (QTest::currentTestFailed()) return;
    logIn(QStringLiteral("ADMINISTRADOR"));
    const QString path = dir.filePath(QStringLiteral("extrato.pdf"));
    // Stopped at each step in turn: the statement written, the first sheet read, ...
    for (int stopAt = 1; stopAt <= 3; ++stopAt) {
        int calls = 0;
        const auto written =
            MonthlyStatement::write(fdm->conexao, demoFirm(), currentUser(), Alfa, March, path,
                                    [&](int done, int) { return ++calls, done < stopAt; });
        QVERIFY(!written);
        QVERIFY(calls > 0);
        QVERIFY(!QFile::exists(path));
    }
}

// An analyst asks the list for a month's statement: he chooses among his own active entities,
// types the month, names the file in the save window, and gets his visits with their sheets.
void TestExtrato::fromTheVisitList() {
    DataFixture fx;
    prepare(fx);
    QTemporaryDir dir;
    attachSheets(fx, dir);
    if (QTest::currentTestFailed()) return;
    logIn(QStringLiteral("ANALISTA"));
    QStringList ownEntities;
    for (const auto &row :
         fx.db
             .query(QStringLiteral("select enti_var_nomeentidade from entidade where "
                                   "enti_chr_cpfanalista = ? and enti_var_status = 'ATIVA' "
                                   "order by enti_var_local"),
                    {Analyst})
             .rows)
        ownEntities << row[0].toString();
    QVERIFY(ownEntities.contains(Alfa));

    TFConsulta_Visita list(*fdm);
    FConsulta_Visita = &list;
    list.show();
    QStringList offered;
    whenShown<TFExtratoMensal>([&](TFExtratoMensal *d) {
        for (int i = 0; i < d->cbentidade->count(); ++i)
            offered << d->cbentidade->itemText(i);
        d->cbentidade->setCurrentIndex(offered.indexOf(Alfa));
        d->edmes->setText(QStringLiteral("032025"));
        d->btngerar->click();
    });
    whenShown<QFileDialog>([&](QFileDialog *d) {
        d->setDirectory(dir.path());
        d->selectFile(QStringLiteral("marco"));
        static_cast<QDialog *>(d)->accept();
    });
    list.btnextrato->click();
    FConsulta_Visita = nullptr;
    QCOMPARE(offered, ownEntities);

    // The suffix added by the save window; his visits 1 and 8, the scanned sheet of 1 after.
    const QString path = dir.filePath(QStringLiteral("marco.pdf"));
    const QStringList texts = pageTexts(path);
    QVERIFY(texts.size() >= 3);
    const QString statement = texts.mid(0, texts.size() - 2).join(QLatin1Char('\n'));
    QVERIFY(statement.contains(QStringLiteral("ENTIDADE: ") + Alfa));
    QVERIFY(!visitLine(statement, 1).isEmpty());
    QVERIFY(!visitLine(statement, 8).isEmpty());
    QVERIFY(visitLine(statement, 7).isEmpty());
    QCOMPARE(texts.constLast().simplified(), QStringLiteral("FOLHA ESCANEADA PAGINA 2"));
}

QTEST_MAIN(TestExtrato)
#include "tst_extrato.moc"
