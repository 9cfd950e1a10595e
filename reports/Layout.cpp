#include "reports/Layout.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Room kept above the first line of a memo that continues on a new page.
constexpr qreal ContinuationTop = 4;

PlacedBand place(const Band &band, qreal left, qreal top, qreal width, int piece) {
    PlacedBand placed;
    placed.name = band.name;
    placed.rect = QRectF(left, top, width, band.height);
    placed.borders = band.borders;
    placed.piece = piece;
    placed.elements = band.elements;
    for (Element &element : placed.elements)
        element.rect.translate(left, top);
    return placed;
}

int memoIndex(const Band &band) {
    for (int i = 0; i < band.elements.size(); ++i)
        if (band.elements[i].kind == ElementKind::Memo && !band.elements[i].lines.isEmpty())
            return i;
    return -1;
}

// Splits band so that its first piece is at most `room` high: the memo keeps the lines that
// fit, the rest goes to the returned continuation. False when not even one line fits.
bool split(Band &band, qreal room, Band &rest) {
    const int m = memoIndex(band);
    if (m < 0) return false;
    const Element memo = band.elements[m];
    const qreal memoBottom = memo.rect.top() + memo.lines.size() * memo.lineHeight;
    const qreal padding = std::max<qreal>(0, band.height - memoBottom);
    const int fit = int(std::floor((room - memo.rect.top() - padding) / memo.lineHeight));
    if (fit < 1 || fit >= memo.lines.size()) return false;

    rest = Band{band.name, 0, band.borders, {}};
    rest.borders.top = true;
    Element tail = memo;
    tail.lines = memo.lines.mid(fit);
    tail.rect.moveTop(ContinuationTop);
    tail.rect.setHeight(tail.lines.size() * memo.lineHeight);
    rest.elements.append(tail);
    const qreal shift = ContinuationTop + tail.rect.height() - memoBottom;

    Band first{band.name, memo.rect.top() + fit * memo.lineHeight + padding, band.borders, {}};
    for (int i = 0; i < band.elements.size(); ++i) {
        Element element = band.elements[i];
        if (i == m) {
            element.lines = memo.lines.mid(0, fit);
            element.rect.setHeight(fit * memo.lineHeight);
            first.elements.append(element);
        } else if (element.rect.top() >= memoBottom) {
            // Whatever stands under the memo follows its last line.
            element.rect.translate(0, shift);
            rest.elements.append(element);
        } else {
            first.elements.append(element);
        }
    }
    rest.height =
        std::max<qreal>(ContinuationTop + tail.rect.height() + padding, band.height + shift);
    band = first;
    return true;
}

} // namespace

void fitMemos(Band &band, qreal designedMemoHeight) {
    qreal growth = 0;
    for (const Element &element : band.elements)
        if (element.kind == ElementKind::Memo)
            growth = std::max(growth, element.rect.height() - designedMemoHeight);
    band.height += growth;
}

Paginator::Paginator(ReportDefinition definition, Keep keep)
    : m_definition(std::move(definition)), m_keep(keep) {}

qreal Paginator::summaryHeight() const {
    qreal height = 0;
    for (const Band &band : m_definition.summary)
        height += band.height;
    return height;
}

qreal Paginator::bodyTop() const {
    return m_definition.margin;
}
qreal Paginator::bodyBottom() const {
    return m_definition.pageSize.height() - m_definition.margin;
}

void Paginator::startPage(Page &page, qreal &y) {
    y = bodyTop();
    const qreal width = m_definition.pageSize.width() - 2 * m_definition.margin;
    if (!m_definition.pageHeader) return;
    for (const Band &band : m_definition.pageHeader()) {
        page.bands.append(place(band, m_definition.margin, y, width, 0));
        y += band.height;
    }
}

bool Paginator::nextBand(Pending &out) {
    if (m_hasCarry) {
        out = m_carry;
        m_hasCarry = false;
        return true;
    }
    if (m_nextBody < m_definition.bodyCount) {
        out = Pending{m_definition.body(m_nextBody++), 0};
        return true;
    }
    if (m_nextSummary < m_definition.summary.size()) {
        out = Pending{m_definition.summary[m_nextSummary], 0, m_nextSummary == 0};
        ++m_nextSummary;
        return true;
    }
    return false;
}

bool Paginator::layoutNextPage() {
    if (m_complete) return false;
    if (m_keep == Keep::LastPage) {
        // The page before is let go before this one takes any memory.
        m_dropped += int(m_pages.size());
        m_pages.clear();
    }
    Page page;
    page.number = pagesLaidOut() + 1;
    qreal y = 0;
    startPage(page, y);
    const qreal left = m_definition.margin;
    const qreal width = m_definition.pageSize.width() - 2 * m_definition.margin;
    bool placedAny = false;
    Pending pending;
    while (nextBand(pending)) {
        const qreal room = bodyBottom() - y;
        if (pending.firstSummary && placedAny && summaryHeight() > room) {
            // The summary bands stay together, after the last line.
            m_carry = pending;
            m_hasCarry = true;
            break;
        }
        if (pending.band.height <= room) {
            page.bands.append(place(pending.band, left, y, width, pending.piece));
            y += pending.band.height;
            placedAny = true;
            continue;
        }
        Band rest;
        if (split(pending.band, room, rest)) {
            page.bands.append(place(pending.band, left, y, width, pending.piece));
            m_carry = Pending{rest, pending.piece + 1};
            m_hasCarry = true;
            break;
        }
        if (!placedAny) {
            // Taller than an empty page and nothing to split: printed as far as it goes
            // rather than pushed on from page to page.
            page.bands.append(place(pending.band, left, y, width, pending.piece));
            y += pending.band.height;
            placedAny = true;
            continue;
        }
        m_carry = pending;
        m_hasCarry = true;
        break;
    }
    m_complete = !m_hasCarry && m_nextBody >= m_definition.bodyCount &&
                 m_nextSummary >= m_definition.summary.size();
    m_pages.push_back(std::move(page));
    return true;
}

bool Paginator::hasPage(int index) {
    while (pagesLaidOut() <= index && layoutNextPage()) {
    }
    return index >= m_dropped && index < pagesLaidOut();
}

const Page &Paginator::page(int index) {
    hasPage(index);
    return m_pages.at(size_t(index - m_dropped));
}

void Paginator::layoutAll() {
    while (layoutNextPage()) {
    }
}

int Paginator::pageCount() {
    layoutAll();
    return pagesLaidOut();
}

std::vector<Page> Paginator::layout(const ReportDefinition &definition) {
    Paginator paginator(definition);
    paginator.layoutAll();
    return std::move(paginator.m_pages);
}

} // namespace report
