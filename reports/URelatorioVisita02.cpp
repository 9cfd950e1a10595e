/*
 * Lays out the visits as a table with one line per dataset row. fill() only remembers the dataset,
 * and rlrelatorio() builds the fixed bands once, together with a blank detail line that the body
 * callback copies and completes for each row asked for. Titles, detail lines and column widths all
 * take their positions from BarLefts, which keeps the columns aligned. The row count is fixed when
 * the definition is built, but the texts are read later, so the dataset must stay alive and keep
 * its rows until the layout is finished.
 */
#include "reports/URelatorioVisita02.h"

#include "data/sql/Dataset.h"
#include "data/tables/CurrentUser.h"
#include "reports/Fonts.h"
#include "reports/ListingFaces.h"

#include <QLocale>
#include <array>

using namespace report;

namespace {

using namespace report::listing;

// The red bars between the columns.
constexpr std::array<qreal, 7> BarLefts{0, 60, 121, 208, 547, 793, 1045};

// One text column: the name of its element, the dataset field it shows and its left edge in report
// pixels.
struct Column {
    const char *name;
    const char *field;
    qreal left;
};
// The order matters: the body callback pairs entry i with the i-th text element of the line. Each
// text starts 3 to 7 pixels right of its red bar.
const Column Columns[] = {
    {"RLDBText14", "visi_int_id", 3},           {"RLDBText2", "enti_var_numentidade", 64},
    {"RLDBText5", "visi_dte_datavisita", 127},  {"RLDBText7", "visi_var_nomeentidade", 213},
    {"RLDBText1", "visi_var_nometecnico", 553}, {"RLDBText3", "visi_var_assinatura", 800},
};

// Where a column's text must stop: just before the next red bar.
qreal columnEnd(qreal left) {
    // Relies on BarLefts being in ascending order, as the first bar to the right wins. For left =
    // 64 the bars at 0 and 60 are passed over and 121 gives 120.
    for (qreal bar : BarLefts)
        if (bar > left) return bar - 1;
    // Reached only for a position at or beyond the last bar, where none of the Columns lies.
    return BarLefts.back();
}

} // namespace

TFRel_Visitas::TFRel_Visitas(const FirmSettings &firm) : m_firm(firm) {}

void TFRel_Visitas::fill(const Dataset *visits, const QString &printedBy, const QDateTime &when) {
    // Only the pointer is kept, and no row is read here. A null dataset gives a listing with no
    // lines and a count of 0.
    m_visits = visits;
    lbcolaborador = printedBy;
    printedAt = when;
}

ReportDefinition TFRel_Visitas::rlrelatorio() const {
    ReportDefinition report;
    report.title = QStringLiteral("Visitas Técnicas");
    report.author = currentUser().name;
    // The A4 sides of the portrait sheet exchanged; the landscape flag has to agree with them.
    report.pageSize = QSizeF(1123, 794);
    report.landscape = true;

    Band header{QStringLiteral("RLBand3"), 155, {true, true, false, false}, {}};
    header.elements << label(QStringLiteral("RLLabel20"), 348, 9,
                             QStringLiteral("ZENTARO SISTEMAS E SERVIÇOS CONTÁBEIS LTDA"), Narrow13)
                    << rule(QStringLiteral("RLLabel14"), 0, 21, 169)
                    << label(QStringLiteral("RLLabel13"), 308, 41, m_firm.identityLine(), Narrow9)
                    << label(QStringLiteral("RLLabel11"), 376, 59, m_firm.contactLine(), Narrow9)
                    << rule(QStringLiteral("RLLabel21"), -139, 81, 169)
                    << label(QStringLiteral("RLLabel5"), 433, 101,
                             QStringLiteral("VISITAS TÉCNICAS"), Narrow12)
                    << rule(QStringLiteral("RLLabel17"), -6, 114, 151);
    runRulesToEdge(header, Width);

    Band titles{QStringLiteral("RLBand1"), 23, {false, true, true, true}, {}};
    for (qreal left : BarLefts)
        titles.elements << bar(left, 0, 2, 22);
    titles.elements
        << label(QStringLiteral("RLLabel27"), 3, 3, QStringLiteral("VISITA Nº "), Narrow8Bold)
        << label(QStringLiteral("RLLabel1"), 64, 3, QStringLiteral("ENTIDADE"), Narrow8Bold)
        << label(QStringLiteral("RLLabel6"), 127, 3, QStringLiteral("DATA "), Narrow8Bold)
        << label(QStringLiteral("RLLabel9"), 216, 2, QStringLiteral("DESCRIÇÃO"), Narrow8Bold)
        << label(QStringLiteral("RLLabel3"), 553, 3, QStringLiteral("ANALISTA "), Narrow8Bold)
        << label(QStringLiteral("RLLabel2"), 800, 3, QStringLiteral("SOLICITANTE "), Narrow8Bold);
    // The column titles belong to the page header, so they come with it above the lines.
    report.pageHeader = [header, titles] { return QList<Band>{header, titles}; };

    // One detail line per row; its texts are the rows' display texts, read by index.
    Band line{QStringLiteral("RLBand2"), 20, {false, true, false, false}, {}};
    // The bars go in before the texts, because firstText counts on them being the first elements
    // of the line.
    for (qreal left : BarLefts)
        line.elements << bar(left, left == 208 ? 0 : 1, 2, 18);
    QList<int> fieldIndexes;
    for (const Column &column : Columns) {
        Element text = label(QString::fromLatin1(column.name), column.left, 1, QString(), Narrow8);
        // The first column starts at 3 and must end at 59, before the bar at 60, so it is 56 wide.
        text.rect.setWidth(columnEnd(column.left) - column.left);
        line.elements << text;
        // An index is added for every column, found or not, to keep this list in step with
        // Columns. The callback skips a negative one and the column stays blank.
        fieldIndexes << (m_visits ? m_visits->fieldIndex(QString::fromLatin1(column.field)) : -1);
    }
    // A local copy lets the callback capture the dataset pointer without capturing this object.
    const Dataset *visits = m_visits;
    const int firstText = int(BarLefts.size());
    report.bodyCount = visits ? visits->recordCount() : 0;
    // Works on a copy of the blank line, so no text carries over from one row to the next. With 7
    // bars in front, i = 1 fills element 8, the entity's number.
    report.body = [line, fieldIndexes, visits, firstText](int row) {
        Band band = line;
        for (int i = 0; i < fieldIndexes.size(); ++i)
            if (fieldIndexes[i] >= 0)
                band.elements[firstText + i].text = visits->displayTextAt(row, fieldIndexes[i]);
        return band;
    };

    // Every listed visit has an entity, so the count is the number of lines printed.
    Band count{QStringLiteral("RLBand4"), 28, {false, true, false, false}, {}};
    // Uses bodyCount, which therefore has to be set before this band is built.
    count.elements << bar(0, 2, 2, 18)
                   << label(QStringLiteral("RLDBResult1"), 3, 3, QString::number(report.bodyCount),
                            Narrow8Bold)
                   << bar(60, 2, 2, 18);

    Band footer{QStringLiteral("RLBand5"), 40, {}, {}};
    footer.elements << label(QStringLiteral("RLLabel19"), 0, 6,
                             QStringLiteral("ZENTARO SISTEMAS | MERIDAX"), Calibri7)
                    << label(QStringLiteral("RLSystemInfo2"), 902, 6,
                             QStringLiteral("Impresso dia: ") +
                                 QLocale().toString(printedAt, QLocale::ShortFormat),
                             Calibri7)
                    << label(QStringLiteral("RLLabel37"), 0, 20, QStringLiteral("Impresso por : "),
                             Calibri7)
                    << label(QStringLiteral("lbcolaborador"), 60, 20, lbcolaborador, Calibri7);
    // The count comes first, then the footer with the print time and the user.
    report.summary = {count, footer};
    return report;
}
