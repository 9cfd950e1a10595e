#include "reports/Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <memory>
#include <mutex>
#include <optional>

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
    return shapedText(face, text).width / UnitsPerPixel;
}

namespace {

ShapedText shape(const ReportFace &face, const QString &text) {
    ShapedText shaped;
    if (text.isEmpty()) return shaped;
    QTextLayout layout(text, paintFont(face));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e7);
    layout.endLayout();
    shaped.width = line.horizontalAdvance();
    // From the top left of the layout to the baseline of the line.
    const QPointF origin(0, line.ascent());
    shaped.runs = line.glyphRuns();
    for (QGlyphRun &run : shaped.runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF &p : positions)
            p -= origin;
        run.setPositions(positions);
    }
    qsizetype units = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate()) ++units;
    shaped.oneToOne = shaped.runs.size() == 1 && units == text.size() &&
                      shaped.runs.front().glyphIndexes().size() == text.size();
    return shaped;
}

// Latin letters, digits, punctuation and blanks: texts of these are shaped glyph by glyph, with
// the kerning of each pair, which for the report faces is what shaping the whole text gives.
bool plainCharacter(char16_t c) {
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x17F);
}

// What a face knows of single characters and of pairs of them, learnt by shaping each once.
struct FaceGlyphs {
    struct Single {
        bool plain = false; // drawn by one glyph of the face's own font
        quint32 glyph = 0;
        qreal advance = 0;
    };
    QRawFont font;
    bool hasFont = false;
    QHash<char16_t, Single> singles;
    QHash<quint32, std::optional<qreal>> kerning; // none: the pair is drawn otherwise

    const Single &single(const ReportFace &face, char16_t c) {
        auto found = singles.constFind(c);
        if (found != singles.constEnd()) return *found;
        Single single;
        const ShapedText shaped = shape(face, QString(QChar(c)));
        if (shaped.runs.size() == 1 && shaped.runs[0].glyphIndexes().size() == 1) {
            const QRawFont raw = shaped.runs[0].rawFont();
            if (!hasFont) {
                font = raw;
                hasFont = true;
            }
            single.plain = raw == font;
            single.glyph = shaped.runs[0].glyphIndexes()[0];
            single.advance = shaped.width;
        }
        return *singles.insert(c, single);
    }

    // How much the second character of a pair moves from where the first one's advance puts
    // it; none when the pair is not two glyphs side by side (a ligature).
    std::optional<qreal> kern(const ReportFace &face, char16_t a, char16_t b) {
        const quint32 key = (quint32(a) << 16) | b;
        auto found = kerning.constFind(key);
        if (found != kerning.constEnd()) return *found;
        std::optional<qreal> kern;
        const ShapedText shaped = shape(face, QString(QChar(a)) + QChar(b));
        if (shaped.runs.size() == 1 && shaped.runs[0].rawFont() == font) {
            const QList<quint32> glyphs = shaped.runs[0].glyphIndexes();
            const QList<QPointF> at = shaped.runs[0].positions();
            if (glyphs.size() == 2 && glyphs[0] == singles[a].glyph &&
                glyphs[1] == singles[b].glyph && at[0] == QPointF(0, 0) && at[1].y() == 0)
                kern = at[1].x() - singles[a].advance;
        }
        kerning.insert(key, kern);
        return kern;
    }
};

// The text put together from its characters' glyphs; false when it has a character or a pair
// of characters that is not drawn that simply.
bool compose(FaceGlyphs &glyphs, const ReportFace &face, const QString &text, ShapedText &out) {
    const qsizetype n = text.size();
    for (const QChar c : text)
        if (!plainCharacter(c.unicode()) || !glyphs.single(face, c.unicode()).plain) return false;
    QList<quint32> indexes(n);
    QList<QPointF> positions(n);
    qreal x = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (i > 0) {
            const std::optional<qreal> kern = glyphs.kern(face, text[i - 1].unicode(), c);
            if (!kern) return false;
            x += *kern;
        }
        const FaceGlyphs::Single &single = glyphs.singles[c];
        indexes[i] = single.glyph;
        positions[i] = QPointF(x, 0);
        x += single.advance;
    }
    QGlyphRun run;
    run.setRawFont(glyphs.font);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    out.runs = {run};
    out.width = x;
    out.oneToOne = true;
    return true;
}

} // namespace

ShapedText shapedText(const ReportFace &face, const QString &text) {
    // Kept for the texts a listing prints over and over (names, dates: a few thousand of each
    // face). Its numbers are printed once each and would make the texts kept grow with the
    // listing: beyond this many, all are forgotten at once and the repeated ones come back.
    constexpr qsizetype Kept = 16384;
    static QHash<ReportFace, QHash<QString, ShapedText>> known;
    static QHash<ReportFace, FaceGlyphs> faces;
    QHash<QString, ShapedText> &texts = known[face];
    const auto found = texts.constFind(text);
    if (found != texts.constEnd()) return *found;
    if (texts.size() >= Kept) texts.clear();
    ShapedText shaped;
    if (text.size() < 2 || !compose(faces[face], face, text, shaped)) shaped = shape(face, text);
    texts.insert(text, shaped);
    return shaped;
}

ShapedText shapedWhole(const ReportFace &face, const QString &text) {
    return shape(face, text);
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
