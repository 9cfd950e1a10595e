// The client's speed and memory next to a bare Connector/C program, on one realistic data set
// that it generates itself: 200 entities, 4,000 requesters and 100,000 visits with real dates
// and date-times and texts of realistic length in every column.
//
// Runs against the MariaDB server named by VISITAS_TEST_HOST, VISITAS_TEST_PORT,
// VISITAS_TEST_USER and VISITAS_TEST_PASSWORD (an account that may create databases, like the
// one the test command makes), in databases of its own that it drops at the end:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_speed [rounds-scale]
//
// export-xlsx-100k writes the visit list's every visit to a workbook (the load and the export)
// against a bare program that reads the same rows and writes the same cells with
// libxlsxwriter; panel-open-100k and panel-open-100k-analyst run the visits panel's three
// grouped statements over the 100,000 visits against its first statements run bare.
//
// VISITAS_BENCH_ONLY, a comma-separated list of measure names, runs only those (the 100,000
// visits are generated only when a measure needs them). VISITAS_BENCH_ROUNDS prints every
// round's figures under each line; VISITAS_BENCH_STAGES, the start-up child's stages.
//
// Each measure prints one line, "NAME: product X ms, bare Y ms, ratio Z" (or MB), both sides
// measured in the same run, alternating, as the median of several rounds. The bare side is a
// minimal Connector/C program: the same statement prepared with the same bound parameters,
// the rows streamed (no result stored first), every field of every row read into native
// buffers (numbers, MYSQL_TIME, bytes).
//
// The list measures (visit-list-open, visit-search-narrow, visit-search-wide and, over a
// million visits, visit-search-wide-1m) time what the user waits for: the real visit list,
// shown, loads its list of active visits (or runs the search by entity name through its own
// background search and installation of rows) until its grid has been painted with the new
// rows. Their bare side keeps the rows as a C program does, in Connector/C's stored result of
// the prepared statement, shows them through a minimal QAbstractTableModel that reads a row
// from there when it is painted, in a plain QTableView of the grid's size, face and column
// widths, and ends when that view has been painted. visit-list-open, visit-search-wide and
// visit-search-wide-1m have a third side, a peer on Qt SQL (the QMYSQL driver, the statement
// prepared with the same parameters, a QSqlQueryModel fetched to its end in the same plain
// view), on a line of its own ("NAME-qtsql: product X ms, peer Y ms, ratio Z"). The sides
// take turns at going first. Under each measure a line gives the first round of each side in
// a fresh process (cold, the median of the fresh processes when there are several) and how
// much that process's resident memory grew over the round ("NAME-qtsql-memory" for the peer):
// the list's first statement is inside that round, the list opened from nothing (the screen,
// or the bare or peer view, built and shown, its list loaded and painted) or the search typed
// into a list shown without rows. visit-search-wide-1m runs on a server whose buffer pool holds
// the million visits (raised to 2 GB for it and set back after), and adds rounds until two
// batches in a row give the same verdict on the goals (1.1 times the bare program's time, 1.0
// times the peer's).
// visit-text-search-1m types two words into the same list with its box "NOS TEXTOS" ticked:
// the statement VisitQueries::textSearch builds (MATCH ... AGAINST in boolean mode on the
// texts' full-text index, the best 900 first), the bare program running the same text with
// the same parameters.
//
// attachment-save-10mb attaches a 10 MB scanned sheet to a visit through the attachments'
// module against a bare program sending the same parts through the same statements;
// attachment-save-10mb-memory gives, in a fresh process of this program (the data module
// connected, nothing attached before), the most resident memory a save holds above the idle
// process, against the file's size, the median of three processes. statement-pdf-31
// (StatementBench) writes an entity's monthly statement with the signed sheets of its 31
// visits against a bare program joining the same sheets, read from the database, with the
// qpdf program.
//
// startup-first-frame times a fresh process from its start to the login window's first frame
// against an empty dialog of the same size in a fresh process of this same program, so that
// both load the same libraries. startup-first-frame-program times the same two as programs of
// their own: the login linked as the client is (bench_startup) against the empty dialog linked
// to Qt Widgets alone (bench_bare_dialog), which also counts what loading the client's other
// libraries costs. startup-first-frame-text times the same login program against a program
// linked to Qt Widgets alone that shows the login's texts in its faces and sizes
// (bench_bare_text_dialog): the bare side then pays, as the login does, for the system's font
// configuration and faces.
#include "app/Memory.h"
#include "bench/ClusterBench.h"
#include "bench/FirstFrame.h"
#include "bench/Measures.h"
#include "bench/OfficeData.h"
#include "bench/StartupBench.h"
#include "bench/StartupChild.h"
#include "bench/StatementBench.h"
#include "data/sql/Dataset.h"
#include "data/sql/Errors.h"
#include "data/tables/Attachments.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/Numbering.h"
#include "data/tables/Panel.h"
#include "data/tables/VisitQueries.h"
#include "data/tables/Visits.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/access/UAcesso.h"
#include "screens/access/UPrincipal.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DatasetModel.h"
#include "screens/common/GridExport.h"
#include "screens/common/Screen.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <malloc.h>
#include <mysql.h>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

using bench::median;
using bench::msSince;
using bench::resetPeakResident;
using bench::residentMb;
using bench::wanted;

QTextStream out(stdout);

// Bytes the process holds on its heap and in its own mappings, as the allocator counts them.
double heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// Runs product and bare `rounds` times each, alternating which goes first, and prints the line.
void compare(const QString &name, int rounds, const std::function<double()> &product,
             const std::function<double()> &bare, const QString &unit = QStringLiteral("ms"),
             const QString &reference = QStringLiteral("bare")) {
    std::vector<double> p, b;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            p.push_back(product());
            b.push_back(bare());
        } else {
            b.push_back(bare());
            p.push_back(product());
        }
    }
    const double mp = median(p), mb = median(b);
    if (qEnvironmentVariableIsSet("VISITAS_BENCH_ROUNDS")) {
        QString line = QStringLiteral("  rounds product");
        for (double v : p)
            line += QStringLiteral(" %1").arg(v, 0, 'f', 2);
        line += QStringLiteral(" | bare");
        for (double v : b)
            line += QStringLiteral(" %1").arg(v, 0, 'f', 2);
        out << line << '\n';
    }
    out << QStringLiteral("%1: product %2 %3, %4 %5 %3, ratio %6\n")
               .arg(name)
               .arg(mp, 0, 'f', unit == QLatin1String("MB") ? 1 : 2)
               .arg(unit, reference)
               .arg(mb, 0, 'f', unit == QLatin1String("MB") ? 1 : 2)
               .arg(mb > 0 ? mp / mb : 0.0, 0, 'f', 2);
    out.flush();
}

// ---- the bare program ---------------------------------------------------------------------

// Rows as a minimal program keeps them: a plain vector of rows, each its cells and its texts'
// bytes in one string.
struct BareRows {
    struct Cell {
        qint64 value = 0;   // a number, a date packed as yyyymmddhhmmss, or a text's offset
        qint32 length = -1; // a text's length; 0 for a number or a date; -1 for null
    };
    struct Row {
        std::vector<Cell> cells;
        std::string texts;
    };
    std::vector<std::string> names;
    std::vector<enum_field_types> types;
    std::vector<Row> rows;

    int column(const char *name) const {
        for (size_t c = 0; c < names.size(); ++c)
            if (names[c] == name) return int(c);
        qFatal("bare rows: no column %s", name);
    }
};

// The rows of a bare list, as a C program on Connector/C keeps them: the prepared statement's
// stored result (mysql_stmt_store_result: every row's packet as the server sent it, in the
// library's own blocks, nothing decoded or copied by the program), read again when a row is
// painted: mysql_stmt_data_seek to it (no seek for the row after the last one read, as a view
// paints them) and one fetch into the bound buffers, whose values serve that row's cells.
class StoredRows {
public:
    explicit StoredRows(MYSQL_STMT *stmt) : m_stmt(stmt) {
        m_meta = mysql_stmt_result_metadata(stmt);
        m_count = mysql_num_fields(m_meta);
        const MYSQL_FIELD *fields = mysql_fetch_fields(m_meta);
        m_binds.resize(m_count);
        m_ints.resize(m_count);
        m_times.resize(m_count);
        m_texts.resize(m_count);
        m_lengths.resize(m_count);
        m_nulls.resize(m_count);
        m_errors.resize(m_count);
        m_forms.resize(m_count);
        for (unsigned c = 0; c < m_count; ++c) {
            m_names.emplace_back(fields[c].name);
            MYSQL_BIND &b = m_binds[c];
            b = MYSQL_BIND{};
            b.length = &m_lengths[c];
            b.is_null = &m_nulls[c];
            b.error = &m_errors[c];
            switch (fields[c].type) {
            case MYSQL_TYPE_LONG:
            case MYSQL_TYPE_LONGLONG:
            case MYSQL_TYPE_SHORT:
            case MYSQL_TYPE_TINY:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &m_ints[c];
                m_forms[c] = Form::Integer;
                break;
            case MYSQL_TYPE_DATE:
                b.buffer_type = fields[c].type;
                b.buffer = &m_times[c];
                m_forms[c] = Form::Date;
                break;
            case MYSQL_TYPE_DATETIME:
            case MYSQL_TYPE_TIMESTAMP:
                b.buffer_type = fields[c].type;
                b.buffer = &m_times[c];
                m_forms[c] = Form::Moment;
                break;
            default:
                m_texts[c].resize(std::clamp<unsigned long>(fields[c].length, 16, 65536));
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = m_texts[c].data();
                b.buffer_length = static_cast<unsigned long>(m_texts[c].size());
                m_forms[c] = Form::Text;
            }
        }
        if (mysql_stmt_bind_result(stmt, m_binds.data()))
            qFatal("bare bind: %s", mysql_stmt_error(stmt));
        if (mysql_stmt_store_result(stmt)) qFatal("bare store: %s", mysql_stmt_error(stmt));
        m_rows = size_t(mysql_stmt_num_rows(stmt));
    }
    ~StoredRows() {
        mysql_free_result(m_meta);
        mysql_stmt_close(m_stmt);
    }
    StoredRows(const StoredRows &) = delete;
    StoredRows &operator=(const StoredRows &) = delete;

    size_t rows() const { return m_rows; }
    int column(const char *name) const {
        for (size_t c = 0; c < m_names.size(); ++c)
            if (m_names[c] == name) return int(c);
        qFatal("bare rows: no column %s", name);
    }
    // Column `c` of row `row` as a list shows it; null, an empty value.
    QVariant cell(size_t row, int c) const {
        if (m_current != qint64(row)) {
            if (m_current + 1 != qint64(row)) mysql_stmt_data_seek(m_stmt, row);
            const int status = mysql_stmt_fetch(m_stmt);
            if (status == 1 || status == MYSQL_NO_DATA)
                qFatal("bare fetch: %s", mysql_stmt_error(m_stmt));
            m_current = qint64(row);
        }
        const size_t i = size_t(c);
        if (m_nulls[i]) return {};
        const MYSQL_TIME &t = m_times[i];
        switch (m_forms[i]) {
        case Form::Integer:
            return QString::number(m_ints[i]);
        case Form::Date:
            return QString::asprintf("%02u/%02u/%04u", t.day, t.month, t.year);
        case Form::Moment:
            return QString::asprintf("%02u/%02u/%04u %02u:%02u:%02u", t.day, t.month, t.year,
                                     t.hour, t.minute, t.second);
        case Form::Text:
            break;
        }
        return QString::fromUtf8(m_texts[i].data(),
                                 qsizetype(std::min<size_t>(m_lengths[i], m_texts[i].size())));
    }

private:
    enum class Form { Integer, Date, Moment, Text };
    MYSQL_STMT *m_stmt;
    MYSQL_RES *m_meta = nullptr;
    unsigned m_count = 0;
    size_t m_rows = 0;
    std::vector<std::string> m_names;
    std::vector<Form> m_forms;
    // The bound buffers: the values of the row last fetched (m_current).
    mutable std::vector<MYSQL_BIND> m_binds;
    mutable std::vector<long long> m_ints;
    mutable std::vector<MYSQL_TIME> m_times;
    mutable std::vector<std::vector<char>> m_texts;
    mutable std::vector<unsigned long> m_lengths;
    mutable std::vector<my_bool> m_nulls, m_errors;
    mutable qint64 m_current = -1;
};

struct Bare {
    MYSQL *mysql = nullptr;
    explicit Bare(const ConnectionParams &p) : mysql(bench::bareConnect(p)) {}
    ~Bare() { mysql_close(mysql); }

    // Prepares the statement, binds the texts as its parameters and executes it.
    MYSQL_STMT *execute(const QByteArray &sql, const std::vector<QByteArray> &params) {
        MYSQL_STMT *stmt = mysql_stmt_init(mysql);
        if (mysql_stmt_prepare(stmt, sql.constData(), sql.size()))
            qFatal("bare prepare: %s", mysql_stmt_error(stmt));
        std::vector<MYSQL_BIND> in(params.size());
        std::vector<unsigned long> inLength(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            in[i] = MYSQL_BIND{};
            in[i].buffer_type = MYSQL_TYPE_STRING;
            in[i].buffer = const_cast<char *>(params[i].constData());
            inLength[i] = static_cast<unsigned long>(params[i].size());
            in[i].buffer_length = inLength[i];
            in[i].length = &inLength[i];
        }
        if (!params.empty()) mysql_stmt_bind_param(stmt, in.data());
        if (mysql_stmt_execute(stmt)) qFatal("bare execute: %s", mysql_stmt_error(stmt));
        return stmt;
    }

    // The rows of a list, kept as a C program keeps them: Connector/C's stored result.
    std::unique_ptr<StoredRows> store(const QByteArray &sql,
                                      const std::vector<QByteArray> &params) {
        return std::make_unique<StoredRows>(execute(sql, params));
    }

    // Prepares, binds the texts as parameters, executes and streams the rows (the cheaper way:
    // no result stored first), every field of every row read from the bind buffers. `keep`:
    // the rows are kept in a plain vector (visit-rows-memory's bare side).
    size_t fetch(const QByteArray &sql, const std::vector<QByteArray> &params,
                 BareRows *keep = nullptr) {
        MYSQL_STMT *stmt = execute(sql, params);
        MYSQL_RES *meta = mysql_stmt_result_metadata(stmt);
        const unsigned n = mysql_num_fields(meta);
        MYSQL_FIELD *fields = mysql_fetch_fields(meta);
        std::vector<MYSQL_BIND> outs(n);
        std::vector<long long> ints(n);
        std::vector<MYSQL_TIME> times(n);
        std::vector<std::vector<char>> texts(n);
        std::vector<unsigned long> lengths(n);
        std::vector<my_bool> nulls(n), errors(n);
        enum class Form { Integer, Time, Text };
        std::vector<Form> forms(n);
        if (keep) {
            *keep = BareRows{};
            for (unsigned c = 0; c < n; ++c) {
                keep->names.emplace_back(fields[c].name);
                keep->types.push_back(fields[c].type);
            }
        }
        for (unsigned c = 0; c < n; ++c) {
            MYSQL_BIND &b = outs[c];
            b = MYSQL_BIND{};
            b.length = &lengths[c];
            b.is_null = &nulls[c];
            b.error = &errors[c];
            switch (fields[c].type) {
            case MYSQL_TYPE_LONG:
            case MYSQL_TYPE_LONGLONG:
            case MYSQL_TYPE_SHORT:
            case MYSQL_TYPE_TINY:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &ints[c];
                forms[c] = Form::Integer;
                break;
            case MYSQL_TYPE_DATE:
            case MYSQL_TYPE_DATETIME:
            case MYSQL_TYPE_TIMESTAMP:
                b.buffer_type = fields[c].type;
                b.buffer = &times[c];
                forms[c] = Form::Time;
                break;
            default:
                texts[c].resize(std::clamp<unsigned long>(fields[c].length, 16, 65536));
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = texts[c].data();
                b.buffer_length = static_cast<unsigned long>(texts[c].size());
                forms[c] = Form::Text;
            }
        }
        mysql_stmt_bind_result(stmt, outs.data());
        size_t rows = 0, sum = 0;
        while (true) {
            const int status = mysql_stmt_fetch(stmt);
            if (status == MYSQL_NO_DATA) break;
            if (status == 1) qFatal("bare fetch: %s", mysql_stmt_error(stmt));
            if (!keep) {
                for (unsigned c = 0; c < n; ++c)
                    sum += lengths[c] + times[c].day + size_t(ints[c]);
            } else {
                BareRows::Row &row = keep->rows.emplace_back();
                row.cells.resize(n);
                size_t textBytes = 0;
                for (unsigned c = 0; c < n; ++c)
                    if (forms[c] == Form::Text && !nulls[c]) textBytes += lengths[c];
                row.texts.reserve(textBytes);
                for (unsigned c = 0; c < n; ++c) {
                    BareRows::Cell &cell = row.cells[c];
                    if (nulls[c]) continue;
                    switch (forms[c]) {
                    case Form::Integer:
                        cell = {ints[c], 0};
                        break;
                    case Form::Time: {
                        const MYSQL_TIME &t = times[c];
                        cell = {((((qint64(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) *
                                     100 +
                                 t.minute) *
                                        100 +
                                    t.second,
                                0};
                        break;
                    }
                    case Form::Text: {
                        const size_t length = std::min<size_t>(lengths[c], texts[c].size());
                        cell = {qint64(row.texts.size()), qint32(length)};
                        row.texts.append(texts[c].data(), length);
                        break;
                    }
                    }
                }
            }
            ++rows;
        }
        mysql_free_result(meta);
        mysql_stmt_close(stmt);
        return rows + (sum == 42 ? 1 : 0); // keeps the reads
    }
};

// The bare export: the same statement read with Connector/C (prepared, streamed), and the visit
// list's seven columns written with libxlsxwriter in its constant-memory mode, as a minimal
// program would (identifiers zero-padded, the date a date cell).
size_t bareExport(MYSQL *mysql, const QByteArray &sql, const std::vector<QByteArray> &params,
                  const QByteArray &path) {
    MYSQL_STMT *stmt = mysql_stmt_init(mysql);
    if (mysql_stmt_prepare(stmt, sql.constData(), sql.size()))
        qFatal("bare prepare: %s", mysql_stmt_error(stmt));
    std::vector<MYSQL_BIND> in(params.size());
    std::vector<unsigned long> inLength(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        in[i] = MYSQL_BIND{};
        in[i].buffer_type = MYSQL_TYPE_STRING;
        in[i].buffer = const_cast<char *>(params[i].constData());
        inLength[i] = static_cast<unsigned long>(params[i].size());
        in[i].buffer_length = inLength[i];
        in[i].length = &inLength[i];
    }
    if (!params.empty()) mysql_stmt_bind_param(stmt, in.data());
    if (mysql_stmt_execute(stmt)) qFatal("bare execute: %s", mysql_stmt_error(stmt));
    MYSQL_RES *meta = mysql_stmt_result_metadata(stmt);
    const unsigned n = mysql_num_fields(meta);
    MYSQL_FIELD *fields = mysql_fetch_fields(meta);
    std::vector<MYSQL_BIND> outs(n);
    std::vector<long long> ints(n);
    std::vector<MYSQL_TIME> times(n);
    std::vector<std::vector<char>> texts(n);
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n), errors(n);
    auto column = [&](const char *name) {
        for (unsigned c = 0; c < n; ++c)
            if (qstrcmp(fields[c].name, name) == 0) return c;
        qFatal("bare export: no column %s", name);
    };
    for (unsigned c = 0; c < n; ++c) {
        MYSQL_BIND &b = outs[c];
        b = MYSQL_BIND{};
        b.length = &lengths[c];
        b.is_null = &nulls[c];
        b.error = &errors[c];
        switch (fields[c].type) {
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &ints[c];
            break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_DATETIME:
            b.buffer_type = fields[c].type;
            b.buffer = &times[c];
            break;
        default:
            texts[c].resize(std::clamp<unsigned long>(fields[c].length + 1, 16, 65536));
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = texts[c].data();
            b.buffer_length = static_cast<unsigned long>(texts[c].size());
        }
    }
    mysql_stmt_bind_result(stmt, outs.data());
    const unsigned id = column("visi_int_id"), number = column("enti_var_numentidade"),
                   date = column("visi_dte_datavisita"), weekday = column("visi_var_diasemana"),
                   local = column("visi_var_local"), analyst = column("visi_var_nometecnico"),
                   signature = column("visi_var_assinatura");
    const unsigned textColumns[] = {number, weekday, local, analyst, signature};
    const lxw_col_t textPlaces[] = {1, 3, 4, 5, 6};

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    const char *titles[] = {"Nº VISITA",          "Nº ENTIDADE", "DATA",       "SEMANA",
                            "DESCRIÇÃO ENTIDADE", "ANALISTA",    "SOLICITANTE"};
    for (lxw_col_t c = 0; c < 7; ++c)
        worksheet_write_string(ws, 0, c, titles[c], nullptr);
    lxw_row_t row = 1;
    char idText[16];
    while (true) {
        const int status = mysql_stmt_fetch(stmt);
        if (status == MYSQL_NO_DATA) break;
        if (status == 1) qFatal("bare fetch: %s", mysql_stmt_error(stmt));
        if (!nulls[id]) {
            std::snprintf(idText, sizeof idText, "%05lld", ints[id]);
            worksheet_write_string(ws, row, 0, idText, nullptr);
        }
        if (!nulls[date]) {
            const MYSQL_TIME &t = times[date];
            lxw_datetime dt{int(t.year), int(t.month), int(t.day), 0, 0, 0};
            worksheet_write_datetime(ws, row, 2, &dt, dateFormat);
        }
        for (int i = 0; i < 5; ++i) {
            const unsigned c = textColumns[i];
            if (nulls[c]) continue;
            texts[c][std::min<size_t>(lengths[c], texts[c].size() - 1)] = 0;
            worksheet_write_string(ws, row, textPlaces[i], texts[c].data(), nullptr);
        }
        ++row;
    }
    if (workbook_close(wb) != LXW_NO_ERROR) qFatal("bare export: the workbook was not written");
    mysql_free_result(meta);
    mysql_stmt_close(stmt);
    return row - 1;
}

// ---- the list measures: the real screen against a minimal list program -------------------

// The visit list's columns, as its grid shows them.
const char *const VisitColumns[] = {"marcar",
                                    "visi_int_id",
                                    "enti_var_numentidade",
                                    "visi_dte_datavisita",
                                    "visi_var_diasemana",
                                    "visi_var_local",
                                    "visi_var_nometecnico",
                                    "visi_var_assinatura",
                                    "folhaassinada"};
const char *const VisitTitles[] = {"*",        "Nº VISITA",    "Nº ENTIDADE",
                                   "DATA",     "SEMANA",       "DESCRIÇÃO ENTIDADE",
                                   "ANALISTA", "SOLICITANTE ", "FOLHA ASSINADA"};
constexpr int VisitColumnCount = int(std::size(VisitColumns));

// The minimal model of a bare list program: the grid's columns of its stored rows, each cell
// read and formatted when the view asks for it.
class BareModel : public QAbstractTableModel {
public:
    void replace(std::unique_ptr<StoredRows> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        m_columns.clear();
        for (const char *name : VisitColumns)
            m_columns.push_back(m_rows->column(name));
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() || !m_rows ? 0 : int(m_rows->rows());
    }
    int columnCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : VisitColumnCount;
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return m_rows->cell(size_t(index.row()), m_columns[size_t(index.column())]);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        return QString::fromUtf8(VisitTitles[section]);
    }
    size_t rows() const { return m_rows ? m_rows->rows() : 0; }

private:
    std::unique_ptr<StoredRows> m_rows;
    std::vector<int> m_columns;
};

// What the bare view copies of the product's grid, so that both paint the same cells: the
// size, the face and the columns' widths ("w,h,w1,...,w9;face", for a child process).
struct GridShape {
    QSize size;
    QFont font;
    std::vector<int> widths;

    static GridShape of(const DataGrid &grid) {
        GridShape shape{grid.size(), grid.font(), {}};
        for (int c = 0; c < VisitColumnCount; ++c)
            shape.widths.push_back(grid.horizontalHeader()->sectionSize(c));
        return shape;
    }
    QString text() const {
        QString t = QStringLiteral("%1,%2").arg(size.width()).arg(size.height());
        for (int w : widths)
            t += QStringLiteral(",%1").arg(w);
        return t + u';' + font.toString();
    }
    static GridShape parse(const QString &text) {
        const QStringList parts = text.section(u';', 0, 0).split(u',');
        GridShape shape;
        shape.size = QSize(parts.value(0).toInt(), parts.value(1).toInt());
        for (int i = 2; i < parts.size(); ++i)
            shape.widths.push_back(parts[i].toInt());
        shape.font.fromString(text.section(u';', 1));
        return shape;
    }
    // A plain view of this shape: the size, the face, the rows' height.
    void apply(QTableView &view) const {
        view.setFont(font);
        view.verticalHeader()->setMinimumSectionSize(DataGrid::RowHeight);
        view.verticalHeader()->setDefaultSectionSize(DataGrid::RowHeight);
        view.resize(size);
    }
};

// Runs the event loop until `viewport` has been painted while `ready()` holds, and the event
// that painted it (the window's repaint, handed to the screen) has ended. Armed before what
// the round does, so that a paint inside it counts.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *viewport) : m_viewport(viewport) {
        viewport->installEventFilter(this);
    }
    std::function<bool()> ready;

    void arm() { m_painted = m_finished = false; }
    void wait() {
        bool late = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] { late = true; });
        limit.start(300000);
        while (!m_finished && !late)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (late) qFatal("the grid was not painted");
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_viewport && event->type() == QEvent::Paint && !m_painted && ready &&
            ready()) {
            m_painted = true;
            QMetaObject::invokeMethod(
                this, [this] { m_finished = true; }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_viewport;
    bool m_painted = false;
    bool m_finished = false;
};

void waitExposed(QWidget &window) {
    if (!QTest::qWaitForWindowExposed(&window)) qFatal("the window was not shown");
    QApplication::processEvents();
}

// The administrator the list measures run as.
CurrentUser benchAdmin() {
    CurrentUser admin;
    admin.assign(QStringLiteral("CARLOS"), QStringLiteral("111.111.111-11"),
                 QStringLiteral("ADMINISTRADOR"), QStringLiteral("SIM"));
    return admin;
}

// The real visit list, shown: a round loads its list (or types its search) and ends when the
// grid has been painted with the new rows, through the screen's own path.
struct ProductList {
    // How the screen is shown. Loaded: it loads its list of active visits when shown, as it
    // does, outside any round. Opening: the same while the caller's clock runs, which ends
    // here when the grid has been painted with those rows (the first round of a process that
    // opens the list: the screen built, shown, its first statement run). Empty: shown to a
    // user of no known access, who has no list, so that it shows no rows and a process's first
    // search is the list's first statement.
    enum class Show { Loaded, Opening, Empty };
    std::unique_ptr<TFConsulta_Visita> list;
    std::unique_ptr<PaintWatch> watch;
    QString expectedSql;
    QVariantList expectedParams;
    bool installed = false;

    explicit ProductList(Show how = Show::Loaded) {
        currentUser() = how == Show::Empty ? CurrentUser{} : benchAdmin();
        if (how == Show::Opening) expect(*VisitQueries::activeList(currentUser()));
        list = std::make_unique<TFConsulta_Visita>(*fdm);
        Dataset &ds = fdm->tbvisita;
        QObject::connect(&ds, &Dataset::reset, list.get(), [this, &ds] {
            if (ds.isOpen() && ds.sql() == expectedSql && ds.params() == expectedParams)
                installed = true;
        });
        watch = std::make_unique<PaintWatch>(list->gridvisita->viewport());
        watch->ready = [this] { return installed; };
        watch->arm();
        list->show();
        if (how == Show::Opening)
            watch->wait();
        else
            waitExposed(*list);
        currentUser() = benchAdmin();
    }
    size_t rows() const { return size_t(fdm->tbvisita.recordCount()); }

    // The list of active visits, as the screen loads it when shown or when ATIVAS is ticked.
    double open() {
        const VisitQuery query = *VisitQueries::activeList(currentUser());
        expect(query);
        watch->arm();
        QElapsedTimer clock;
        clock.start();
        list->Carrega_VisitasAtivas();
        watch->wait();
        return msSince(clock);
    }
    // The search by entity name, or in the visits' texts (the box "NOS TEXTOS" ticked), as
    // typing it in one go (a paste) runs it.
    double search(const QString &text, bool inTexts = false) {
        expect(inTexts ? *VisitQueries::textSearch(currentUser(), text)
                       : VisitQueries::nameSearch(text));
        {
            const QSignalBlocker quiet(list->edlocalizar);
            list->edlocalizar->clear();
        }
        // With the box empty, ticking it only changes the search's title.
        list->cheqtextos->setChecked(inTexts);
        watch->arm();
        QElapsedTimer clock;
        clock.start();
        list->edlocalizar->setText(text);
        watch->wait();
        return msSince(clock);
    }

private:
    void expect(const VisitQuery &query) {
        expectedSql = query.sql;
        expectedParams = query.params;
        installed = false;
    }
};

// The bare list program: the statement's stored result (StoredRows), a minimal model over it
// and a plain QTableView of the grid's size, face and column widths, painted once. Shown at
// once, or by its first load (a program opening its list).
struct BareList {
    Bare &bare;
    BareModel model;
    QTableView view;
    std::unique_ptr<PaintWatch> watch;
    bool installed = false;

    BareList(Bare &connection, const GridShape &shape, bool show = true) : bare(connection) {
        view.setModel(&model);
        shape.apply(view);
        for (int c = 0; c < int(shape.widths.size()); ++c)
            view.setColumnWidth(c, shape.widths[size_t(c)]);
        watch = std::make_unique<PaintWatch>(view.viewport());
        watch->ready = [this] { return installed; };
        if (!show) return;
        view.show();
        waitExposed(view);
    }
    size_t rows() const { return model.rows(); }

    // Runs the query and returns when the view has been painted with its rows.
    void load(const VisitQuery &query) {
        std::vector<QByteArray> params;
        for (const QVariant &p : query.params)
            params.push_back(p.toString().toUtf8());
        installed = false;
        watch->arm();
        model.replace(bare.store(query.sql.toUtf8(), params));
        installed = true;
        if (!view.isVisible()) view.show();
        watch->wait();
    }
};

// The Qt SQL peer's connection: Qt SQL's MySQL driver, the same server and account, over TLS
// checked against the same authority.
struct PeerDatabase {
    QString name = QStringLiteral("peer");

    explicit PeerDatabase(const ConnectionParams &p) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(p.host);
        db.setPort(int(p.port));
        db.setUserName(p.user);
        db.setPassword(p.password);
        db.setDatabaseName(p.database);
        if (!p.tlsCa.isEmpty()) db.setConnectOptions(QStringLiteral("SSL_CA=") + p.tlsCa);
        if (!db.open()) qFatal("peer connection: %s", qPrintable(db.lastError().text()));
    }
    ~PeerDatabase() { QSqlDatabase::removeDatabase(name); }
    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }
    // The session's cipher: how the peer's bytes travel.
    QString cipher() const {
        QSqlQuery q(database());
        if (!q.exec(QStringLiteral("show session status like 'Ssl_cipher'")) || !q.next())
            return {};
        return q.value(1).toString();
    }
};

// The Qt SQL peer, as a small Qt program shows a list: the statement prepared with the same
// parameters as a QSqlQuery, set on a QSqlQueryModel, fetched to its end (the model fetches
// 256 rows at a time as the view asks; a list that shows every visit asks for all of them),
// in a plain QTableView of the grid's shape, the result's columns that the grid does not show
// hidden, the others in its order, widths and titles. Shown at once, or by its first load.
struct PeerList {
    const PeerDatabase &peer;
    GridShape shape;
    QSqlQueryModel model;
    QTableView view;
    std::unique_ptr<PaintWatch> watch;
    bool installed = false;

    PeerList(const PeerDatabase &database, const GridShape &gridShape, bool show = true)
        : peer(database), shape(gridShape) {
        view.setModel(&model);
        shape.apply(view);
        watch = std::make_unique<PaintWatch>(view.viewport());
        watch->ready = [this] { return installed; };
        if (!show) return;
        view.show();
        waitExposed(view);
    }
    ~PeerList() { model.clear(); }
    size_t rows() const { return size_t(model.rowCount()); }

    void load(const VisitQuery &query) {
        installed = false;
        watch->arm();
        QSqlQuery q(peer.database());
        if (!q.prepare(query.sql)) qFatal("peer prepare: %s", qPrintable(q.lastError().text()));
        for (const QVariant &p : query.params)
            q.addBindValue(p);
        if (!q.exec()) qFatal("peer execute: %s", qPrintable(q.lastError().text()));
        model.setQuery(std::move(q));
        while (model.canFetchMore())
            model.fetchMore();
        if (model.lastError().isValid())
            qFatal("peer fetch: %s", qPrintable(model.lastError().text()));
        QHeaderView *header = view.horizontalHeader();
        const QSqlRecord record = model.record();
        for (int s = 0; s < record.count(); ++s)
            header->setSectionHidden(s, true);
        for (int c = 0; c < VisitColumnCount; ++c) {
            const int logical = record.indexOf(QLatin1String(VisitColumns[c]));
            if (logical < 0) qFatal("peer: no column %s", VisitColumns[c]);
            header->moveSection(header->visualIndex(logical), c);
            header->setSectionHidden(logical, false);
            header->resizeSection(logical, shape.widths.at(size_t(c)));
            model.setHeaderData(logical, Qt::Horizontal, QString::fromUtf8(VisitTitles[c]));
        }
        installed = true;
        if (!view.isVisible()) view.show();
        watch->wait();
    }
};

// The statements' time-out over a million visits, in seconds.
constexpr unsigned HugeTimeout = 120;

// A list measure: what the product does in a round, and the query the others run.
struct ListMeasure {
    QString name;
    QString searchText;   // empty: the list of active visits
    bool inTexts = false; // the search in the visits' texts, not by entity name
};
const ListMeasure ListMeasures[] = {
    {QStringLiteral("visit-list-open"), {}},
    {QStringLiteral("visit-search-narrow"), QStringLiteral("UBERABA")},
    {QStringLiteral("visit-search-wide"), QStringLiteral("PREFEITURA")},
    {QStringLiteral("visit-search-wide-1m"), QStringLiteral("PREFEITURA")},
    // A contract's number and a word of the services: the visits of two entities (the
    // contract 150 and the bidding process 150) whose services left something pending.
    {QStringLiteral("visit-text-search-1m"), QStringLiteral("pendências 150"), true},
};
const ListMeasure &listMeasure(const QString &name) {
    for (const ListMeasure &m : ListMeasures)
        if (m.name == name) return m;
    qFatal("no list measure %s", qPrintable(name));
}
VisitQuery listQuery(const ListMeasure &m) {
    if (m.searchText.isEmpty()) return *VisitQueries::activeList(benchAdmin());
    return m.inTexts ? *VisitQueries::textSearch(benchAdmin(), m.searchText)
                     : VisitQueries::nameSearch(m.searchText);
}
double productRound(ProductList &product, const ListMeasure &m) {
    return m.searchText.isEmpty() ? product.open() : product.search(m.searchText, m.inTexts);
}
template <class List> double listRound(List &list, const ListMeasure &m) {
    const VisitQuery query = listQuery(m);
    QElapsedTimer clock;
    clock.start();
    list.load(query);
    return msSince(clock);
}

// One round of a list measure in a fresh process (the child), of one side: "product", "bare"
// or "peer". The list's first statement is inside the round: opening the list (the screen or
// view built and shown, its list loaded, until its grid is painted), or a search typed into
// a list shown without rows. Each side is connected before, as a program whose user has
// logged in. Prints "ms resident-growth-MB": the time, and how much the process's resident
// memory grew over the round (the rows held, on screen).
int oneRoundChild(int argc, char **argv) {
    QApplication app(argc, argv);
    applyTheme(app);
    const ListMeasure &m = listMeasure(QString::fromLocal8Bit(argv[2]));
    const QByteArray side = argv[3];
    const bool opening = m.searchText.isEmpty();
    ConnectionParams params = TestDatabase::serverParams();
    params.database = qEnvironmentVariable("VISITAS_BENCH_DATABASE");
    if (m.name.endsWith(QLatin1String("-1m"))) params.timeoutSeconds = HugeTimeout;
    const GridShape shape = GridShape::parse(qEnvironmentVariable("VISITAS_BENCH_GRID"));
    double ms = 0, before = 0, after = 0;
    // Opening: everything from the list's creation; a search: the search typed.
    const auto round = [&](auto &&show, auto &&search) {
        if (opening) {
            before = residentMb("VmRSS:");
            QElapsedTimer clock;
            clock.start();
            auto list = show();
            ms = msSince(clock);
            after = residentMb("VmRSS:");
        } else {
            auto list = show();
            before = residentMb("VmRSS:");
            ms = search(*list);
            after = residentMb("VmRSS:");
        }
    };
    if (side == "product") {
        Tfdm dataModule(nullptr, QStringLiteral("/nonexistent/Conexao.ini"));
        dataModule.conexao.setParams(params);
        dataModule.conexao.query(QStringLiteral("select 1"));
        fdm = &dataModule;
        round(
            [&] {
                return std::make_unique<ProductList>(opening ? ProductList::Show::Opening
                                                             : ProductList::Show::Empty);
            },
            [&](ProductList &list) { return productRound(list, m); });
        fdm = nullptr;
    } else if (side == "bare") {
        Bare bare(params);
        round(
            [&] {
                auto list = std::make_unique<BareList>(bare, shape, !opening);
                if (opening) list->load(listQuery(m));
                return list;
            },
            [&](BareList &list) { return listRound(list, m); });
    } else {
        PeerDatabase peer(params);
        round(
            [&] {
                auto list = std::make_unique<PeerList>(peer, shape, !opening);
                if (opening) list->load(listQuery(m));
                return list;
            },
            [&](PeerList &list) { return listRound(list, m); });
    }
    QTextStream(stdout)
        << QStringLiteral("%1 %2\n").arg(ms, 0, 'f', 2).arg(after - before, 0, 'f', 1);
    return 0;
}

struct ChildRound {
    double ms = 0;
    double residentMb = 0;
};
ChildRound childRound(const QString &name, const char *side, const QString &database,
                      const GridShape &shape) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VISITAS_BENCH_DATABASE"), database);
    env.insert(QStringLiteral("VISITAS_BENCH_GRID"), shape.text());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--one-round"), name, QString::fromLatin1(side)});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        qFatal("one-round child failed: %s %s", qPrintable(name), side);
    const QStringList figures = QString::fromLocal8Bit(child.readAllStandardOutput())
                                    .trimmed()
                                    .split(u' ', Qt::SkipEmptyParts);
    return {figures.value(0).toDouble(), figures.value(1).toDouble()};
}

// "NAME: product X ms, REFERENCE Y ms, ratio Z", as compare prints it.
void printRatio(const QString &name, double product, double other, const QString &unit,
                const QString &reference) {
    const int digits = unit == QLatin1String("MB") ? 1 : 2;
    out << QStringLiteral("%1: product %2 %3, %4 %5 %3, ratio %6\n")
               .arg(name)
               .arg(product, 0, 'f', digits)
               .arg(unit, reference)
               .arg(other, 0, 'f', digits)
               .arg(other > 0 ? product / other : 0.0, 0, 'f', 2);
    out.flush();
}

// The goals of the list measures: the product at most 1.1 times the bare program's time, and
// at most as long as the Qt SQL peer.
constexpr double BareGoal = 1.1;
constexpr double PeerGoal = 1.0;

// A list measure: `rounds` rounds of each side in this process (the product, the bare program
// and, when given, the Qt SQL peer), each round in another order of the sides, then the first
// round of each in a fresh process (cold) beside the medians. `untilSameVerdict`: more rounds,
// `rounds` at a time, until two in a row give the same verdict on the goals (at most four).
void runListMeasure(const QString &name, int rounds, ProductList &product, BareList &bareList,
                    PeerList *peerList, const QString &database, int coldRounds = 1,
                    bool untilSameVerdict = false) {
    if (!wanted(name)) return;
    const ListMeasure &m = listMeasure(name);
    std::vector<double> p, b, q;
    int turn = 0;
    const auto batch = [&] {
        for (int i = 0; i < rounds; ++i, ++turn) {
            const int sides = peerList ? 3 : 2;
            for (int k = 0; k < sides; ++k) {
                switch ((turn + k) % sides) {
                case 0:
                    p.push_back(productRound(product, m));
                    break;
                case 1:
                    b.push_back(listRound(bareList, m));
                    break;
                default:
                    q.push_back(listRound(*peerList, m));
                }
            }
        }
    };
    const auto verdict = [&] {
        const double mp = median(p);
        return std::pair(mp <= BareGoal * median(b), !peerList || mp <= PeerGoal * median(q));
    };
    const auto progress = [&] {
        if (!untilSameVerdict) return;
        out << QStringLiteral("  (after %1 rounds: ratio to bare %2, to the peer %3)\n")
                   .arg(p.size())
                   .arg(median(p) / median(b), 0, 'f', 2)
                   .arg(peerList ? median(p) / median(q) : 0.0, 0, 'f', 2);
        out.flush();
    };
    batch();
    progress();
    for (int more = 1; untilSameVerdict && more < 4; ++more) {
        const auto before = verdict();
        batch();
        progress();
        if (verdict() == before) break;
    }
    if (qEnvironmentVariableIsSet("VISITAS_BENCH_ROUNDS")) {
        const auto figures = [](const std::vector<double> &v) {
            QString line;
            for (double x : v)
                line += QStringLiteral(" %1").arg(x, 0, 'f', 2);
            return line;
        };
        out << QStringLiteral("  rounds product%1 | bare%2").arg(figures(p), figures(b))
            << (peerList ? QStringLiteral(" | peer") + figures(q) : QString()) << '\n';
    }
    printRatio(name, median(p), median(b), QStringLiteral("ms"), QStringLiteral("bare"));
    if (peerList)
        printRatio(name + QStringLiteral("-qtsql"), median(p), median(q), QStringLiteral("ms"),
                   QStringLiteral("peer"));
    if (untilSameVerdict) {
        const auto [bareMet, peerMet] = verdict();
        out << QStringLiteral("  (verdict after %1 rounds: the product %2 %3 times the bare "
                              "program's time%4)\n")
                   .arg(p.size())
                   .arg(bareMet ? QStringLiteral("within") : QStringLiteral("over"))
                   .arg(BareGoal, 0, 'f', 1)
                   .arg(peerList
                            ? QStringLiteral(", %1 %2 times the peer's")
                                  .arg(peerMet ? QStringLiteral("within") : QStringLiteral("over"))
                                  .arg(PeerGoal, 0, 'f', 1)
                            : QString());
    }

    const GridShape shape = GridShape::of(*product.list->gridvisita);
    std::vector<const char *> sides{"product", "bare"};
    if (peerList) sides.push_back("peer");
    std::vector<std::vector<double>> coldMs(sides.size()), coldMb(sides.size());
    for (int i = 0; i < coldRounds; ++i) {
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t side = (size_t(i) + k) % sides.size();
            const ChildRound r = childRound(name, sides[side], database, shape);
            coldMs[side].push_back(r.ms);
            coldMb[side].push_back(r.residentMb);
        }
    }
    const size_t productRows = product.rows(), bareRows = bareList.rows(),
                 peerRows = peerList ? peerList->rows() : productRows;
    if (productRows != bareRows || productRows != peerRows)
        out << QStringLiteral("  (rows differ: product %1, bare %2, peer %3)\n")
                   .arg(productRows)
                   .arg(bareRows)
                   .arg(peerRows);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    out << QStringLiteral("  (%1 rows; first round in a fresh process: product %2 ms, bare %3 "
                          "ms, ratio %4; resident growth product %5 MB, bare %6 MB, ratio %7)\n")
               .arg(productRows)
               .arg(median(coldMs[0]), 0, 'f', 2)
               .arg(median(coldMs[1]), 0, 'f', 2)
               .arg(ratio(median(coldMs[0]), median(coldMs[1])), 0, 'f', 2)
               .arg(median(coldMb[0]), 0, 'f', 1)
               .arg(median(coldMb[1]), 0, 'f', 1)
               .arg(ratio(median(coldMb[0]), median(coldMb[1])), 0, 'f', 2);
    if (peerList) {
        printRatio(name + QStringLiteral("-qtsql-memory"), median(coldMb[0]), median(coldMb[2]),
                   QStringLiteral("MB"), QStringLiteral("peer"));
        out << QStringLiteral("  (first round in a fresh process: product %1 ms, peer %2 ms, "
                              "ratio %3)\n")
                   .arg(median(coldMs[0]), 0, 'f', 2)
                   .arg(median(coldMs[2]), 0, 'f', 2)
                   .arg(ratio(median(coldMs[0]), median(coldMs[2])), 0, 'f', 2);
    }
    if (qEnvironmentVariableIsSet("VISITAS_BENCH_ROUNDS")) {
        for (size_t k = 0; k < sides.size(); ++k) {
            QString line = QStringLiteral("  fresh processes %1:").arg(QLatin1String(sides[k]));
            for (size_t i = 0; i < coldMs[k].size(); ++i)
                line += QStringLiteral(" %1 ms %2 MB;")
                            .arg(coldMs[k][i], 0, 'f', 2)
                            .arg(coldMb[k][i], 0, 'f', 1);
            out << line << '\n';
        }
    }
    out.flush();
}

// ---- attaching a file ------------------------------------------------------------------------

// The 10 MB scanned sheet of the attachment measures. A scan does not compress: random bytes
// between a PDF's first and last lines.
void writeScannedSheet(const QString &path) {
    QFile pdf(path);
    if (!pdf.open(QIODevice::WriteOnly)) qFatal("cannot write the sheet");
    pdf.write("%PDF-1.4\n");
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (int mb = 0; mb < 10; ++mb) {
        random.fillRange(reinterpret_cast<quint32 *>(block.data()),
                         block.size() / int(sizeof(quint32)));
        pdf.write(block);
    }
    pdf.write("\n%%EOF\n");
}

// The attachment measures' database: BRUNA's visit 1, the access rules, and the 10 MB sheet
// in a folder of its own.
struct AttachmentFiles {
    DataFixture files{DataFixture::Session::DatabaseAdministrator};
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("folha assinada.pdf"));

    AttachmentFiles() {
        addUser(files.db, {.cpf = QStringLiteral("222.222.222-22"),
                           .name = QStringLiteral("BRUNA"),
                           .access = QStringLiteral("ANALISTA")});
        addEntity(files.db, {.id = 1});
        addVisit(files.db, {.id = 1, .analystCpf = QStringLiteral("222.222.222-22")});
        files.db.installAccessRules();
        writeScannedSheet(path);
    }
    // Removes every file attached, as the administrators' removal does.
    void removeAll() {
        const ResultSet ids =
            files.db.query(QStringLiteral("select anex_int_id from visita_anexo"));
        for (const QVariantList &id : ids.rows) {
            files.db.exec(QStringLiteral("set @visitas_anexo_excluido = ?"), {id.value(0)});
            files.db.exec(QStringLiteral("delete from visita_anexo_parte where anex_int_id = ?"),
                          {id.value(0)});
            files.db.exec(QStringLiteral("delete from visita_anexo where anex_int_id = ?"),
                          {id.value(0)});
        }
    }
};

// One save of the memory measure in a fresh process (the child): the client's data module
// connected, nothing attached yet; its resident memory then (idle), and the most it held
// while attaching the file through the attachments' module. Prints "idle-MB peak-MB".
int attachmentMemoryChild(int argc, char **argv) {
    QApplication app(argc, argv);
    ConnectionParams params = TestDatabase::serverParams();
    params.database = qEnvironmentVariable("VISITAS_BENCH_DATABASE");
    Tfdm dataModule(nullptr, QStringLiteral("/nonexistent/Conexao.ini"));
    dataModule.conexao.setParams(params);
    dataModule.conexao.query(QStringLiteral("select 1"));
    CurrentUser bruna;
    bruna.assign(QStringLiteral("BRUNA"), QStringLiteral("222.222.222-22"),
                 QStringLiteral("ANALISTA"), QStringLiteral("SIM"));
    const double idle = residentMb("VmRSS:");
    resetPeakResident();
    Attachments::attach(dataModule.conexao, 1, QString::fromLocal8Bit(argv[2]), bruna);
    const double peak = residentMb("VmHWM:");
    QTextStream(stdout) << QStringLiteral("%1 %2\n").arg(idle, 0, 'f', 1).arg(peak, 0, 'f', 1);
    return 0;
}

// ---- first frame (run in a child process) ---------------------------------------------------

using firstframe::FrameApp;

int bareDialogChild(int argc, char **argv) {
    firstframe::clock().start();
    FrameApp app(argc, argv);
    return firstframe::showBareDialog(app);
}

// Starts `program` (this program unless named) with `arguments` and times it to its "frame".
double childFirstFrame(const QStringList &arguments,
                       const QString &program = QCoreApplication::applicationFilePath()) {
    QProcess child;
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    while (!child.canReadLine() && child.state() != QProcess::NotRunning)
        child.waitForReadyRead(10000);
    const double ms = msSince(clock);
    const QByteArray line = child.readLine().trimmed();
    child.waitForFinished(10000);
    if (line != "frame") qWarning("first frame: the child said '%s'", line.constData());
    return ms;
}

// ---- login to main window -----------------------------------------------------------------

// Times from the click on "Acessar" to the main window's first paint, then closes it.
class MainWindowWatch : public QObject {
public:
    QElapsedTimer clock;
    double shownMs = -1;
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Paint && shownMs < 0) {
            if (auto *main = qobject_cast<TF_Principal *>(object)) {
                shownMs = msSince(clock);
                QTimer::singleShot(0, main, [main] { main->close(); });
            }
        }
        return false;
    }
};

struct Office {
    DataFixture fx{DataFixture::Session::DatabaseAdministrator};
    std::unique_ptr<TF_Acesso> login;
    explicit Office(int visits) {
        // The history triggers would record every generated column of every row: the office
        // is filled without them, and they are back for the measures.
        for (const char *table : {"entidade", "responsavel", "visita"})
            for (const char *kind : {"inclusao", "alteracao"})
                fx.db.exec(QStringLiteral("drop trigger if exists %1_historico_%2")
                               .arg(QLatin1String(table), QLatin1String(kind)));
        addUser(fx.db);
        addReleasedVersion(fx.db);
        office::fillEntities(fx.db);
        office::fillRequesters(fx.db);
        office::fillVisits(fx.db, visits);
        fx.db.loadFile(QStringLiteral("history.sql"));
    }
    void showLogin() {
        fdm = fx.dm.get();
        login = std::make_unique<TF_Acesso>(*fdm);
        F_Acesso = login.get();
        login->show();
        QApplication::processEvents();
        login->edcpf->setFocus();
        login->edcpf->setCursorPosition(0);
        QTest::keyClicks(login->edcpf, QStringLiteral("11111111111"));
        login->edsenha->setFocus();
        QTest::keyClicks(login->edsenha, QStringLiteral("demo"));
    }
    double loginToMainWindow(MainWindowWatch &watch) {
        fdm = fx.dm.get();
        F_Acesso = login.get();
        watch.shownMs = -1;
        watch.clock.start();
        login->btnacessar->click();
        if (watch.shownMs < 0) qWarning("login: the main window did not show");
        return watch.shownMs;
    }
};

// The server's InnoDB buffer pool raised to `mb` for the measures that need it (the server
// resizes it online), and set back afterwards; said in the output. Left as it is, and said,
// when it is larger already or the account may not change it.
class BufferPool {
public:
    BufferPool(TestDatabase &db, qint64 mb) : m_db(db) {
        m_before = size();
        if (m_before >= mb << 20) {
            out << QStringLiteral("  (the server's buffer pool: %1 MB)\n").arg(m_before >> 20);
            return;
        }
        try {
            resize(mb << 20);
            m_raised = true;
            out << QStringLiteral("  (the server's buffer pool raised from %1 MB to %2 MB for "
                                  "these measures)\n")
                       .arg(m_before >> 20)
                       .arg(size() >> 20);
        } catch (const DbError &e) {
            out << QStringLiteral("  (the server's buffer pool stays at %1 MB: %2)\n")
                       .arg(m_before >> 20)
                       .arg(e.message());
        }
        out.flush();
    }
    ~BufferPool() {
        if (!m_raised) return;
        try {
            resize(m_before);
            out << QStringLiteral("  (the server's buffer pool set back to %1 MB)\n")
                       .arg(size() >> 20);
        } catch (const DbError &e) {
            out << QStringLiteral("  (the server's buffer pool was not set back: %1)\n")
                       .arg(e.message());
        }
        out.flush();
    }
    BufferPool(const BufferPool &) = delete;
    BufferPool &operator=(const BufferPool &) = delete;

private:
    qint64 size() {
        return m_db.scalar(QStringLiteral("select @@global.innodb_buffer_pool_size")).toLongLong();
    }
    // Resizing runs in the server's background: waits until it has ended (a minute at most).
    void resize(qint64 bytes) {
        m_db.exec(QStringLiteral("set global innodb_buffer_pool_size = %1").arg(bytes));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            const ResultSet status = m_db.query(
                QStringLiteral("show global status like 'Innodb_buffer_pool_resize_status'"));
            const QString text =
                status.rows.empty() ? QString() : status.rows.front().value(1).toString();
            if (text.isEmpty() || text.contains(QLatin1String("Completed"), Qt::CaseInsensitive))
                break;
            QThread::msleep(200);
        }
    }
    TestDatabase &m_db;
    qint64 m_before = 0;
    bool m_raised = false;
};

// The measures that need the office of 100,000 visits.
const char *const OfficeMeasures[] = {
    "visit-list-open",   "visit-search-narrow",    "visit-search-wide", "visit-search-typing",
    "visit-rows-memory", "weekday-backfill-10k",   "login-main-window", "export-xlsx-100k",
    "panel-open-100k",   "panel-open-100k-analyst"};

} // namespace

int main(int argc, char **argv) {
    // As the client does; it applies to both sides, which share this process.
    keepFreedMemoryForReuse();
    if (argc > 1 && qstrcmp(argv[1], "--first-frame-product") == 0)
        return loginFirstFrame(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--first-frame-bare") == 0) return bareDialogChild(argc, argv);
    if (argc > 3 && qstrcmp(argv[1], "--one-round") == 0) return oneRoundChild(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--attachment-memory") == 0)
        return attachmentMemoryChild(argc, argv);

    QApplication app(argc, argv);
    // The client's own look, whose painting both sides of the list measures pay for.
    applyTheme(app);
    const int scale = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1;
    // Only the start-up measure does without the 100,000 visits: it reads the version alone.
    const bool needVisits =
        std::any_of(std::begin(OfficeMeasures), std::end(OfficeMeasures),
                    [](const char *name) { return wanted(QLatin1String(name)); });
    QElapsedTimer fillClock;
    fillClock.start();
    Office big(needVisits ? 100000 : 100);
    if (needVisits)
        out << QStringLiteral("generated 200 entities, 4,000 requesters, 100,000 visits in %1 s\n")
                   .arg(fillClock.elapsed() / 1000.0, 0, 'f', 1);
    out.flush();

    fdm = big.fx.dm.get();
    Bare bare(big.fx.db.params());
    const CurrentUser admin = benchAdmin();
    {
        // The visit list's own queries, as an administrator runs them, through the screen.
        const bool lists = wanted(QStringLiteral("visit-list-open")) ||
                           wanted(QStringLiteral("visit-search-narrow")) ||
                           wanted(QStringLiteral("visit-search-wide"));
        std::unique_ptr<ProductList> product;
        std::unique_ptr<BareList> bareList;
        std::unique_ptr<PeerDatabase> peer;
        std::unique_ptr<PeerList> peerList;
        if (lists) {
            product = std::make_unique<ProductList>();
            const GridShape shape = GridShape::of(*product->list->gridvisita);
            bareList = std::make_unique<BareList>(bare, shape);
            peer = std::make_unique<PeerDatabase>(big.fx.db.params());
            out << QStringLiteral("  (the Qt SQL peer: driver QMYSQL, TLS %1)\n")
                       .arg(peer->cipher());
            peerList = std::make_unique<PeerList>(*peer, shape);
        }
        const QString database = big.fx.db.name();
        runListMeasure(QStringLiteral("visit-list-open"), 41 * scale, *product, *bareList,
                       peerList.get(), database, 3);
        runListMeasure(QStringLiteral("visit-search-narrow"), 15 * scale, *product, *bareList,
                       nullptr, database);
        runListMeasure(QStringLiteral("visit-search-wide"), 9 * scale, *product, *bareList,
                       peerList.get(), database, 3);
    }

    if (wanted(QStringLiteral("visit-search-wide-1m")) ||
        wanted(QStringLiteral("visit-text-search-1m"))) {
        // The wide search over a million visits (about 555,000 rows), and a search of two
        // words in their texts, through the screen.
        // On a server whose buffer pool holds the million visits, as an office's server
        // sized for its data: with the default 128 MB each sort reads the table from disk.
        const BufferPool pool(big.fx.db, 2048);
        QElapsedTimer hugeClock;
        hugeClock.start();
        Office huge(1000000);
        out << QStringLiteral("generated 1,000,000 visits in %1 s\n")
                   .arg(hugeClock.elapsed() / 1000.0, 0, 'f', 1);
        out.flush();
        // Sorting a million visits takes the server about twenty seconds on a busy machine:
        // the office's settings give statements two minutes (the Timeout key), not 30 seconds.
        ConnectionParams hugeParams = huge.fx.db.params();
        hugeParams.timeoutSeconds = HugeTimeout;
        huge.fx.dm->conexao.setParams(hugeParams);
        fdm = huge.fx.dm.get();
        {
            Bare hugeBare(huge.fx.db.params());
            ProductList product;
            const GridShape shape = GridShape::of(*product.list->gridvisita);
            BareList bareList(hugeBare, shape);
            std::unique_ptr<PeerDatabase> hugePeer;
            std::unique_ptr<PeerList> peerList;
            if (wanted(QStringLiteral("visit-search-wide-1m"))) {
                hugePeer = std::make_unique<PeerDatabase>(huge.fx.db.params());
                peerList = std::make_unique<PeerList>(*hugePeer, shape);
            }
            const QVariant tableMb = huge.fx.db.scalar(QStringLiteral(
                "select round((data_length + index_length) / 1048576) from "
                "information_schema.tables where table_schema = database() and table_name = "
                "'visita'"));
            out << QStringLiteral("  (the visits' table: %1 MB)\n").arg(tableMb.toLongLong());
            runListMeasure(QStringLiteral("visit-search-wide-1m"), 3 * scale, product, bareList,
                           peerList.get(), huge.fx.db.name(), 3, true);
            if (wanted(QStringLiteral("visit-text-search-1m"))) {
                // The texts' full-text index (migration 0003) is what the search runs on.
                const QVariant index = huge.fx.db.scalar(QStringLiteral(
                    "select count(*) from information_schema.statistics where table_schema = "
                    "database() and table_name = 'visita' and index_name = 'visita_textos' "
                    "and index_type = 'FULLTEXT'"));
                if (index.toInt() != 3)
                    qFatal("visit-text-search-1m: the visits have no full-text index");
                const ListMeasure &m = listMeasure(QStringLiteral("visit-text-search-1m"));
                const VisitQuery query = *VisitQueries::textSearch(admin, m.searchText);
                const QVariant found = huge.fx.db.scalar(
                    QStringLiteral("select count(*) from visita where match(visi_var_local, "
                                   "visi_txt_tarefasrealizadas, visi_txt_objetocontrato) "
                                   "against (? in boolean mode)"),
                    {query.params.value(0)});
                out << QStringLiteral("  (\"%1\", searched as \"%2\": %3 visits hold both "
                                      "words; the list shows the best %4)\n")
                           .arg(m.searchText, query.params.value(0).toString())
                           .arg(found.toLongLong())
                           .arg(VisitQueries::ListLimit);
                out.flush();
                // The million visits were just written: for a while the server purges their
                // transactions' history, and the pages of the visits the search ranks are not in
                // its memory yet. The rounds start when the purge is done and after one search
                // untimed, as on an office's server that has been running.
                QElapsedTimer quiet;
                quiet.start();
                while (quiet.elapsed() < 300000 &&
                       huge.fx.db
                               .query(QStringLiteral(
                                   "show global status like 'Innodb_history_list_length'"))
                               .rows.front()
                               .value(1)
                               .toLongLong() > 100)
                    QThread::msleep(500);
                huge.fx.db.query(query.sql, query.params);
                if (qEnvironmentVariableIsSet("VISITAS_BENCH_ROUNDS"))
                    out << QStringLiteral(
                               "  (the rounds start %1 s after the visits were written)\n")
                               .arg(quiet.elapsed() / 1000.0, 0, 'f', 1);
                runListMeasure(m.name, 7 * scale, product, bareList, nullptr, huge.fx.db.name(), 3);
            }
        }
        fdm = big.fx.dm.get();
    }

    if (wanted(QStringLiteral("visit-search-typing"))) {
        // A ten-letter entity name typed one key at a time into the visit list: the longest
        // time one keystroke holds the UI thread (the key and the events it leaves behind).
        currentUser() = admin;
        auto list = std::make_unique<TFConsulta_Visita>(*fdm);
        list->show();
        QApplication::processEvents();
        const QString name = QStringLiteral("PREFEITURA");
        double longest = 0;
        for (const QChar key : name) {
            QElapsedTimer clock;
            clock.start();
            QTest::keyClick(list->edlocalizar, key.toLatin1());
            QApplication::processEvents();
            longest = std::max(longest, msSince(clock));
        }
        // The rows of the last text are installed on the UI thread when they arrive: that
        // counts as a block too (the waiting between the event rounds does not).
        while (list->searchPending()) {
            QThread::msleep(1);
            QElapsedTimer clock;
            clock.start();
            QApplication::processEvents();
            longest = std::max(longest, msSince(clock));
        }
        Dataset expected(&fdm->conexao, QStringLiteral("expected"));
        const VisitQuery last = VisitQueries::nameSearch(name);
        expected.load(last.sql, last.params);
        bool same = fdm->tbvisita.params() == last.params &&
                    fdm->tbvisita.recordCount() == expected.recordCount();
        const int id = fdm->tbvisita.fieldIndex(QStringLiteral("visi_int_id"));
        const int expectedId = expected.fieldIndex(QStringLiteral("visi_int_id"));
        for (int r = 0; same && r < expected.recordCount(); ++r)
            same = fdm->tbvisita.valueAt(r, id) == expected.valueAt(r, expectedId);
        if (!same) qFatal("visit-search-typing: the list does not hold the rows of the last text");
        out << QStringLiteral("visit-search-typing: longest block %1 ms (%2 rows)\n")
                   .arg(longest, 0, 'f', 1)
                   .arg(expected.recordCount());
        out.flush();
        expected.close();
        fdm->tbvisita.close();
    }

    if (wanted(QStringLiteral("visit-rows-memory"))) {
        const QString all = QStringLiteral("select '1' as marcar, visita.* from visita");
        Dataset &ds = fdm->tbvisita;
        compare(
            QStringLiteral("visit-rows-memory"), 3,
            [&] {
                ds.close();
                const double before = heapBytes();
                ds.load(all);
                const double held = heapBytes() - before;
                ds.close();
                return held / 1e6;
            },
            [&] {
                const double before = heapBytes();
                BareRows rows;
                bare.fetch(all.toUtf8(), {}, &rows);
                return (heapBytes() - before) / 1e6;
            },
            QStringLiteral("MB"));
        ds.close();
    }

    if (wanted(QStringLiteral("export-xlsx-100k"))) {
        // The visit list's search that returns every visit, written to a workbook as its
        // " Exportar  |  *" button does: the load and the export, against a bare program that
        // reads the same rows and writes the same cells.
        currentUser() = admin;
        TFConsulta_Visita list(*fdm);
        const VisitQuery every = VisitQueries::nameSearch(QString());
        std::vector<QByteArray> bareParams;
        for (const QVariant &p : every.params)
            bareParams.push_back(p.toString().toUtf8());
        QTemporaryDir dir;
        const QString productPath = dir.filePath(QStringLiteral("produto.xlsx"));
        const QByteArray barePath = QFile::encodeName(dir.filePath(QStringLiteral("bare.xlsx")));
        size_t productRows = 0, bareRows = 0;
        double held = 0, peak = 0;
        compare(
            QStringLiteral("export-xlsx-100k"), 5 * scale,
            [&] {
                fdm->tbvisita.close();
                QElapsedTimer clock;
                clock.start();
                fdm->tbvisita.load(every.sql, every.params);
                const double loaded = residentMb("VmRSS:");
                resetPeakResident();
                GridExport::writeWithProgress(&list, *list.gridvisita, productPath);
                const double ms = msSince(clock);
                held = loaded;
                peak = residentMb("VmHWM:");
                productRows = size_t(fdm->tbvisita.recordCount());
                return ms;
            },
            [&] {
                QElapsedTimer clock;
                clock.start();
                bareRows = bareExport(bare.mysql, every.sql.toUtf8(), bareParams, barePath);
                return msSince(clock);
            });
        out << QStringLiteral("  (%1 rows, bare %2; resident memory with the rows held %3 MB, "
                              "at most %4 MB while exporting; files %5 and %6 KB)\n")
                   .arg(productRows)
                   .arg(bareRows)
                   .arg(held, 0, 'f', 1)
                   .arg(peak, 0, 'f', 1)
                   .arg(QFileInfo(productPath).size() / 1024)
                   .arg(QFileInfo(QFile::decodeName(barePath)).size() / 1024);
        out.flush();
        fdm->tbvisita.close();
    }

    // The panel's three grouped statements over every visit (ten years, 100,000 visits),
    // through the data module, for an administrator and for an analyst (a quarter of the
    // visits are hers), against the panel's first statements run bare: grouped by the names,
    // reading every visit's row.
    for (const bool asAnalyst : {false, true}) {
        const QString name = asAnalyst ? QStringLiteral("panel-open-100k-analyst")
                                       : QStringLiteral("panel-open-100k");
        if (!wanted(name)) continue;
        CurrentUser user = admin;
        if (asAnalyst)
            user.assign(QStringLiteral("ANA PAULA FERREIRA"), QStringLiteral("222.222.222-22"),
                        QStringLiteral("ANALISTA"), QStringLiteral("SIM"));
        const Panel::Filter all{QDate(2016, 1, 1), QDate(2026, 12, 31), VisitQueries::Todas};
        const QString range = QStringLiteral(
            " from visita where visita.visi_var_status %1 and visita.visi_dte_datavisita between "
            "? and ?%2");
        const QString own = asAnalyst ? VisitQueries::OwnWorkCondition : QString();
        QVariantList params{QStringLiteral("2016-01-01"), QStringLiteral("2026-12-31")};
        if (asAnalyst) params << user.cpf;
        const std::vector<Query> original{
            {QStringLiteral("select year(visita.visi_dte_datavisita) as ano, "
                            "month(visita.visi_dte_datavisita) as mes, "
                            "sum(visita.visi_var_status = 'ATIVA') as ativas, "
                            "sum(visita.visi_var_status = 'CANCELADA') as canceladas") +
                 range.arg(QStringLiteral("in ('ATIVA', 'CANCELADA')"), own) +
                 QStringLiteral(" group by ano, mes order by ano, mes"),
             params},
            {QStringLiteral("select max(visita.enti_var_numentidade) as numero, "
                            "max(visita.visi_var_nomeentidade) as entidade, count(*) as visitas, "
                            "max(visita.visi_var_local) as descricao") +
                 range.arg(QStringLiteral("= 'ATIVA'"), own) +
                 QStringLiteral(" group by visita.enti_int_id order by visitas desc, entidade "
                                "limit 10"),
             params},
            {QStringLiteral("select visita.visi_chr_cpftecnico as cpf, "
                            "max(visita.visi_var_nometecnico) as analista, count(*) as visitas") +
                 range.arg(QStringLiteral("= 'ATIVA'"), own) +
                 QStringLiteral(" group by visita.visi_chr_cpftecnico order by visitas desc, "
                                "analista"),
             params}};
        size_t months = 0;
        compare(
            name, 21 * scale,
            [&] {
                QElapsedTimer clock;
                clock.start();
                const auto figures = Panel::read(fdm->conexao, user, all);
                const double ms = msSince(clock);
                months = figures ? figures->months.size() : 0;
                return ms;
            },
            [&] {
                QElapsedTimer clock;
                clock.start();
                for (const Query &q : original) {
                    std::vector<QByteArray> values;
                    for (const QVariant &p : q.params)
                        values.push_back(p.toString().toUtf8());
                    bare.fetch(q.sql.toUtf8(), values);
                }
                return msSince(clock);
            });
        out << QStringLiteral("  (%1 months)\n").arg(months);
        out.flush();
    }

    if (wanted(QStringLiteral("weekday-backfill-10k"))) {
        // The weekday backfill of 10,000 visits (a few of them without a date, which keep an
        // empty weekday), against one set-based UPDATE of the same rows.
        const QString clear = QStringLiteral(
            "update visita set visi_var_diasemana = null where visi_int_id <= 10000");
        TF_Principal main(*fdm);
        compare(
            QStringLiteral("weekday-backfill-10k"), 5,
            [&] {
                big.fx.db.exec(clear);
                QElapsedTimer clock;
                clock.start();
                main.Preenche_DiaSemana();
                return msSince(clock);
            },
            [&] {
                big.fx.db.exec(clear);
                QElapsedTimer clock;
                clock.start();
                if (mysql_query(bare.mysql,
                                "update visita set visi_var_diasemana = case "
                                "dayofweek(visi_dte_datavisita) when 1 then 'DOMINGO' when 2 then "
                                "'SEGUNDA-FEIRA' when 3 then 'TERCA-FEIRA' when 4 then "
                                "'QUARTA-FEIRA' when 5 then 'QUINTA-FEIRA' when 6 then "
                                "'SEXTA-FEIRA' when 7 then 'SABADO' end where visi_var_diasemana "
                                "is null and visi_dte_datavisita is not null"))
                    qFatal("bare update: %s", mysql_error(bare.mysql));
                return msSince(clock);
            },
            QStringLiteral("ms"), QStringLiteral("set-based update"));
        const QVariant missing = big.fx.db.scalar(
            QStringLiteral("select count(*) from visita where visi_var_diasemana is null"));
        out << QStringLiteral("  (%1 visits without a date keep an empty weekday)\n")
                   .arg(missing.toInt());
    }

    if (wanted(QStringLiteral("visit-save-as-user"))) {
        // One visit saved as the visit form saves it (the next number, the registration's
        // columns, the post), by an analyst's own account, whose writes the server's
        // triggers check, against the same save by the database administrator, whose writes
        // they check for the numbering alone. Both over TLS, with the history recorded.
        DataFixture users;
        addUser(users.db, {.cpf = QStringLiteral("222.222.222-22"),
                           .name = QStringLiteral("BRUNA"),
                           .access = QStringLiteral("ANALISTA")});
        addEntity(users.db, {.id = 1, .analystCpf = QStringLiteral("222.222.222-22")});
        users.logIn(QStringLiteral("222.222.222-22"));
        const CurrentUser analyst = currentUser();
        Tfdm admin(nullptr, users.dm->settingsPath());
        admin.conexao.setParams(users.db.params());
        auto save = [&](Tfdm &dm) {
            Dataset &visits = dm.tbvisita;
            if (!visits.isOpen()) visits.openWithoutRows();
            QElapsedTimer clock;
            clock.start();
            visits.append();
            visits.setValue(QStringLiteral("enti_int_id"), 1);
            visits.setValue(QStringLiteral("visi_dte_datavisita"), QDate::currentDate());
            visits.setValue(QStringLiteral("visi_txt_tarefasrealizadas"),
                            QStringLiteral("Treinamento do modulo de folha de pagamento, com a "
                                           "conferencia dos calculos de ferias e do decimo "
                                           "terceiro salario junto ao setor de pessoal."));
            Visits::fillRegistration(visits, analyst);
            Gerar_Codigo(TabelaCodigo::Visita, visits);
            visits.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
            Postar_ComCodigo(TabelaCodigo::Visita, visits);
            return msSince(clock);
        };
        compare(
            QStringLiteral("visit-save-as-user"), 41, [&] { return save(*users.dm); },
            [&] { return save(admin); }, QStringLiteral("ms"), QStringLiteral("administrator"));
        fdm = big.fx.dm.get();
    }

    if (wanted(QStringLiteral("attachment-save-10mb"))) {
        // A 10 MB scanned sheet attached to a visit as the ANEXOS tab attaches it (checked,
        // sent in parts in one transaction, hashed on the way), against a bare Connector/C
        // program sending the same bytes in the same parts through the same statements. Both
        // as the database administrator, over TLS, on the same tables and triggers; each
        // round's file removed afterwards, outside the clock.
        AttachmentFiles attachments;
        DataFixture &files = attachments.files;
        const QString &path = attachments.path;
        CurrentUser bruna;
        bruna.assign(QStringLiteral("BRUNA"), QStringLiteral("222.222.222-22"),
                     QStringLiteral("ANALISTA"), QStringLiteral("SIM"));
        Connection &product = files.dm->conexao;
        Bare bareSide(files.db.params());
        auto removeAll = [&] { attachments.removeAll(); };
        auto execBare = [&](const char *sql) {
            if (mysql_query(bareSide.mysql, sql)) qFatal("bare: %s", mysql_error(bareSide.mysql));
        };
        auto bareAttach = [&] {
            QElapsedTimer clock;
            clock.start();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the sheet");
            const qint64 size = file.size();
            execBare("select @@session.max_allowed_packet");
            MYSQL_RES *packet = mysql_store_result(bareSide.mysql);
            const qint64 part =
                Attachments::partSize(QByteArray(mysql_fetch_row(packet)[0]).toLongLong());
            mysql_free_result(packet);
            execBare("start transaction");
            const QByteArray header =
                QStringLiteral(
                    "insert into visita_anexo (visi_int_id, anex_var_nome, anex_var_tipo, "
                    "anex_int_tamanho, anex_chr_cpf, anex_dte_anexadodia) values (1, 'folha "
                    "assinada.pdf', 'application/pdf', %1, '222.222.222-22', now())")
                    .arg(size)
                    .toUtf8();
            execBare(header.constData());
            const unsigned long long id = mysql_insert_id(bareSide.mysql);
            MYSQL_STMT *insert = mysql_stmt_init(bareSide.mysql);
            const char *sql = "insert into visita_anexo_parte (anex_int_id, anpa_int_sequencia, "
                              "anpa_int_tamanho, anpa_blo_conteudo) values (?, ?, ?, ?)";
            if (mysql_stmt_prepare(insert, sql, qstrlen(sql)))
                qFatal("bare prepare: %s", mysql_stmt_error(insert));
            QCryptographicHash hash(QCryptographicHash::Sha256);
            QByteArray bytes(int(part), Qt::Uninitialized);
            long long anexo = static_cast<long long>(id), sequence = 0, length = 0;
            unsigned long blobLength = 0;
            MYSQL_BIND in[4] = {};
            in[0].buffer_type = MYSQL_TYPE_LONGLONG;
            in[0].buffer = &anexo;
            in[1].buffer_type = MYSQL_TYPE_LONGLONG;
            in[1].buffer = &sequence;
            in[2].buffer_type = MYSQL_TYPE_LONGLONG;
            in[2].buffer = &length;
            in[3].buffer_type = MYSQL_TYPE_BLOB;
            in[3].buffer = bytes.data();
            in[3].length = &blobLength;
            for (qint64 sent = 0; sent < size; ++sequence) {
                const qint64 n = file.read(bytes.data(), std::min(part, size - sent));
                if (n <= 0) qFatal("bare: short read");
                hash.addData(QByteArrayView(bytes.constData(), n));
                length = n;
                blobLength = static_cast<unsigned long>(n);
                in[3].buffer_length = blobLength;
                mysql_stmt_bind_param(insert, in);
                if (mysql_stmt_execute(insert)) qFatal("bare part: %s", mysql_stmt_error(insert));
                sent += n;
            }
            mysql_stmt_close(insert);
            const QByteArray close =
                QStringLiteral(
                    "update visita_anexo set anex_chr_sha256 = '%1' where anex_int_id = %2")
                    .arg(QString::fromLatin1(hash.result().toHex()))
                    .arg(id)
                    .toUtf8();
            execBare(close.constData());
            execBare("commit");
            return msSince(clock);
        };
        auto productAttach = [&] {
            QElapsedTimer clock;
            clock.start();
            Attachments::attach(product, 1, path, bruna);
            return msSince(clock);
        };
        product.query(QStringLiteral("select 1"));
        compare(
            QStringLiteral("attachment-save-10mb"), 11,
            [&] {
                const double ms = productAttach();
                removeAll();
                return ms;
            },
            [&] {
                const double ms = bareAttach();
                removeAll();
                return ms;
            },
            QStringLiteral("ms"), QStringLiteral("bare"));
        fdm = big.fx.dm.get();
    }

    if (wanted(QStringLiteral("attachment-save-10mb-memory"))) {
        // The memory a save holds above the client's idle memory, against the file's size:
        // each save in a fresh process (attachmentMemoryChild), whose peak is that save's
        // alone; the median of three.
        AttachmentFiles attachments;
        DataFixture &files = attachments.files;
        const QString &path = attachments.path;
        const double fileMb = double(QFileInfo(path).size()) / (1024 * 1024);
        std::vector<double> held;
        for (int i = 0; i < 3; ++i) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VISITAS_BENCH_DATABASE"), files.db.name());
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--attachment-memory"), path});
            if (!child.waitForFinished(600000) || child.exitCode() != 0)
                qFatal("attachment-save-10mb-memory: the child failed");
            const QStringList figures = QString::fromLocal8Bit(child.readAllStandardOutput())
                                            .trimmed()
                                            .split(u' ', Qt::SkipEmptyParts);
            held.push_back(figures.value(1).toDouble() - figures.value(0).toDouble());
            if (qEnvironmentVariableIsSet("VISITAS_BENCH_ROUNDS"))
                out << QStringLiteral("  round: idle %1 MB, at most %2 MB while saving\n")
                           .arg(figures.value(0), figures.value(1));
            attachments.removeAll();
        }
        out << QStringLiteral("attachment-save-10mb-memory: %1 MB above idle while saving, file "
                              "%2 MB, ratio %3\n")
                   .arg(median(held), 0, 'f', 1)
                   .arg(fileMb, 0, 'f', 1)
                   .arg(median(held) / fileMb, 0, 'f', 2);
        out.flush();
    }

    StatementBench::run(
        out,
        [](const QString &name, int rounds, const std::function<double()> &product,
           const std::function<double()> &bare) { compare(name, rounds, product, bare); },
        7 * scale);

    if (wanted(QStringLiteral("login-main-window"))) {
        Office small(100);
        MainWindowWatch watch;
        app.installEventFilter(&watch);
        big.showLogin();
        small.showLogin();
        compare(
            QStringLiteral("login-main-window"), 5, [&] { return big.loginToMainWindow(watch); },
            [&] { return small.loginToMainWindow(watch); }, QStringLiteral("ms"),
            QStringLiteral("100 visits"));
        app.removeEventFilter(&watch);
        big.login.reset();
        small.login.reset();
        fdm = big.fx.dm.get();
    }

    if (wanted(QStringLiteral("startup-first-frame")))
        compare(
            QStringLiteral("startup-first-frame"), 21,
            [&] { return childFirstFrame({QStringLiteral("--first-frame-product")}); },
            [&] { return childFirstFrame({QStringLiteral("--first-frame-bare")}); },
            QStringLiteral("ms"), QStringLiteral("bare dialog"));
    // Both sides as programs of their own, beside this one: the login linked as the client is
    // (bench_startup) against a bare program linked to Qt Widgets alone, so that what loading
    // the client's libraries costs counts too. The empty dialog (bench_bare_dialog), then the
    // dialog that shows the login's texts in its faces (bench_bare_text_dialog), so that what
    // showing any text costs a program is on both sides.
    const QString dir = QCoreApplication::applicationDirPath();
    const auto programLine = [&](const QString &name, const QString &bare, const QString &what) {
        if (!wanted(name)) return;
        compare(
            name, 21, [&] { return childFirstFrame({}, dir + QStringLiteral("/bench_startup")); },
            [&] { return childFirstFrame({}, dir + bare); }, QStringLiteral("ms"), what);
    };
    programLine(QStringLiteral("startup-first-frame-program"), QStringLiteral("/bench_bare_dialog"),
                QStringLiteral("bare dialog program"));
    programLine(QStringLiteral("startup-first-frame-text"),
                QStringLiteral("/bench_bare_text_dialog"),
                QStringLiteral("bare text dialog program"));
    StartupBench::run(out); // startup-login-ready, startup-ab-*
    ClusterBench::run(out); // cluster-save, cluster-failover
    return 0;
}
