#include "reports/Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <memory>
#include <mutex>

namespace report {

static size_t qHash(const FontSpec &spec, size_t seed = 0) {
    return ::qHash(spec.family, seed) ^ ::qHash(spec.pointSize * 2 + (spec.bold ? 1 : 0), seed);
}

namespace {

struct Substitute {
    const char *family;
    QStringList replacements;
};

// Metrics in tenths of a point, one per face and size.
const QFontMetricsF &metrics(const FontSpec &spec) {
    static QHash<FontSpec, std::shared_ptr<QFontMetricsF>> cache;
    auto found = cache.constFind(spec);
    if (found != cache.constEnd()) return **found;
    auto made = std::make_shared<QFontMetricsF>(paintFont(spec));
    cache.insert(spec, made);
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

QFont paintFont(const FontSpec &spec) {
    installFontSubstitutions();
    QFont font(spec.family);
    font.setPixelSize(qRound(spec.pointSize * 96 / 72.0) * int(UnitsPerPixel));
    font.setBold(spec.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

qreal lineHeight(const FontSpec &spec) {
    return metrics(spec).lineSpacing() / UnitsPerPixel;
}

qreal ascent(const FontSpec &spec) {
    return metrics(spec).ascent() / UnitsPerPixel;
}

qreal textWidth(const FontSpec &spec, const QString &text) {
    // A listing prints the same names over and over: each is measured once.
    static QHash<FontSpec, QHash<QString, qreal>> widths;
    QHash<QString, qreal> &known = widths[spec];
    const auto found = known.constFind(text);
    if (found != known.constEnd()) return *found;
    if (known.size() > 50000) known.clear();
    const qreal width = metrics(spec).horizontalAdvance(text) / UnitsPerPixel;
    known.insert(text, width);
    return width;
}

qreal widestCharacter(const FontSpec &spec) {
    return metrics(spec).maxWidth() / UnitsPerPixel;
}

QStringList wrapText(const QString &text, const FontSpec &spec, qreal width) {
    QStringList lines;
    if (text.isEmpty()) return lines;
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QFont font = paintFont(spec);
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
              const FontSpec &font) {
    Element element;
    element.name = name;
    element.kind = ElementKind::Label;
    element.rect = QRectF(left, top, 0, lineHeight(font));
    element.text = text;
    element.font = font;
    return element;
}

Element memo(const QString &name, qreal left, qreal top, qreal width, const QString &text,
             const FontSpec &font) {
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
    const FontSpec tahoma{QStringLiteral("Tahoma"), 8, true};
    Element element;
    element.name = name;
    element.kind = ElementKind::Rule;
    element.font = tahoma;
    element.rect = QRectF(left, top, count * 7.0, lineHeight(tahoma));
    return element;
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
