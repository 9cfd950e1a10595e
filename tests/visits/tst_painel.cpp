// The visits panel: the grouped figures for a small office under both access types and an
// entity, the click on a month's bar that opens the visit list with its date search done,
// the entities' names on their bars, the charts saved as PNG and PDF under their heading, and
// the date filter's rule for an end before the start, which the panel and the visit list
// share.
#include "data/settings/FirmSettings.h"
#include "data/settings/Settings.h"
#include "data/tables/Panel.h"
#include "data/tables/VisitQueries.h"
#include "screens/Screens.h"
#include "screens/access/UPrincipal.h"
#include "screens/common/DateRangeFilter.h"
#include "screens/visits/PanelCharts.h"
#include "screens/visits/PanelHeading.h"
#include "screens/visits/UConsultaVisita.h"
#include "screens/visits/UPainelVisitas.h"
#include "tests/support/DemoFirm.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/visits/VisitFixture.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QGraphicsSimpleTextItem>
#include <QHelpEvent>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <memory>

using namespace visits;

namespace {

// "month active cancelled" per month, "name visits" per count.
QStringList monthsOf(const Panel::Figures &f) {
    QStringList out;
    for (const Panel::Month &m : f.months)
        out << QStringLiteral("%1 %2 %3")
                   .arg(m.first.toString(QStringLiteral("MM/yyyy")))
                   .arg(m.active)
                   .arg(m.cancelled);
    return out;
}

QStringList countsOf(const std::vector<Panel::Count> &counts) {
    QStringList out;
    for (const Panel::Count &c : counts)
        out << QStringLiteral("%1 %2").arg(c.name).arg(c.visits);
    return out;
}

const QDate From(2025, 2, 1);
const QDate To(2025, 4, 30);

QChart *chartOf(QWidget *view) {
    return qobject_cast<QChartView *>(view)->chart();
}

// The texts a chart writes beside its bars (values, bars' names), left to right.
QStringList textsOf(QWidget *view) {
    QList<QGraphicsSimpleTextItem *> items;
    for (QGraphicsItem *item : chartOf(view)->childItems())
        if (auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(item); text && text->isVisible())
            items << text;
    std::sort(items.begin(), items.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    QStringList texts;
    for (auto *item : items)
        texts << item->text();
    return texts;
}

// The panel on the office's visits from February to April 2025, every entity.
void countOffice(TFPainel_Visitas &panel) {
    panel.show();
    panel.mdinicial->setDate(From);
    panel.mdfinal->setDate(To);
    panel.btngerar->click();
    // What the event loop does before the screen is next painted: the charts' items replaced
    // by the new ones are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Where the files of a test are written: a temporary folder, or the folder named by
// VISITAS_KEEP_REPORTS, to look at them afterwards.
QString fileFolder(const QTemporaryDir &temporary) {
    const QString keep = qEnvironmentVariable("VISITAS_KEEP_REPORTS");
    if (keep.isEmpty()) return temporary.path();
    QDir().mkpath(keep);
    return keep;
}

QByteArray run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput();
}

// The words of a PDF's first page as poppler reads them, each with its box in points.
struct Word {
    QString text;
    QRectF box;
};
struct PdfPage {
    QSizeF size;
    QList<Word> words;

    QString text() const {
        QStringList texts;
        for (const Word &w : words)
            texts << w.text;
        return texts.join(u' ');
    }
    QList<Word> all(const QString &text) const {
        QList<Word> found;
        for (const Word &w : words)
            if (w.text == text) found << w;
        return found;
    }
    // The nearest number on the line of `from`, after it and before `right`.
    const Word *numberAfter(const Word &from, qreal right) const {
        const Word *best = nullptr;
        for (const Word &w : words)
            if (isNumber(w) && w.box.left() > from.box.right() && w.box.right() < right &&
                w.box.center().y() > from.box.top() && w.box.center().y() < from.box.bottom() &&
                (!best || w.box.left() < best->box.left()))
                best = &w;
        return best;
    }
    // The nearest number above `caption`, in its column.
    const Word *numberAbove(const Word &caption) const {
        const Word *best = nullptr;
        for (const Word &w : words)
            if (isNumber(w) && w.box.bottom() < caption.box.top() &&
                std::abs(w.box.center().x() - caption.box.center().x()) < caption.box.width() / 2 &&
                (!best || w.box.bottom() > best->box.bottom()))
                best = &w;
        return best;
    }
    static bool isNumber(const Word &w) {
        return QRegularExpression(QStringLiteral("^\\d+$")).match(w.text).hasMatch();
    }
};

PdfPage readPdf(const QString &path) {
    PdfPage page;
    const QString html = QString::fromUtf8(
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")}));
    const auto size = QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\" "
                                                        "height=\"([\\d.]+)\""))
                          .match(html);
    page.size = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                                 "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)<"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        page.words << Word{m.captured(5),
                           QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))};
    }
    return page;
}

// A PDF's first page in greys, as a black-and-white print shows it, Scale pixels a point.
constexpr int Scale = 2;
QImage pdfGreys(const QString &path) {
    const QString prefix = path + QStringLiteral(".grey");
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(72 * Scale),
         QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
         QStringLiteral("-l"), QStringLiteral("1"), path, prefix});
    return QImage(prefix + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
}

QRect pixelsOf(const QImage &picture, const QRectF &points) {
    return QRectF(points.topLeft() * Scale, points.size() * Scale)
        .toAlignedRect()
        .intersected(picture.rect());
}

// The darkest and the lightest grey inside a box of points.
std::pair<int, int> greyRange(const QImage &picture, const QRectF &points) {
    const QRect box = pixelsOf(picture, points);
    int darkest = 255, lightest = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            darkest = std::min<int>(darkest, picture.constScanLine(y)[x]);
            lightest = std::max<int>(lightest, picture.constScanLine(y)[x]);
        }
    return {darkest, lightest};
}

// The mean grey inside what is drawn in a box of points (a legend's key), its edges left out;
// white when nothing is drawn there.
int keyGrey(const QImage &picture, const QRectF &points) {
    const QRect box = pixelsOf(picture, points);
    QRect drawn;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (picture.constScanLine(y)[x] < 240) drawn |= QRect(x, y, 1, 1);
    const QRect inside = drawn.marginsRemoved(
        QMargins(drawn.width() / 4, drawn.height() / 4, drawn.width() / 4, drawn.height() / 4));
    if (inside.isEmpty()) return 255;
    qint64 sum = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            sum += picture.constScanLine(y)[x];
    return int(sum / (qint64(inside.width()) * inside.height()));
}

// The share of the pixels of two pictures of the same size that differ by more than a tenth of
// the scale between black and white.
double differingPixels(const QImage &a, const QImage &b) {
    if (a.isNull() || a.size() != b.size()) return 1;
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(int(x.constScanLine(row)[col]) - int(y.constScanLine(row)[col])) > 25)
                ++differing;
    return double(differing) / (double(x.width()) * x.height());
}

} // namespace

class TestPainel : public QObject {
    Q_OBJECT
private slots:
    void init() { currentUser().clear(); }
    void figuresFollowTheAccessRule_data();
    void figuresFollowTheAccessRule();
    void unknownAccessCountsNothing();
    void screenDrawsTheFiguresFromTheMenu();
    void clickOnAMonthOpensItsDateSearch();
    void entitiesAreNamedAsTheListsNameThem();
    void pdfHasTheHeadingTheLegendAndEveryValue();
    void pngIsTheHeadingAndTheChartsOnScreen();
    void oneRuleForAnEndBeforeTheStart_data();
    void oneRuleForAnEndBeforeTheStart();
};

void TestPainel::figuresFollowTheAccessRule_data() {
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QStringList>("months");
    QTest::addColumn<QStringList>("entities");
    QTest::addColumn<QStringList>("analysts");
    QTest::newRow("administrator, every entity")
        << "ADMINISTRADOR"
        << "TODAS" << QStringList{"02/2025 0 1", "03/2025 3 1", "04/2025 1 0"}
        << QStringList{"00001 PREFEITURA DE ALFA 2", "00002 CAMARA DE BETA 2"}
        << QStringList{"BRUNA 2", "CARLOS 2"};
    QTest::newRow("administrator, one entity")
        << "ADMINISTRADOR"
        << "00001 PREFEITURA DE ALFA" << QStringList{"02/2025 0 0", "03/2025 1 1", "04/2025 1 0"}
        << QStringList{"00001 PREFEITURA DE ALFA 2"} << QStringList{"BRUNA 1", "CARLOS 1"};
    QTest::newRow("analyst: his own visits only")
        << "ANALISTA"
        << "TODAS" << QStringList{"02/2025 0 1", "03/2025 2 0", "04/2025 0 0"}
        << QStringList{"00001 PREFEITURA DE ALFA 1", "00002 CAMARA DE BETA 1"}
        << QStringList{"BRUNA 2"};
    QTest::newRow("analyst, one entity: still his own")
        << "ANALISTA"
        << "00002 CAMARA DE BETA" << QStringList{"02/2025 0 1", "03/2025 1 0", "04/2025 0 0"}
        << QStringList{"00002 CAMARA DE BETA 1"} << QStringList{"BRUNA 1"};
}

void TestPainel::figuresFollowTheAccessRule() {
    QFETCH(QString, access);
    QFETCH(QString, entity);
    QFETCH(QStringList, months);
    QFETCH(QStringList, entities);
    QFETCH(QStringList, analysts);
    DataFixture fx;
    addOffice(fx.db);
    logIn(access);
    const auto figures = Panel::read(fdm->conexao, currentUser(), {From, To, entity});
    QVERIFY(figures);
    QCOMPARE(monthsOf(*figures), months);
    QCOMPARE(countsOf(figures->entities), entities);
    QCOMPARE(countsOf(figures->analysts), analysts);
}

void TestPainel::unknownAccessCountsNothing() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("GERENTE"));
    QVERIFY(!Panel::read(fdm->conexao, currentUser(), {From, To, VisitQueries::Todas}));
    QVERIFY(!Panel::monthly(currentUser(), {From, To, VisitQueries::Todas}));
}

void TestPainel::screenDrawsTheFiguresFromTheMenu() {
    DataFixture fx;
    addOffice(fx.db);
    addVisit(fx.db, {.id = 9, .entity = 2, .date = QDate::currentDate()});
    logIn(QStringLiteral("ADMINISTRADOR"));
    TF_Principal main(*fdm);
    bool checked = false;
    whenShown<TFPainel_Visitas>([&](TFPainel_Visitas *p) {
        // Opens on the last twelve months, every entity.
        QCOMPARE(p->cbentidade->currentText(), QStringLiteral("TODAS"));
        QCOMPARE(p->mdfinal->date(), QDate::currentDate());
        QCOMPARE(p->mdinicial->date().day(), 1);
        QVERIFY(p->figures());
        QCOMPARE(p->figures()->months.size(), size_t(12));
        QCOMPARE(p->figures()->months.back().active, 1);
        // Another period, from the filter.
        p->mdinicial->setDate(From);
        p->mdfinal->setDate(To);
        p->btngerar->click();
        QCOMPARE(monthsOf(*p->figures()),
                 (QStringList{"02/2025 0 1", "03/2025 3 1", "04/2025 1 0"}));
        const auto bars = qobject_cast<QChartView *>(p->graficomeses)->chart()->series();
        QCOMPARE(bars.size(), 1);
        auto *stacked = qobject_cast<QStackedBarSeries *>(bars[0]);
        QVERIFY(stacked);
        QCOMPARE(stacked->barSets().size(), 2);
        QCOMPARE(stacked->barSets()[0]->label(), QStringLiteral("ATIVAS"));
        QCOMPARE(stacked->barSets()[0]->at(1), 3.0);
        QCOMPARE(stacked->barSets()[1]->at(0), 1.0);
        QCOMPARE(p->lbtotal->text(), QStringLiteral("ATIVAS: 4   |   CANCELADAS: 2"));
        // Each month's total above its column; the heading says what the charts cover.
        QCOMPARE(textsOf(p->graficomeses), (QStringList{"1", "4", "1"}));
        QCOMPARE(p->cabecalho->lines().scope,
                 QStringLiteral("PERÍODO: 01/02/2025 A 30/04/2025   |   ENTIDADE: TODAS"));
        checked = true;
        p->BitBtn3->click();
    });
    main.PainelVisitas1->trigger();
    QVERIFY(checked);
}

void TestPainel::clickOnAMonthOpensItsDateSearch() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFPainel_Visitas panel(*fdm);
    panel.show();
    panel.mdinicial->setDate(From);
    panel.mdfinal->setDate(To);
    panel.cbentidade->setCurrentIndex(
        panel.cbentidade->findText(QStringLiteral("00002 CAMARA DE BETA")));
    panel.btngerar->click();
    auto *stacked = qobject_cast<QStackedBarSeries *>(
        qobject_cast<QChartView *>(panel.graficomeses)->chart()->series().value(0));
    QVERIFY(stacked);
    QString seen;
    whenShown<TFConsulta_Visita>([&](TFConsulta_Visita *list) {
        seen =
            QStringLiteral("%1|%2|%3|%4|%5")
                .arg(list->cbentidade->currentText(), list->mdinicial->date().toString(Qt::ISODate),
                     list->mdfinal->date().toString(Qt::ISODate))
                .arg(list->btncancelar->isEnabled())
                .arg(QStringList([] {
                         QStringList ids;
                         for (int id : heldVisits())
                             ids << QString::number(id);
                         return ids;
                     }())
                         .join(u','));
        list->BitBtn3->click();
    });
    // The March bar (second month), cancelled part.
    emit stacked->clicked(1, stacked->barSets()[1]);
    QCOMPARE(seen, QStringLiteral("00002 CAMARA DE BETA|2025-03-01|2025-03-31|1|6,2"));
}

// An entity's bar reads as the visit list names it, its number and its description, cut only
// when even that does not fit; its hint is the full name.
void TestPainel::entitiesAreNamedAsTheListsNameThem() {
    struct Case {
        QString name, description;
        bool fits;
    };
    const Case cases[] = {
        {"00007 SERVIÇO AUTÔNOMO DE ÁGUA E ESGOTO DO MUNICÍPIO DE ITAÚNA", "SAAE ITAÚNA", true},
        {"00008 CÂMARA MUNICIPAL DE DELTA", "DELTA - CÂMARA", true},
        {"00009 CONSÓRCIO INTERMUNICIPAL DE SAÚDE DA MICRORREGIÃO DO ALTO RIO GRANDE",
         "CONSÓRCIO INTERMUNICIPAL DE SAÚDE DA MICRORREGIÃO DO ALTO RIO GRANDE E ENTORNO", false},
    };
    DataFixture fx;
    addUser(fx.db, {.cpf = Admin, .name = QStringLiteral("CARLOS")});
    int id = 7;
    for (const Case &c : cases) {
        addEntity(fx.db, {.id = id, .name = c.name, .local = c.description});
        // More visits for the earlier cases: the bars stand in the table's order, top down.
        for (int v = 0; v < 10 - id; ++v)
            addVisit(fx.db, {.id = id * 10 + v,
                             .entity = id,
                             .date = QDate(2025, 3, 1 + v),
                             .entityName = c.name,
                             .local = c.description});
        ++id;
    }
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFPainel_Visitas panel(*fdm);
    countOffice(panel);
    QChart *chart = chartOf(panel.graficoentidades);
    auto *series = qobject_cast<QHorizontalBarSeries *>(chart->series().value(0));
    QVERIFY(series);
    const QStringList shown = textsOf(panel.graficoentidades);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case &c = cases[k];
        const QString listed = c.name.left(5) + u' ' + c.description;
        const auto name = std::find_if(shown.begin(), shown.end(), [&](const QString &text) {
            return text.startsWith(c.name.left(5));
        });
        QVERIFY2(name != shown.end(), qPrintable(shown.join(u'|')));
        if (c.fits)
            QCOMPARE(*name, listed);
        else
            QVERIFY2(name->endsWith(QChar(0x2026)) && listed.startsWith(name->chopped(1)),
                     qPrintable(*name));
        // The hint over the bar's name; the first category is the bottom bar.
        const qreal category = qreal(std::size(cases) - 1 - k);
        const QPointF onName = chart->mapToPosition(QPointF(0, category), series) - QPointF(12, 0);
        auto *view = qobject_cast<QChartView *>(panel.graficoentidades);
        const QPoint at = view->mapFromScene(chart->mapToScene(onName));
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        QCOMPARE(QToolTip::text(), c.name);
    }
}

// The PDF, as a manager forwards it: its heading, the months' legend with both keys (apart in
// greys, as printed in black and white), every bar's value beside its bar and readable, the
// axes' titles, and the charts down to the foot of the page.
void TestPainel::pdfHasTheHeadingTheLegendAndEveryValue() {
    DataFixture fx;
    addOffice(fx.db);
    QTemporaryDir temporary;
    const QString folder = fileFolder(temporary);
    // The firm's data from the panel's own settings file.
    const QString settingsPath = temporary.filePath(QStringLiteral("Conexao.ini"));
    const FirmSettings firm = demoFirm();
    SettingsFile settings(settingsPath);
    firm.write(settings);
    settings.save();
    Tfdm dm(nullptr, settingsPath);
    dm.conexao.setParams(fx.db.params());
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFPainel_Visitas panel(dm);
    countOffice(panel);
    const QString path = QDir(folder).filePath(QStringLiteral("painel.pdf"));
    panel.savePdf(path);
    const PdfPage page = readPdf(path);
    const QImage greys = pdfGreys(path);
    QVERIFY(!page.words.isEmpty());
    QVERIFY(!greys.isNull());

    const QString text = page.text();
    const QString date = QStringLiteral("dd/MM/yyyy");
    for (const QString &line :
         {QStringLiteral("ZENTARO SISTEMAS E SERVIÇOS CONTÁBEIS LTDA"),
          QStringLiteral("PAINEL DE VISITAS"), firm.identityLine().simplified(),
          QStringLiteral("PERÍODO: %1 A %2 | ENTIDADE: TODAS")
              .arg(From.toString(date), To.toString(date)),
          QStringLiteral("EMITIDO EM %1 ÀS %2 POR CARLOS")
              .arg(panel.countedAt().toString(date),
                   panel.countedAt().toString(QStringLiteral("HH:mm"))),
          QStringLiteral("MÊS"), QStringLiteral("ENTIDADE"), QStringLiteral("ANALISTA"),
          QStringLiteral("VISITAS ATIVAS")})
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" not in: ") + text));

    // The legend: CANCELADAS under ATIVAS, each after its key.
    const QList<Word> cancelled = page.all(QStringLiteral("CANCELADAS"));
    QCOMPARE(cancelled.size(), 1);
    const Word *active = nullptr;
    for (const Word &w : page.all(QStringLiteral("ATIVAS")))
        if (std::abs(w.box.left() - cancelled[0].box.left()) < 1 &&
            w.box.top() < cancelled[0].box.top())
            active = &w;
    QVERIFY(active);
    auto key = [&](const Word &w) {
        const qreal side = w.box.height();
        return keyGrey(greys, QRectF(w.box.left() - side - 2, w.box.top(), side, side));
    };
    const int activeKey = key(*active), cancelledKey = key(cancelled[0]);
    QVERIFY2(activeKey < 220 && cancelledKey < 220 && std::abs(activeKey - cancelledKey) >= 40,
             qPrintable(QStringLiteral("keys' greys: %1, %2").arg(activeKey).arg(cancelledKey)));

    // Every value beside its own bar, readable: dark on light.
    auto readable = [&](const Word *value, const QString &expected) {
        if (!value || value->text != expected) return false;
        const auto [darkest, lightest] = greyRange(greys, value->box);
        return lightest - darkest > 120;
    };
    const Panel::Figures &f = *panel.figures();
    const QStringList captions =
        qobject_cast<QBarCategoryAxis *>(chartOf(panel.graficomeses)->axes(Qt::Horizontal).value(0))
            ->categories();
    QCOMPARE(captions.size(), qsizetype(f.months.size()));
    for (size_t i = 0; i < f.months.size(); ++i) {
        const QList<Word> caption = page.all(captions[qsizetype(i)]);
        QCOMPARE(caption.size(), 1);
        const QString total = QString::number(f.months[i].active + f.months[i].cancelled);
        QVERIFY2(readable(page.numberAbove(caption[0]), total), qPrintable(caption[0].text));
    }
    // The entities on the left half of the page, the analysts on the right; a bar's name
    // begins with the entity's number or the analyst's first name.
    const qreal half = page.size.width() / 2;
    for (const auto &[counts, right] : {std::pair{&f.entities, half}, {&f.analysts, 2 * half}})
        for (const Panel::Count &c : *counts) {
            const QString first = c.name.section(u' ', 0, 0);
            bool found = false;
            for (const Word &name : page.all(first))
                found =
                    found || (name.box.right() < right && name.box.left() > right - half &&
                              readable(page.numberAfter(name, right), QString::number(c.visits)));
            QVERIFY2(found, qPrintable(c.name));
        }

    // The charts reach the foot of the page.
    qreal lowest = 0;
    for (const Word &w : page.words)
        lowest = std::max(lowest, w.box.bottom());
    QVERIFY2(lowest > page.size.height() * 0.9, qPrintable(QString::number(lowest)));
}

// The PNG is the panel's heading and charts as the screen shows them.
void TestPainel::pngIsTheHeadingAndTheChartsOnScreen() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFPainel_Visitas panel(*fdm);
    countOffice(panel);
    QTemporaryDir temporary;
    const QString path = QDir(fileFolder(temporary)).filePath(QStringLiteral("painel.png"));
    panel.savePng(path);
    const QImage png(path);
    const QImage screen = panel.areagraficos->grab().toImage();
    QCOMPARE(png.size(), screen.size());
    const double differing = differingPixels(png, screen);
    QVERIFY2(differing < 0.0005, qPrintable(QString::number(differing)));
    // The heading's words are there, not a blank strip.
    const QImage heading = png.copy(panel.cabecalho->geometry());
    QImage blank(heading.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(differingPixels(heading, blank) > 0.02);
}

void TestPainel::oneRuleForAnEndBeforeTheStart_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("final");
    QTest::addColumn<bool>("refused");
    struct Case {
        const char *name, *start, *final;
        bool refused;
    };
    // An empty end after a start reads as earlier than the start.
    const Case cases[] = {
        {"final before start", "10032025", "09032025", true},
        {"final empty after a start", "10032025", "", true},
        {"equal dates", "10032025", "10032025", false},
        {"start empty", "", "10032025", false},
    };
    for (const char *screen : {"list", "panel"})
        for (const Case &c : cases)
            QTest::addRow("%s: %s", screen, c.name)
                << QString::fromLatin1(screen) << QString::fromLatin1(c.start)
                << QString::fromLatin1(c.final) << c.refused;
}

// The visit list and the panel refuse an end before the start alike: when the focus leaves
// the end date, with the same message, both dates emptied and the cursor on the start.
void TestPainel::oneRuleForAnEndBeforeTheStart() {
    QFETCH(QString, screen);
    QFETCH(QString, start);
    QFETCH(QString, final);
    QFETCH(bool, refused);
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    std::unique_ptr<QWidget> s;
    if (screen == QLatin1String("list"))
        s = std::make_unique<TFConsulta_Visita>(*fdm);
    else
        s = std::make_unique<TFPainel_Visitas>(*fdm);
    s->show();
    s->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.get()));
    auto *filter = s->findChild<DateRangeFilter *>();
    QVERIFY(filter);
    // The panel opens on the last twelve months: start from empty dates on both screens.
    filter->mdinicial->clear();
    filter->mdfinal->clear();
    answers.clear();
    if (!start.isEmpty()) typeDate(filter->mdinicial, start);
    filter->mdfinal->lineEdit()->setFocus();
    if (!final.isEmpty()) typeDate(filter->mdfinal, final);
    QTest::keyClick(filter->mdfinal->lineEdit(), Qt::Key_Tab);
    if (refused) {
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen()[0].kind, MessageKind::Warning);
        QCOMPARE(answers.seen()[0].caption, QStringLiteral("DATA INCORRETA"));
        QCOMPARE(answers.seen()[0].text, QStringLiteral("Data Final Menor que Data Inicial."));
        QCOMPARE(s->focusWidget(), filter->mdinicial->lineEdit());
        QVERIFY(filter->mdinicial->isBlank());
        QVERIFY(filter->mdfinal->isBlank());
    } else {
        QCOMPARE(answers.seen().size(), 0);
        QCOMPARE(s->focusWidget(), filter->btngerar);
    }
}

QTEST_MAIN(TestPainel)
#include "tst_painel.moc"
