/*
 * Turns one visit into a printable sheet in two steps. fill() copies the display texts of the
 * dataset's current row into the string members, and rlrelatorio() then places whatever those
 * members hold into bands: a page header followed by four body bands. Called without fill(),
 * rlrelatorio() lays out the design texts, so the order matters for a real visit. The two steps
 * share nothing but the members, and the dataset is not needed once fill() has returned.
 */
#include "reports/URelatorioVisita.h"

#include "data/sql/Dataset.h"
#include "data/tables/CurrentUser.h"
#include "reports/Fonts.h"

#include <QLocale>

using namespace report;

namespace {

// Width of the full-width bars and the limit handed to runRulesToEdge(), in report pixels: 76 less
// than the 794 of the page.
constexpr qreal Width = 718;
// A memo holds one line of the report's face as designed; more lines make its band grow.
constexpr qreal DesignedMemoHeight = 16;

const ReportFace Narrow9{QStringLiteral("Arial Narrow"), 9, true};
const ReportFace Narrow7{QStringLiteral("Arial Narrow"), 7, true};
const ReportFace Narrow13{QStringLiteral("Arial Narrow"), 13, true};
const ReportFace Calibri7{QStringLiteral("Calibri"), 7, true};
// The face of both memos and of no label here. DesignedMemoHeight is the height of one line in it,
// so a change of face or size calls for a new height as well.
const ReportFace Default{QStringLiteral("Arial"), 10, false};

// The first flag, off here, is the top line.
const Borders Box{false, true, true, true}; // left, right and bottom

} // namespace

// The settings are copied into the member, so the caller's object need not outlive this one.
TFRel_Visita::TFRel_Visita(const FirmSettings &firm) : m_firm(firm) {}

// Assigns every printed member, so that a second call leaves nothing of the visit before it.
void TFRel_Visita::fill(const Dataset &visits, const QString &printedBy, const QDateTime &when) {
    const auto text = [&visits](const char *field) {
        return visits.displayText(QString::fromLatin1(field));
    };
    lbnumerovisita = text("visi_int_id");
    lbdata = text("visi_dte_datavisita");
    lbentidade = text("visi_var_nomeentidade");
    lbanalista = text("visi_var_nometecnico");
    memotarefas = text("visi_txt_tarefasrealizadas");
    memoobjetocontrato = text("visi_txt_objetocontrato");
    lbcolaborador = printedBy;
    // The analyst's name is held twice because it is printed twice: in the header and under the
    // signature line. The entity's name below is doubled for the same reason.
    lbnomeanalista = text("visi_var_nometecnico");
    lbnomeentidade = text("visi_var_nomeentidade");
    // Despite its name the column holds the requester's name as text, not a signature.
    lbnomeresponsavel = text("visi_var_assinatura");
    lbvinculo = text("visi_var_vinculosolicitante");
    lbdiasemana = text("visi_var_diasemana");
    // An exact, case-sensitive match; any other status, an empty one included, clears the flag
    // again.
    lbcanceladaVisible = text("visi_var_status") == QStringLiteral("CANCELADA");
    printedAt = when;
}

// Builds a fresh definition on every call and changes no member. Element positions are left and
// top, in report pixels, within their own band.
ReportDefinition TFRel_Visita::rlrelatorio() const {
    ReportDefinition report;
    report.title = QStringLiteral("Visita Técnica ") + lbnumerovisita.trimmed();
    // The document's author is whoever is logged in when the layout is built, while the name
    // printed in the footer is the one given to fill().
    report.author = currentUser().name;
    // A4 at 96 pixels to the inch: 210 mm gives 793.7 and 297 mm gives 1122.5, both rounded up.
    report.pageSize = QSizeF(794, 1123);
    report.landscape = false;

    Band header{QStringLiteral("RLBand3"), 163, {true, true, false, false}, {}};
    auto &h = header.elements;
    h << label(QStringLiteral("RLLabel5"), 212, 2,
               QStringLiteral("ZENTARO SISTEMAS E SERVIÇOS CONTÁBEIS LTDA"), Narrow13)
      << rule(QStringLiteral("RLLabel8"), 0, 14, 104)
      << label(QStringLiteral("RLLabel1"), 172, 27, m_firm.identityLine(), Narrow9)
      << label(QStringLiteral("RLLabel2"), 240, 45, m_firm.contactLine() + QLatin1Char(' '),
               Narrow9)
      << rule(QStringLiteral("RLLabel17"), 0, 56, 104)
      << label(QStringLiteral("RLLabel10"), 9, 75, QStringLiteral("VISITA Nº : "), Narrow9)
      << label(QStringLiteral("lbnumerovisita"), 79, 75, lbnumerovisita, Narrow9);
    // Only a cancelled visit gets this label, so the number of header elements varies; they must
    // not be addressed by position.
    if (lbcanceladaVisible)
        h << label(QStringLiteral("lbcancelada"), 262, 72, QStringLiteral("VISITA  |  CANCELADA "),
                   Narrow13);
    h << rule(QStringLiteral("RLLabel9"), 0, 84, 104)
      << label(QStringLiteral("RLLabel13"), 29, 98, QStringLiteral("DATA : "), Narrow9)
      << label(QStringLiteral("lbdata"), 79, 98, lbdata, Narrow9)
      << label(QStringLiteral("RLLabel23"), 134, 98, QStringLiteral("  |  "), Narrow9)
      << label(QStringLiteral("lbdiasemana"), 155, 98, lbdiasemana, Narrow9)
      << rule(QStringLiteral("RLLabel11"), -13, 105, 104)
      << label(QStringLiteral("RLLabel14"), 7, 119, QStringLiteral("ENTIDADE : "), Narrow9)
      << label(QStringLiteral("lbentidade"), 79, 119, lbentidade, Narrow9)
      << rule(QStringLiteral("RLLabel12"), -13, 126, 104)
      << label(QStringLiteral("RLLabel20"), 6, 140, QStringLiteral("ANALISTA : "), Narrow9)
      << label(QStringLiteral("lbanalista"), 79, 140, lbanalista, Narrow9)
      << rule(QStringLiteral("RLLabel18"), -13, 148, 104);
    // Comes after the last rule has been added, since a rule put into the band later would not be
    // adjusted.
    runRulesToEdge(header, Width);

    Band contract{QStringLiteral("RLBand2"), 44, Box, {}};
    contract.elements << label(QStringLiteral("RLLabel24"), 284, 1,
                               QStringLiteral("OBJETO CONTRATO  "), Narrow9)
                      << bar(0, 18, Width, 2)
                      << memo(QStringLiteral("memoobjetocontrato"), 5, 24, 705, memoobjetocontrato,
                              Default);
    // Needs the memo already in the band, as its text decides the height. With a single line the
    // memo runs from 24 to 24 + 16 = 40, which leaves 4 pixels of the band's 44 below it.
    fitMemos(contract, DesignedMemoHeight);

    Band services{QStringLiteral("RLBand1"), 45, Box, {}};
    services.elements << label(QStringLiteral("RLLabel4"), 279, 1,
                               QStringLiteral("SERVIÇOS ADICIONAIS "), Narrow9)
                      << bar(0, 19, Width, 2)
                      << memo(QStringLiteral("memotarefas"), 4, 23, 705, memotarefas, Default);
    // Here a single line ends at 23 + 16 = 39, 6 pixels above the bottom of the 45.
    fitMemos(services, DesignedMemoHeight);

    const QString signatureLine(65, QLatin1Char('_'));
    // Two columns side by side: the analyst's from the left edge and the requester's from 378. The
    // loop after the labels sets the widths on the left so that each ends at 375: the label at 45
    // gets 330, the one at 0 gets 375. Bars are not labels and keep their full width.
    Band signatures{QStringLiteral("RLBand7"), 110, Box, {}};
    signatures.elements
        << label(QStringLiteral("RLLabel25"), 297, 1, QStringLiteral("ASSINATURA"), Narrow9)
        << bar(0, 18, Width, 2) << label(QStringLiteral("RLLabel26"), 0, 44, signatureLine, Narrow9)
        << label(QStringLiteral("lbnomeanalista"), 3, 61, lbnomeanalista, Narrow9)
        << label(QStringLiteral("RLLabel28"), 3, 78,
                 QStringLiteral("ZENTARO SISTEMAS E SERVIÇOS CONTÁBEIS LTDA "), Narrow7)
        << label(QStringLiteral("RLLabel29"), 3, 92, QStringLiteral("VINCULO : "), Narrow7)
        << label(QStringLiteral("RLLabel30"), 45, 92, QStringLiteral("ANALISTA "), Narrow7)
        << label(QStringLiteral("RLLabel31"), 378, 44, signatureLine, Narrow9)
        << label(QStringLiteral("lbnomeresponsavel"), 378, 61, lbnomeresponsavel, Narrow9)
        << label(QStringLiteral("RLLabel33"), 378, 78, QStringLiteral("ENTIDADE : "), Narrow7)
        << label(QStringLiteral("lbnomeentidade"), 424, 78, lbnomeentidade, Narrow7)
        << label(QStringLiteral("RLLabel35"), 378, 92, QStringLiteral("VINCULO : "), Narrow7)
        << label(QStringLiteral("lbvinculo"), 422, 92, lbvinculo, Narrow7);
    // The analyst's texts end where the requester's block begins.
    for (Element &e : signatures.elements)
        if (e.kind == ElementKind::Label && e.rect.left() < 378)
            e.rect.setWidth(375 - e.rect.left());

    // This is the last body band, not part of the page header, so it follows the signatures in the
    // sheet.
    Band footer{QStringLiteral("RLBand4"), 17, Box, {}};
    footer.elements << label(QStringLiteral("RLLabel6"), 3, 3,
                             QStringLiteral("ZENTARO SISTEMAS  |  MERIDAX   |  "), Calibri7)
                    << label(QStringLiteral("RLLabel7"), 132, 3, QStringLiteral("Impresso por : "),
                             Calibri7)
                    << label(QStringLiteral("lbcolaborador"), 192, 3, lbcolaborador, Calibri7)
                    << label(QStringLiteral("RLSystemInfo1"), 574, 3,
                             QStringLiteral("Impresso dia: ") +
                                 QLocale().toString(printedAt, QLocale::ShortFormat),
                             Calibri7);

    // Both callbacks capture copies of the bands, so the definition can still be laid out after
    // this object has been refilled or destroyed.
    report.pageHeader = [header] { return QList<Band>{header}; };
    const QList<Band> body{contract, services, signatures, footer};
    // Taken from the list itself, so that indexes 0 to bodyCount - 1 are exactly those the
    // callback below can answer.
    report.bodyCount = int(body.size());
    report.body = [body](int index) { return body[index]; };
    return report;
}
