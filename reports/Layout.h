#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// A banded report laid out into pages as plain data. Every length is in report pixels: 96 to
// the inch, measured from the top left corner of the page (placed elements) or of the band
// (band definitions). Painting the pages on a device is a separate step (ReportPainter.h).
namespace report {

// A face as the layout names it ("Arial Narrow", 9 pt, bold); Fonts.h turns it into a font
// that is installed here.
struct ReportFace {
    QString family = QStringLiteral("Arial");
    int pointSize = 10;
    bool bold = false;

    bool operator==(const ReportFace &) const = default;
};

enum class ElementKind {
    Label, // one line of text, sized to its text
    Memo,  // text wrapped within its width; its band grows to hold it
    Rule,  // a horizontal line the width of a row of underscores
    Bar,   // a filled rectangle
};

struct Element {
    QString name;
    ElementKind kind = ElementKind::Label;
    // Labels: top left corner, and a width only when the text is cut at it (0: not cut).
    // Memos: top left corner and width; the height is the wrapped lines'.
    // Rules: top left of the row of underscores, and its width.
    // Bars: the rectangle.
    QRectF rect;
    QString text;      // labels, and the whole text of memos
    QStringList lines; // memos: the wrapped lines
    ReportFace font;
    QColor color = Qt::black;
    qreal lineHeight = 0; // memos: height of one line
};

struct Borders {
    bool top = false;
    bool bottom = false;
    bool left = false;
    bool right = false;
    bool operator==(const Borders &) const = default;
};

struct Band {
    QString name;
    qreal height = 0; // the designed height; memos make it grow
    Borders borders;
    QList<Element> elements;
};

// A band put on a page: where it stands, how high it finally is and its elements in page
// coordinates. A band too high for what is left of a page is split between its memo lines;
// the pieces after the first are continuations.
struct PlacedBand {
    QString name;
    QRectF rect;
    Borders borders;
    QList<Element> elements;
    int piece = 0; // 0 for a whole band or a first piece, then 1, 2, ...
};

struct Page {
    int number = 0; // from 1
    QList<PlacedBand> bands;
};

// What a report is: its page, the bands that head every page, the bands that follow one
// another down the pages (asked for one at a time, so long reports cost nothing until they
// are laid out) and the summary bands printed once after the last of them, kept together.
struct ReportDefinition {
    QString title;     // the report's name, as its saved file is named ("Visitas Técnicas")
    QString author;    // who prints it: the logged-in user, named in the PDF's properties
    QSizeF pageSize;   // 794 x 1123 portrait, 1123 x 794 landscape
    qreal margin = 38; // 10 mm on every side
    bool landscape = false;
    std::function<QList<Band>()> pageHeader;
    int bodyCount = 0;
    std::function<Band(int)> body;
    QList<Band> summary;
};

// Lays the bands out page by page, only as far as asked: page(0) costs one page of work
// however many rows the report has.
class Paginator {
public:
    // Which of the pages laid out are kept.
    enum class Keep {
        // Every one, to be shown in any order (the preview).
        AllPages,
        // The last one only: laying out a page drops the one before it, so that a job that
        // goes once through the report in order (a file, a printer) holds one page at a time,
        // however many the report has.
        LastPage,
    };

    explicit Paginator(ReportDefinition definition, Keep keep = Keep::AllPages);

    const ReportDefinition &definition() const { return m_definition; }

    // The page at index (from 0), laying out as many pages as needed. index must be below
    // pageCount() once complete() is true, and, when only the last page is kept, not below
    // the last page laid out.
    const Page &page(int index);
    // Lays out up to index if the report reaches that far; true when the page is there (a
    // page dropped is not).
    bool hasPage(int index);
    // Lays out one more page; false when the report was already complete.
    bool layoutNextPage();
    void layoutAll();
    bool complete() const { return m_complete; }
    int pagesLaidOut() const { return m_dropped + int(m_pages.size()); }
    int pageCount(); // lays out every page

    // Layout of every page at once, for tests and printing.
    static std::vector<Page> layout(const ReportDefinition &definition);

private:
    struct Pending {
        Band band;
        int piece = 0;
        bool firstSummary = false;
    };
    bool nextBand(Pending &out);
    qreal bodyTop() const;
    qreal summaryHeight() const;
    qreal bodyBottom() const;
    void startPage(Page &page, qreal &y);

    ReportDefinition m_definition;
    Keep m_keep;
    std::vector<Page> m_pages; // the pages kept, from page m_dropped on
    int m_dropped = 0;
    int m_nextBody = 0;
    int m_nextSummary = 0;
    bool m_hasCarry = false;
    Pending m_carry; // the rest of a band split at the foot of the last page
    bool m_complete = false;
};

// Grows a band to hold its memos' wrapped lines: each memo's height becomes its lines', the
// band grows by what the memos outgrow their designed height.
void fitMemos(Band &band, qreal designedMemoHeight);

} // namespace report
