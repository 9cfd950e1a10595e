#include "reports/Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <memory>
#include <mutex>

namespace report {

static size_t qHash(const ReportFace &face, size_t seed = 0) {
    return ::qHash(face.family, seed) ^ ::qHash(face.pointSize * 2 + (face.bold ? 1 : 0), seed);
}

namespace {

struct Substitute {
    const char *family;
    QStringList replacements;
};

// Metrics in tenths of a point, one per face and size.
const QFontMetricsF &metrics(const ReportFace &face) {
    static QHash<ReportFace, std::shared_ptr<QFontMetricsF>> cache;
    auto found = cache.constFind(face);
    if (found != cache.constEnd()) return **found;
    auto made = std::make_shared<QFontMetricsF>(paintFont(face));
    cache.insert(face, made);
    return *made;
}

} // namespace

void installFontSubstitutions() {
    static std::once_flag once;
    std::call_once(once, [] {
        const Substitute substitutes[] = {
            {"Arial", {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")}},
            {"Arial Narrow", {QStringLiteral("Liberation Sans Narrow")}},
            {"Calibri", {QStringLiteral("Carlito")}},
            {"Tahoma", {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}},
        };
        const QStringList installed = QFontDatabase::families();
        for (const Substitute &s : substitutes) {
            const QString family = QString::fromLatin1(s.family);
            if (!installed.contains(family, Qt::CaseInsensitive))
                QFont::insertSubstitutions(family, s.replacements);
        }
    });
}

QFont paintFont(const ReportFace &face) {
    installFontSubstitutions();
    QFont font(face.family);
    font.setPixelSize(qRound(face.pointSize * 96 / 72.0) * int(UnitsPerPixel));
    font.setBold(face.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

qreal lineHeight(const ReportFace &face) {
    return metrics(face).lineSpacing() / UnitsPerPixel;
}

qreal ascent(const ReportFace &face) {
    return metrics(face).ascent() / UnitsPerPixel;
}

qreal textWidth(const ReportFace &face, const QString &text) {
    // A listing prints the same names over and over: each is measured once.
    static QHash<ReportFace, QHash<QString, qreal>> widths;
    QHash<QString, qreal> &known = widths[face];
    const auto found = known.constFind(text);
    if (found != known.constEnd()) return *found;
    if (known.size() > 50000) known.clear();
    const qreal width = metrics(face).horizontalAdvance(text) / UnitsPerPixel;
    known.insert(text, width);
    return width;
}

qreal widestCharacter(const ReportFace &face) {
    return metrics(face).maxWidth() / UnitsPerPixel;
}

QStringList wrapText(const QString &text, const ReportFace &face, qreal width) {
    QStringList lines;
    if (text.isEmpty()) return lines;
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QFont font = paintFont(face);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const qreal limit = width * UnitsPerPixel;
    for (const QString &paragraph : plain.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(limit);
            // Blanks where the line breaks belong to neither line.
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    // Blank lines at the end add nothing to read.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

Element label(const QString &name, qreal left, qreal top, const QString &text,
              const ReportFace &font) {
    Element element;
    element.name = name;
    element.kind = ElementKind::Label;
    element.rect = QRectF(left, top, 0, lineHeight(font));
    element.text = text;
    element.font = font;
    return element;
}

Element memo(const QString &name, qreal left, qreal top, qreal width, const QString &text,
             const ReportFace &font) {
    Element element;
    element.name = name;
    element.kind = ElementKind::Memo;
    element.text = text;
    element.font = font;
    element.lines = wrapText(text, font, width);
    element.lineHeight = lineHeight(font);
    element.rect = QRectF(left, top, width, element.lines.size() * element.lineHeight);
    return element;
}

Element rule(const QString &name, qreal left, qreal top, int count) {
    const ReportFace tahoma{QStringLiteral("Tahoma"), 8, true};
    Element element;
    element.name = name;
    element.kind = ElementKind::Rule;
    element.font = tahoma;
    element.rect = QRectF(left, top, count * 7.0, lineHeight(tahoma));
    return element;
}

void runRulesToEdge(Band &band, qreal width) {
    for (Element &element : band.elements)
        if (element.kind == ElementKind::Rule && element.rect.right() < width)
            element.rect.setRight(width);
}

Element bar(qreal left, qreal top, qreal width, qreal height) {
    Element element;
    element.name = QStringLiteral("bar");
    element.kind = ElementKind::Bar;
    element.rect = QRectF(left, top, width, height);
    element.color = Qt::red;
    return element;
}

} // namespace report
