/*
 * Fills a test database with one entity's month of visits and their scanned sheets, then times two
 * ways of turning that month into a single PDF. run() prepares the data and hands two closures to
 * the caller's compare function, then checks the page counts of the files they left. The product
 * closure is one call of MonthlyStatement::write; the bare one chains bareRows, bareSheet and
 * bareStatementPage and ends in the qpdf program. The bare helpers read the statement's columns by
 * position, from the visit's number in 0 to the signed sheet's attachment in 6, so they depend on
 * the column order of VisitQueries::monthlyStatement.
 */
#include "bench/StatementBench.h"

#include "bench/Measures.h"
#include "bench/OfficeData.h"
#include "data/tables/Attachments.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/VisitQueries.h"
#include "reports/MonthlyStatement.h"
#include "screens/Ufdm.h"
#include "tests/support/DemoFirm.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <mysql.h>
#include <string>
#include <vector>

namespace {

using bench::bareConnect;
using bench::msSince;
using bench::wanted;

// Equal to the days of March 2025, so each active visit falls on a day of its own.
constexpr int Visits = 31;
const QDate Month(2025, 3, 1);

// Indexed by QDate::dayOfWeek() - 1, where Monday is 1: 1 March 2025 is a Saturday, 6, and takes
// entry 5, SABADO. The names hold no accents, since run() reads them as Latin-1.
const char *const Weekdays[] = {"SEGUNDA-FEIRA", "TERCA-FEIRA", "QUARTA-FEIRA", "QUINTA-FEIRA",
                                "SEXTA-FEIRA",   "SABADO",      "DOMINGO"};

// What an analyst writes of a visit: two or three sentences, as the office's visits hold.
QString services(int visit) {
    static const char *const first[] = {
        "Apoio no fechamento do balancete mensal e conferência das conciliações bancárias.",
        "Instalação da nova versão do sistema de folha de pagamento e treinamento da equipe do "
        "RH.",
        "Orientação sobre a prestação de contas ao Tribunal de Contas e geração dos arquivos do "
        "SICOM.",
        "Implantação do módulo de compras e licitações, cadastro de fornecedores e pregões.",
        "Correção de lançamentos de empenho, liquidação e pagamento do exercício anterior."};
    static const char *const second[] = {
        " Revisados os relatórios da LRF e do RREO com o contador.",
        " Atendidas as dúvidas dos servidores sobre o portal da transparência.",
        " Realizado backup completo da base e conferidas as permissões de acesso.",
        " Ajustadas as tabelas de INSS, IRRF e salário-família da competência."};
    static const char *const third[] = {" Pendências anotadas para a próxima visita.",
                                        " Nenhuma pendência ao final do atendimento.",
                                        " Cliente satisfeito com o atendimento prestado."};
    // The three indexes count like the digits of one number, so the text repeats only after 5 x 4
    // x 3 = 60 visits. Visit 31 takes first[1], second[6 % 4 = 2] and third[1].
    return QString::fromUtf8(first[visit % 5]) + QString::fromUtf8(second[visit / 5 % 4]) +
           QString::fromUtf8(third[visit / 20 % 3]);
}

// A signed visit sheet as an office scans it: two A4 pages, each a greyish scan of the
// printed sheet (1200 x 1700 pixels, the paper's grain and the printed lines) under a line of
// text, the pictures stored JPEG-compressed by the PDF writer. A few hundred KB.
void writeSheet(const QString &path, int visit) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Coordinates below are in units of 1/150 inch; the resolution is set before the painter
    // starts, as the painter takes its scale from it.
    writer.setResolution(150);
    writer.setTitle(QStringLiteral("Folha assinada da visita %1").arg(visit));
    QPainter painter(&writer);
    // Seeded with the visit's number, so a visit's sheet gets the same grain and lines in every
    // run and the measured data do not vary.
    QRandomGenerator random{quint32(visit)};
    for (int page = 1; page <= 2; ++page) {
        // The writer starts with its first page open; asking for a new one before page 1 would
        // leave a blank page and upset the page counts checked in run().
        if (page > 1) writer.newPage();
        // The paper's grain, coarser than a pixel as a scanner gives it, and the printed lines.
        QImage grain(200, 283, QImage::Format_Grayscale8);
        for (int y = 0; y < grain.height(); ++y) {
            uchar *line = grain.scanLine(y);
            // bounded(8u) gives 0 to 7, so the greys run from 229 to 236.
            for (int x = 0; x < grain.width(); ++x)
                line[x] = uchar(236 - int(random.bounded(8u)));
        }
        // Each grain point becomes about 6 x 6 pixels, blended by the smooth scaling. The ratio is
        // ignored because 283 x 6 is 1698, not quite 1700.
        QImage scan = grain.scaled(1200, 1700, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter pen(&scan);
        pen.setPen(QPen(QColor(40, 40, 40), 4));
        // Strokes of 40 to 54 pixels start every 60, so they stay apart like words: 33 lines of 17
        // strokes, ending above the signature.
        for (int y = 150; y < 1500; y += 42)
            for (int x = 100; x < 1100; x += 60)
                pen.drawLine(x, y, x + 40 + int(random.bounded(15u)), y);
        pen.setPen(QPen(Qt::black, 5));
        pen.drawLine(700, 1580, 1050, 1560); // the requester's signature
        pen.end();
        // The picture fills the page below the heading: it starts 100 units down and leaves 40 at
        // the bottom, hence the 140 taken from the height.
        const QRect area = painter.viewport();
        painter.drawText(
            QPointF(60, 60),
            QStringLiteral("FOLHA DE VISITA TÉCNICA Nº %1 - PÁGINA %2 DE 2").arg(visit).arg(page));
        painter.drawImage(
            QRect(area.left() + 40, area.top() + 100, area.width() - 80, area.height() - 140),
            scan);
    }
    painter.end();
}

// The statement's rows as a minimal program keeps them: every column as text.
struct BareRow {
    std::vector<std::string> cells;
    // Parallel to cells: a null column has an empty cell, and only this flag tells it from an
    // empty text.
    std::vector<bool> nulls;
};

// The statement's query prepared with its values bound as the client binds them (a number
// as a number: the entity's number is compared as one), its rows streamed, every column read
// as text.
std::vector<BareRow> bareRows(MYSQL *mysql, const Query &query) {
    const QByteArray sql = query.sql.toUtf8();
    // Both lists get an entry for every parameter, so one index serves both. They are filled
    // before any bind takes an address in them, because a growing vector moves its elements, and
    // they must live until the execute reads them.
    std::vector<QByteArray> values;
    std::vector<long long> numbers;
    for (const QVariant &p : query.params) {
        values.push_back(p.toString().toUtf8());
        numbers.push_back(p.toLongLong());
    }
    MYSQL_STMT *stmt = mysql_stmt_init(mysql);
    if (mysql_stmt_prepare(stmt, sql.constData(), sql.size()))
        qFatal("bare prepare: %s", mysql_stmt_error(stmt));
    std::vector<MYSQL_BIND> in(values.size());
    std::vector<unsigned long> inLength(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        in[i] = MYSQL_BIND{};
        // Whole numbers go as 64-bit integers; everything else, dates included, goes as its text
        // with an explicit length.
        if (query.params[int(i)].typeId() == QMetaType::Int ||
            query.params[int(i)].typeId() == QMetaType::LongLong) {
            in[i].buffer_type = MYSQL_TYPE_LONGLONG;
            in[i].buffer = &numbers[i];
            continue;
        }
        in[i].buffer_type = MYSQL_TYPE_STRING;
        in[i].buffer = values[i].data();
        inLength[i] = static_cast<unsigned long>(values[i].size());
        in[i].buffer_length = inLength[i];
        in[i].length = &inLength[i];
    }
    mysql_stmt_bind_param(stmt, in.data());
    if (mysql_stmt_execute(stmt)) qFatal("bare execute: %s", mysql_stmt_error(stmt));
    MYSQL_RES *meta = mysql_stmt_result_metadata(stmt);
    const unsigned n = mysql_num_fields(meta);
    std::vector<MYSQL_BIND> outs(n);
    // Each column has 64 KB, reused for every row; a longer value is cut to that size.
    std::vector<std::vector<char>> texts(n, std::vector<char>(65536));
    std::vector<unsigned long> lengths(n);
    // Not a vector<bool>, whose packed bits have no addresses to give to is_null.
    std::vector<my_bool> nulls(n);
    for (unsigned c = 0; c < n; ++c) {
        outs[c] = MYSQL_BIND{};
        // Asking for a string makes Connector/C convert numbers and dates to text, so one kind of
        // cell serves every column.
        outs[c].buffer_type = MYSQL_TYPE_STRING;
        outs[c].buffer = texts[c].data();
        outs[c].buffer_length = static_cast<unsigned long>(texts[c].size());
        outs[c].length = &lengths[c];
        outs[c].is_null = &nulls[c];
    }
    mysql_stmt_bind_result(stmt, outs.data());
    std::vector<BareRow> rows;
    // The result is not stored on the client first: each fetch takes the next row from the
    // connection, which the sheets' statement needs free afterwards.
    while (true) {
        const int status = mysql_stmt_fetch(stmt);
        if (status == MYSQL_NO_DATA) break;
        // Only 1 is an error. A truncated row also comes back nonzero and is kept; its length is
        // then the full one, so a value of 70000 bytes is limited to the 65536 the buffer holds.
        if (status == 1) qFatal("bare fetch: %s", mysql_stmt_error(stmt));
        BareRow &row = rows.emplace_back();
        for (unsigned c = 0; c < n; ++c) {
            row.nulls.push_back(nulls[c]);
            row.cells.emplace_back(texts[c].data(),
                                   nulls[c] ? 0 : std::min<size_t>(lengths[c], texts[c].size()));
        }
    }
    mysql_free_result(meta);
    mysql_stmt_close(stmt);
    return rows;
}

// One attachment's parts, streamed in order to a file.
void bareSheet(MYSQL_STMT *parts, long long attachment, const QString &path) {
    // One buffer of 4 MB (4 << 20 bytes) kept between calls, so its allocation is paid once and
    // not for each sheet. It also means that two calls must not run at the same time.
    static std::vector<char> part(4 << 20);
    MYSQL_BIND in{};
    in.buffer_type = MYSQL_TYPE_LONGLONG;
    // Points at this call's own parameter, which is why the bind is repeated for every sheet
    // although the statement is prepared once.
    in.buffer = &attachment;
    mysql_stmt_bind_param(parts, &in);
    if (mysql_stmt_execute(parts)) qFatal("bare parts: %s", mysql_stmt_error(parts));
    unsigned long length = 0;
    MYSQL_BIND out{};
    out.buffer_type = MYSQL_TYPE_BLOB;
    out.buffer = part.data();
    out.buffer_length = static_cast<unsigned long>(part.size());
    out.length = &length;
    mysql_stmt_bind_result(parts, &out);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("bare: cannot write %s", qPrintable(path));
    while (true) {
        const int status = mysql_stmt_fetch(parts);
        if (status == MYSQL_NO_DATA) break;
        // Stricter than bareRows: a part larger than the buffer comes back as truncated and ends
        // the program, so a shortened sheet is never joined.
        if (status != 0) qFatal("bare part: %s", mysql_stmt_error(parts));
        file.write(part.data(), qint64(length));
    }
    // Releases the result so that the same prepared statement can be executed for the next sheet.
    // The file closes on return, before qpdf reads it.
    mysql_stmt_free_result(parts);
}

// The statement page of a minimal program: one A4 landscape page with the same heading and a
// line of text per visit, written with QPdfWriter.
void bareStatementPage(const QString &path, const QString &entity,
                       const std::vector<BareRow> &rows) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(7);
    painter.setFont(font);
    // Measured for the writer and not the screen, so heights and widths are in the page's 300 dpi
    // units, the same as the column positions.
    const QFontMetrics metrics(font, &writer);
    const int line = metrics.height() * 3 / 2;
    // drawText takes the baseline, so the first line starts one line down and not at 0, where it
    // would be cut off.
    int y = line;
    painter.drawText(0, y, QStringLiteral("EXTRATO MENSAL DE VISITAS TÉCNICAS"));
    y += line;
    painter.drawText(0, y, QStringLiteral("ENTIDADE: ") + entity);
    y += line;
    painter.drawText(0, y, QStringLiteral("MÊS: ") + MonthlyStatement::monthCaption(Month));
    y += 2 * line;
    // Left edges of the seven columns. The services start at 1900 and are cut to 1250 wide, ending
    // at 3150, short of the sheet column at 3200.
    const int columns[] = {0, 250, 500, 800, 1350, 1900, 3200};
    const char *const titles[] = {"Nº VISITA",   "DATA",     "SEMANA",        "ANALISTA",
                                  "SOLICITANTE", "SERVIÇOS", "FOLHA ASSINADA"};
    for (int c = 0; c < 7; ++c)
        painter.drawText(columns[c], y, QString::fromUtf8(titles[c]));
    y += line;
    // No new page is ever started: the rows must fit on one, which is what run() expects when it
    // counts the bare file's pages.
    for (const BareRow &row : rows) {
        const QString cells[] = {
            QString::fromStdString(row.cells[0]),
            QDate::fromString(QString::fromStdString(row.cells[1]), Qt::ISODate)
                .toString(QStringLiteral("dd/MM/yyyy")),
            QString::fromStdString(row.cells[2]),
            QString::fromStdString(row.cells[3]),
            QString::fromStdString(row.cells[4]),
            metrics.elidedText(QString::fromStdString(row.cells[5]), Qt::ElideRight, 1250),
            row.nulls[6] ? QStringLiteral("NÃO") : QStringLiteral("SIM")};
        for (int c = 0; c < 7; ++c)
            painter.drawText(columns[c], y, cells[c]);
        y += line;
    }
    painter.drawText(0, y + line, QStringLiteral("TOTAL DE VISITAS: %1").arg(rows.size()));
    painter.end();
}

// Asks qpdf for the page count: "63" and a line break give 63. Returns -1 when qpdf does not start
// or finish within a minute, and 0 when its output is not a number.
int pdfPages(const QString &path) {
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    if (!qpdf.waitForFinished(60000)) return -1;
    return QString::fromLatin1(qpdf.readAllStandardOutput()).trimmed().toInt();
}

} // namespace

namespace StatementBench {

// Needs at least one product round from compare, since the figures printed at the end come from
// the last statement written.
void run(QTextStream &out, const Compare &compare, int rounds) {
    const QString name = QStringLiteral("statement-pdf-31");
    // Leaves before the fixture is made, so a measure that was not asked for costs no database
    // work.
    if (!wanted(name)) return;
    // The office's entities and requesters; one entity's month of 31 active visits, one a
    // day, and four cancelled ones that the statement leaves out.
    DataFixture fx{DataFixture::Session::DatabaseAdministrator};
    addUser(fx.db);
    office::fillEntities(fx.db);
    office::fillRequesters(fx.db);
    const ResultSet entity = fx.db.query(QStringLiteral(
        "select enti_var_nomeentidade, enti_var_numentidade, enti_var_local, "
        "enti_var_analista, enti_chr_cpfanalista, enti_txt_objetocontrato from entidade "
        "where enti_int_id = 1"));
    // Refers into entity, which must outlive it. Values are taken by their place in the select: 0
    // name, 1 number, 2 place, 3 analyst, 4 the analyst's CPF, 5 contract.
    const QVariantList &e = entity.rows.front();
    const QString entityItem = e.value(0).toString();
    const ResultSet requesters = fx.db.query(
        QStringLiteral("select resp_int_id, resp_var_responsavel, resp_var_vinculo from "
                       "responsavel where enti_int_id = 1 order by resp_int_id"));
    // Ids 1 to 31 take the days in order; 32 to 35 wrap round to 1 to 4 March and are the
    // cancelled ones. The requesters are taken in turn, so the entity must have at least one.
    for (int id = 1; id <= Visits + 4; ++id) {
        const QDate day = Month.addDays((id - 1) % Visits);
        const QVariantList &r = requesters.rows[size_t(id) % requesters.rows.size()];
        addVisit(fx.db,
                 {.id = id,
                  .entity = 1,
                  .date = day,
                  .status = id > Visits ? QStringLiteral("CANCELADA") : QStringLiteral("ATIVA"),
                  .analystCpf = e.value(4).toString(),
                  .analystName = e.value(3).toString(),
                  .requester = r.value(0),
                  .entityNumber = e.value(1).toString(),
                  .entityName = entityItem,
                  .local = e.value(2).toString(),
                  .services = services(id),
                  .weekday = QString::fromLatin1(Weekdays[day.dayOfWeek() - 1]),
                  .contract = e.value(5),
                  .signature = r.value(1),
                  .bond = r.value(2)});
    }
    fx.db.installAccessRules();

    // Each active visit's signed sheet, attached and marked through the attachments' module.
    QTemporaryDir dir;
    CurrentUser admin;
    admin.assign(QStringLiteral("CARLOS"), QStringLiteral("111.111.111-11"),
                 QStringLiteral("ADMINISTRADOR"), QStringLiteral("SIM"));
    Connection &product = fx.dm->conexao;
    qint64 sheetBytes = 0;
    // Stops at 31, so the cancelled visits get no sheet.
    for (int visit = 1; visit <= Visits; ++visit) {
        const QString path = dir.filePath(QStringLiteral("folha assinada %1.pdf").arg(visit));
        writeSheet(path, visit);
        sheetBytes += QFileInfo(path).size();
        Attachments::markSignedSheet(product, Attachments::attach(product, visit, path, admin),
                                     true);
        // From here on the sheet exists only in the database, where both sides have to fetch it.
        QFile::remove(path);
    }

    const QString productPath = dir.filePath(QStringLiteral("extrato.pdf"));
    // Kept outside the closure so that the last round's page and sheet counts can be reported
    // after the comparison.
    std::optional<MonthlyStatement::Written> written;
    const auto productRound = [&] {
        QElapsedTimer clock;
        clock.start();
        written =
            MonthlyStatement::write(product, demoFirm(), admin, entityItem, Month, productPath);
        // The clock is read before the check, so only the write itself is timed.
        const double ms = msSince(clock);
        if (!written) qFatal("statement-pdf-31: the statement was not written");
        return ms;
    };

    // The bare program: the same statement's rows, each sheet's parts to a file of its own,
    // its one statement page, and the qpdf program joining them.
    MYSQL *mysql = bareConnect(fx.db.params());
    const QString bareDir = dir.filePath(QStringLiteral("bare"));
    QDir().mkpath(bareDir);
    const QString barePath = dir.filePath(QStringLiteral("bare.pdf"));
    // The period includes both ends: 1 March plus 31 - 1 days is 31 March.
    const Query statementQuery = *VisitQueries::monthlyStatement(
        admin, entityItem, Month, Month.addDays(Month.daysInMonth() - 1));
    const auto bareRound = [&] {
        QElapsedTimer clock;
        clock.start();
        const std::vector<BareRow> rows = bareRows(mysql, statementQuery);
        MYSQL_STMT *parts = mysql_stmt_init(mysql);
        const char *sql = "select anpa_blo_conteudo from visita_anexo_parte where anex_int_id = "
                          "? order by anpa_int_sequencia";
        if (mysql_stmt_prepare(parts, sql, qstrlen(sql)))
            qFatal("bare prepare: %s", mysql_stmt_error(parts));
        // The order here is the order of the joined file: the statement's page, then the sheets as
        // the rows come, then "--" and the output. Entry 2 is the statement's path, used below to
        // write the page, which only has to exist before qpdf starts.
        QStringList arguments{QStringLiteral("--empty"), QStringLiteral("--pages"),
                              bareDir + QStringLiteral("/extrato.pdf")};
        for (const BareRow &row : rows) {
            // A null in column 6 is a visit without a signed sheet, which adds no pages.
            if (row.nulls[6]) continue;
            const QString sheet =
                bareDir + QStringLiteral("/folha-%1.pdf").arg(QString::fromStdString(row.cells[0]));
            bareSheet(parts, std::stoll(row.cells[6]), sheet);
            arguments << sheet;
        }
        mysql_stmt_close(parts);
        bareStatementPage(arguments[2], entityItem, rows);
        arguments << QStringLiteral("--") << barePath;
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), arguments);
        // 3: done with warnings.
        if (!qpdf.waitForFinished(120000) || (qpdf.exitCode() != 0 && qpdf.exitCode() != 3))
            qFatal("statement-pdf-31: qpdf failed: %s", qpdf.readAllStandardError().constData());
        return msSince(clock);
    };

    compare(name, rounds, productRound, bareRound);
    // Closed only after the comparison, as every bare round uses this connection.
    mysql_close(mysql);
    const int pages = pdfPages(productPath);
    out << QStringLiteral("  (%1 visits, %2 sheets of %3 KB on average; product: statement %4 "
                          "pages + %5 sheet pages = %6, the file holds %7 pages, %8 KB; bare "
                          "file %9 pages, %10 KB)\n")
               .arg(Visits)
               .arg(written->sheets)
               .arg(sheetBytes / Visits / 1024)
               .arg(written->statementPages)
               .arg(written->sheetPages)
               .arg(written->statementPages + written->sheetPages)
               .arg(pages)
               .arg(QFileInfo(productPath).size() / 1024)
               .arg(pdfPages(barePath))
               .arg(QFileInfo(barePath).size() / 1024);
    // With 31 sheets of two pages, 62 sheet pages are expected after the statement's own. A
    // difference only adds a note to the output; the measure still stands.
    if (pages != written->statementPages + 2 * Visits || written->sheetPages != 2 * Visits)
        out << QStringLiteral("  (page count differs: expected the statement's pages + %1)\n")
                   .arg(2 * Visits);
    if (pdfPages(barePath) != 1 + 2 * Visits)
        out << QStringLiteral("  (the bare file's page count differs: expected 1 + %1)\n")
                   .arg(2 * Visits);
    out.flush();
}

} // namespace StatementBench
