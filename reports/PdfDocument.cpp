/*
 * Writes a PDF straight to a device, page by page, embedding just the glyphs that its pages show.
 * addPage() turns a laid-out page into a compressed content stream and, on the way, collects for
 * each font the glyphs drawn and the characters they stand for. finish() must follow the last
 * page, because only then are the subsets, widths and character maps complete; it writes them with
 * the shared resources, the page tree and the cross-reference table. Objects refer to each other
 * by number and can be named before they are written, while Private records the offset of each. A
 * font that cannot be embedded raises CannotEmbed.
 */
#include "reports/PdfDocument.h"

#include "reports/Fonts.h"
#include "reports/ReportPainter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QIODevice>
#include <QRawFont>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <zlib.h>

namespace report {

namespace {

// Page streams are text of a few operators repeated thousands of times: the lightest zlib
// level already shrinks them about tenfold, at a fraction of the default level's time.
constexpr int StreamCompression = 1;

// ---- numbers and strings as PDF writes them -------------------------------------------------

// A number with at most three decimals, followed by a blank.
void number(QByteArray &out, double value) {
    // Works in whole thousandths, so the output has neither exponents nor the locale's decimal
    // sign. 12.5 becomes 12500, split into 12 and 500, and is written as "12.5 ".
    long long m = std::llround(value * 1000);
    // Filled from its end backwards, since the digits come out lowest first; p marks the first
    // character in use.
    char buffer[32];
    char *end = buffer + sizeof buffer;
    char *p = end;
    *--p = ' ';
    // The sign is taken after rounding, so that -0.0004 is written as "0" and not as "-0".
    const bool negative = m < 0;
    if (negative) m = -m;
    long long whole = m / 1000;
    int fraction = int(m % 1000);
    if (fraction) {
        // Trailing zeros go, but zeros after the point stay, as digits keeps the places left: for
        // 1.05 the fraction 50 becomes 5 with 2 digits, which gives "05".
        int digits = 3;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        for (int i = 0; i < digits; ++i) {
            *--p = char('0' + fraction % 10);
            fraction /= 10;
        }
        *--p = '.';
    }
    // Runs at least once, so that a number below 1 still gets its "0" before the point.
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    if (negative && (m != 0)) *--p = '-';
    out.append(p, end - p);
}

// A text string in UTF-16BE with its byte order mark, in hexadecimal.
QByteArray textString(const QString &text) {
    // Hexadecimal needs no escapes for parentheses or backslashes: "A" becomes <FEFF0041>. A
    // character outside the basic plane passes as its two surrogates, as UTF-16 wants.
    QByteArray bytes("\xFE\xFF", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return '<' + bytes.toHex().toUpper() + '>';
}

// A name made of letters, digits and dashes only.
QByteArray plainName(const QString &text) {
    // A PDF name cannot hold blanks or delimiters as they are: "Arial Narrow" becomes
    // "ArialNarrow". A family written wholly in other characters would leave nothing, hence the
    // fallback.
    QByteArray name;
    for (const QChar c : text)
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'))
            name.append(char(c.unicode()));
    return name.isEmpty() ? QByteArray("Font") : name;
}

// A zlib stream for each stream of the document, from one compressor whose tables are made
// once: a listing has thousands of pages, each a stream of its own.
class Compressor {
public:
    Compressor() {
        m_stream.zalloc = Z_NULL;
        m_stream.zfree = Z_NULL;
        m_stream.opaque = Z_NULL;
        // A failure here is not an error: compress() then takes the slower way through qCompress()
        // for each stream.
        m_ready = deflateInit(&m_stream, StreamCompression) == Z_OK;
    }
    ~Compressor() {
        if (m_ready) deflateEnd(&m_stream);
    }
    // A copy would share the zlib state behind m_stream, and both destructors would end it.
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    QByteArray compress(const QByteArray &data) {
        // The reset starts an independent stream but keeps the memory already allocated.
        // qCompress() puts a length of 4 bytes before its zlib data, which PDF does not know, so
        // mid(4) drops it.
        if (!m_ready || deflateReset(&m_stream) != Z_OK) return qCompress(data, 1).mid(4);
        QByteArray out;
        // deflateBound() gives the largest size the result can have, so a single deflate() call
        // with Z_FINISH is enough and no loop over output pieces is needed.
        out.resize(qsizetype(deflateBound(&m_stream, uLong(data.size()))));
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        m_stream.avail_in = uInt(data.size());
        m_stream.next_out = reinterpret_cast<Bytef *>(out.data());
        m_stream.avail_out = uInt(out.size());
        const int status = deflate(&m_stream, Z_FINISH);
        if (status != Z_STREAM_END) return qCompress(data, 1).mid(4);
        // The buffer was made for the worst case; only the bytes really produced are kept.
        out.truncate(qsizetype(m_stream.total_out));
        return out;
    }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

// ---- TrueType tables ------------------------------------------------------------------------

quint16 u16(const QByteArray &b, qsizetype at) {
    // Font files are big-endian. A read outside the table gives 0 instead of running past the
    // buffer, so a short table yields zeros that the callers must be able to take.
    if (at < 0 || at + 2 > b.size()) return 0;
    return quint16((uchar(b[at]) << 8) | uchar(b[at + 1]));
}
qint16 i16(const QByteArray &b, qsizetype at) {
    // The same two bytes read as signed: 0xFFFF is -1, as in the contour count of a composite
    // glyph.
    return qint16(u16(b, at));
}
quint32 u32(const QByteArray &b, qsizetype at) {
    return (quint32(u16(b, at)) << 16) | u16(b, at + 2);
}
// Unlike u16() this has no bounds check. Its callers write into a copy of head at offsets below
// 54, the least size that loadFont() accepts.
void put16(QByteArray &b, qsizetype at, quint16 v) {
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}
void put32(QByteArray &b, qsizetype at, quint32 v) {
    put16(b, at, quint16(v >> 16));
    put16(b, at + 2, quint16(v & 0xFFFF));
}
void append16(QByteArray &b, quint16 v) {
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}
void append32(QByteArray &b, quint32 v) {
    append16(b, quint16(v >> 16));
    append16(b, quint16(v & 0xFFFF));
}
// The sum of the table's big-endian 32-bit words, wrapping on overflow, with missing bytes at the
// end taken as zeros. The five bytes 00 00 00 01 02 give 0x00000001 + 0x02000000 = 0x02000001.
quint32 checksum(const QByteArray &table) {
    quint32 sum = 0;
    for (qsizetype i = 0; i < table.size(); i += 4) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (i + k < table.size() ? uchar(table[i + k]) : 0u);
        sum += v;
    }
    return sum;
}

// One font of the document: a TrueType file of which only the glyphs drawn are embedded,
// under their own numbers (so that the document's glyph numbers are the file's), with their
// widths and the characters they stand for.
struct Font {
    // The resource name /F<id>, and the numbers of the font's objects.
    int id = 0;
    // Reserved when the font is first met, so that pages can name it, and written by writeFont()
    // at the end.
    int type0 = 0, cidFont = 0, descriptor = 0, file = 0, toUnicode = 0;
    QByteArray postScriptName;
    // The raw tables of the file; cvt, fpgm and prep may be empty, as not every font has hinting
    // programs.
    QByteArray head, hhea, maxp, hmtx, loca, glyf, cvt, fpgm, prep;
    int unitsPerEm = 1000;
    int glyphCount = 0;
    // How many glyphs have an entry of their own in hmtx; those after them repeat the last
    // advance.
    int metricCount = 0;
    bool longLoca = false;
    // Marked while the pages are drawn; it decides which outlines, widths and tag the font gets in
    // the end.
    std::vector<bool> used;
    std::vector<char32_t> unicode; // 0: not known
    std::vector<double> widths;    // per glyph, in thousandths of the size; < 0: not known

    // The advance that the document declares for a glyph, as /W writes it.
    double width(quint32 glyph) {
        if (glyph >= quint32(glyphCount)) return 0;
        // Computed on first use and kept, with a negative value standing for not yet known.
        double &known = widths[glyph];
        if (known < 0) {
            // Each full entry of hmtx takes 4 bytes and starts with the advance. Fonts of one
            // fixed width often store a single entry, which min() then gives to each later glyph.
            const int metric = std::min<int>(int(glyph), metricCount - 1);
            const double advance = u16(hmtx, qsizetype(metric) * 4);
            // Rounded to the three decimals that number() writes, so that the pen in glyphs()
            // moves exactly as a reader does with /W. An advance of 1139 in an em of 2048 gives
            // 556.152.
            known = std::round(advance * 1000 * 1000 / unitsPerEm) / 1000;
        }
        return known;
    }

    // Where the glyph's outline starts and ends in glyf. Short offsets are stored halved, so
    // entries of 50 and 80 mean the bytes from 100 to 160. An equal start and end is a glyph
    // without outline, such as the blank.
    std::pair<quint32, quint32> glyphData(quint32 glyph) const {
        if (longLoca) return {u32(loca, qsizetype(glyph) * 4), u32(loca, qsizetype(glyph) * 4 + 4)};
        return {quint32(u16(loca, qsizetype(glyph) * 2)) * 2,
                quint32(u16(loca, qsizetype(glyph) * 2 + 2)) * 2};
    }

    QByteArray subset() const;
};

// Takes the tables that embedding needs out of the raw font and throws CannotEmbed when one is
// missing. A font with PostScript outlines ends there too, as it has no glyf table.
Font loadFont(const QRawFont &raw) {
    Font font;
    font.head = raw.fontTable("head");
    font.hhea = raw.fontTable("hhea");
    font.maxp = raw.fontTable("maxp");
    font.hmtx = raw.fontTable("hmtx");
    font.loca = raw.fontTable("loca");
    font.glyf = raw.fontTable("glyf");
    font.cvt = raw.fontTable("cvt ");
    font.fpgm = raw.fontTable("fpgm");
    font.prep = raw.fontTable("prep");
    const QByteArray os2 = raw.fontTable("OS/2");
    // The embedding permissions. Without an OS/2 table, u16() gives 0, which counts as no
    // restriction.
    const quint16 licence = u16(os2, 8);
    // Restricted licence (bit 1 without the bits that allow printing or editing), or bitmaps
    // only: the maker does not allow embedding the outlines.
    const bool restricted = (licence & 0x000E) == 0x0002 || (licence & 0x0200);
    // The least sizes cover the fixed offsets read from these tables here and in writeFont(), the
    // last being 52 in head, 34 in hhea and 4 in maxp.
    if (font.head.size() < 54 || font.hhea.size() < 36 || font.maxp.size() < 6 ||
        font.hmtx.isEmpty() || font.loca.isEmpty() || font.glyf.isEmpty() || restricted)
        throw PdfDocument::CannotEmbed{raw.familyName()};
    // The lower limit keeps a damaged head from causing a division by zero in width() and
    // writeFont().
    font.unitsPerEm = std::max<int>(16, u16(font.head, 18));
    font.longLoca = i16(font.head, 50) == 1;
    font.glyphCount = u16(font.maxp, 4);
    // At least 1, because width() uses metricCount - 1 as an index.
    font.metricCount = std::max<int>(1, u16(font.hhea, 34));
    font.used.assign(size_t(font.glyphCount), false);
    font.unicode.assign(size_t(font.glyphCount), 0);
    font.widths.assign(size_t(font.glyphCount), -1);
    QString style = raw.styleName();
    // For instance "ArialNarrow-Bold"; the dash is left out when the font has no style name.
    font.postScriptName =
        plainName(raw.familyName()) + (style.isEmpty() ? QByteArray() : '-' + plainName(style));
    return font;
}

// Builds a small TrueType file in three passes: find the glyphs to keep, rebuild glyf and loca
// with them, then write the table directory and the tables. Glyph numbers do not change, so hmtx,
// hhea and maxp can be copied as they are.
QByteArray Font::subset() const {
    // The glyphs drawn, .notdef, and the parts of the composite ones among them.
    std::vector<bool> keep = used;
    if (!keep.empty()) keep[0] = true;
    // Glyphs still to be searched for parts. A part may itself be composite, so parts found are
    // added to the list in turn.
    std::vector<quint32> work;
    for (quint32 g = 0; g < keep.size(); ++g)
        if (keep[g]) work.push_back(g);
    while (!work.empty()) {
        const quint32 g = work.back();
        work.pop_back();
        const auto [start, end] = glyphData(g);
        // A composite glyph has a negative contour count at its start. Simple glyphs, empty ones
        // and those whose data lies outside the table have no parts to follow; the 10 bytes are
        // the glyph's header.
        if (end < start + 10 || end > quint32(glyf.size()) || i16(glyf, start) >= 0) continue;
        qsizetype at = qsizetype(start) + 10;
        for (;;) {
            if (at + 4 > qsizetype(end)) break;
            const quint16 flags = u16(glyf, at);
            const quint16 part = u16(glyf, at + 2);
            // A part already kept is not queued again, so the search ends even if glyphs share
            // parts or refer to each other in a circle.
            if (part < keep.size() && !keep[part]) {
                keep[part] = true;
                work.push_back(part);
            }
            // Moves to the next part: 4 bytes of flags and glyph number, two arguments as words or
            // bytes, then a transform of 2, 4 or 8 bytes if the flags announce one. Flags 0x0021
            // mean word arguments and more parts, so the next record starts 8 bytes on.
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                at += 2;
            else if (flags & 0x0040)
                at += 4;
            else if (flags & 0x0080)
                at += 8;
            // Without this flag the record was the last part; what follows are instructions, not
            // parts.
            if (!(flags & 0x0020)) break;
        }
    }

    QByteArray newGlyf, newLoca;
    for (quint32 g = 0; g < quint32(glyphCount); ++g) {
        // Each glyph gets an offset, kept or not. One left out adds no data, so its offset equals
        // the next one's and it reads as empty: with glyph 0 taking 20 bytes and glyph 1 dropped,
        // the offsets are 0, 20, 20.
        append32(newLoca, quint32(newGlyf.size()));
        if (!keep[g]) continue;
        const auto [start, end] = glyphData(g);
        if (end <= start || end > quint32(glyf.size())) continue;
        newGlyf.append(glyf.constData() + start, end - start);
        // Keeps each outline starting at a multiple of 4 bytes.
        while (newGlyf.size() % 4)
            newGlyf.append('\0');
    }
    // One entry more than there are glyphs, as a glyph's end is the start of the next.
    append32(newLoca, quint32(newGlyf.size()));
    QByteArray newHead = head;
    put32(newHead, 8, 0);  // checkSumAdjustment: not used by PDF readers
    put16(newHead, 50, 1); // long offsets in loca

    // In the order of their tags, as the table directory wants them.
    const std::pair<const char *, const QByteArray *> tables[] = {
        {"cvt ", &cvt},     {"fpgm", &fpgm}, {"glyf", &newGlyf},
        {"head", &newHead}, {"hhea", &hhea}, {"hmtx", &hmtx},
        {"loca", &newLoca}, {"maxp", &maxp}, {"prep", &prep}};
    // Tables that the font lacks are left out of the directory, so the count must be known before
    // the header is written.
    int count = 0;
    for (const auto &table : tables)
        if (!table.second->isEmpty()) ++count;
    // The header wants the largest power of two not above the count, for a binary search. With 9
    // tables power is 8 and log 3, so the three fields are 128, 3 and 144 - 128 = 16.
    int power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray file;
    append32(file, 0x00010000);
    append16(file, quint16(count));
    append16(file, quint16(power * 16));
    append16(file, quint16(log));
    append16(file, quint16(count * 16 - power * 16));
    // Offsets count from the start of the file: 12 bytes of header and 16 for each directory entry
    // come before the data, 156 bytes with 9 tables.
    quint32 offset = quint32(12 + 16 * count);
    QByteArray data;
    for (const auto &[tag, table] : tables) {
        if (table->isEmpty()) continue;
        file.append(tag, 4);
        append32(file, checksum(*table));
        append32(file, offset + quint32(data.size()));
        // The true length, without the padding that is added to the data afterwards.
        append32(file, quint32(table->size()));
        data.append(*table);
        while (data.size() % 4)
            data.append('\0');
    }
    return file + data;
}

} // namespace

// ---- the document -----------------------------------------------------------------------------

struct PdfDocument::Private {
    // Held by reference, so the device must outlive the document.
    QIODevice &out;
    QSizeF pageSize;
    Properties properties;
    QByteArray pending; // written out in large pieces
    // Counts the bytes handed to write(), including those still in pending, and so gives the
    // offset of whatever is written next.
    qint64 written = 0;
    // Once set it stays set; finish() reports it, so a failed write in the middle of the document
    // is not lost.
    bool failed = false;
    std::vector<qint64> offsets{0}; // of each object, by number; 0 is the free head
    std::vector<int> pages;         // page objects
    std::vector<Font> fonts;
    QHash<QRawFont, int> fontOfRaw; // the same face at every size is one font
    // A second key for the case where Qt hands out unequal raw fonts for the same face.
    QHash<QByteArray, int> fontOfName;
    Compressor compressor;

    // Fixed numbers for the objects that the rest of the document refers to. They also appear as
    // text ("2 0 R" for the page tree, "3 0 R" for the resources, "/Root 1", "/Info 4"), so the
    // two must change together.
    enum : int { Catalog = 1, PageTree, Resources, Information, FirstFree };

    // The page being written.
    QByteArray content;
    bool inText = false;
    // This and the fields around it mirror the graphics state of the page stream, so that an
    // operator is written only when something changes; -1 stands for no font set yet.
    int textFont = -1;
    double textSize = 0;
    QColor fill;
    bool fillKnown = false;
    // Where the current text line starts. The Td operator moves relative to that point and not to
    // the end of the text shown.
    double lineX = 0, lineY = 0;

    Private(QIODevice &device, const QSizeF &size, const Properties &props)
        : out(device), pageSize(size), properties(props) {
        // Leaves places 0 to 4 for the free head and the fixed objects, so newObject() hands out
        // numbers from 5 on.
        offsets.resize(FirstFree, 0);
    }

    int newObject() {
        // Just reserves the number; beginObject() fills in the offset. Each number handed out must
        // be written before finish() makes the table, which lists them all as in use.
        offsets.push_back(0);
        return int(offsets.size() - 1);
    }

    void write(const QByteArray &bytes) {
        pending.append(bytes);
        written += bytes.size();
        if (pending.size() >= (1 << 20)) flush();
    }
    void flush() {
        if (pending.isEmpty()) return;
        // The bytes are dropped even when the device refuses them, so memory does not grow after a
        // failure; the flag remembers it.
        if (out.write(pending) != pending.size()) failed = true;
        pending.clear();
    }
    void beginObject(int object) {
        // Must be taken before the header is written, as the cross-reference table points at the
        // object's first byte.
        offsets[size_t(object)] = written;
        write(QByteArray::number(object) + " 0 obj\n");
    }
    void object(int object, const QByteArray &body) {
        beginObject(object);
        write(body + "\nendobj\n");
    }
    void stream(int object, const QByteArray &data, const QByteArray &extra = {}) {
        // Compressed first, because the dictionary in front of the data states the packed length.
        // The parameter extra holds further lines of that dictionary.
        const QByteArray packed = compressor.compress(data);
        beginObject(object);
        write("<<\n/Length " + QByteArray::number(packed.size()) + "\n/Filter /FlateDecode\n" +
              extra + ">>\nstream\n");
        write(packed);
        write("\nendstream\nendobj\n");
    }

    // Finds or loads the embedded font of a raw font. The reference points into the fonts vector,
    // so it is good only until the next font is added.
    Font &fontFor(const QRawFont &raw) {
        auto known = fontOfRaw.constFind(raw);
        if (known != fontOfRaw.constEnd()) return fonts[size_t(*known)];
        // The size is not part of the key, so a face drawn at several sizes is embedded once.
        const QByteArray name = raw.familyName().toUtf8() + '|' + raw.styleName().toUtf8() + '|' +
                                QByteArray::number(raw.weight()) + '|' +
                                QByteArray::number(int(raw.style()));
        int index = fontOfName.value(name, -1);
        if (index < 0) {
            // May throw CannotEmbed. It comes before the object numbers are reserved, so a refused
            // font leaves no unwritten object behind.
            Font font = loadFont(raw);
            font.id = int(fonts.size()) + 1;
            font.type0 = newObject();
            font.cidFont = newObject();
            font.descriptor = newObject();
            font.file = newObject();
            font.toUnicode = newObject();
            index = int(fonts.size());
            fonts.push_back(std::move(font));
            fontOfName.insert(name, index);
        }
        fontOfRaw.insert(raw, index);
        return fonts[size_t(index)];
    }

    // ---- page content ----

    void color(const QColor &c, const char *op) {
        number(content, c.redF());
        number(content, c.greenF());
        number(content, c.blueF());
        content.append(op);
    }
    void setFill(const QColor &c) {
        // Consecutive marks often share a colour; fillKnown is false when the stream's colour
        // cannot be relied on, as at the start of a page.
        if (fillKnown && fill == c) return;
        color(c, "rg\n");
        fill = c;
        fillKnown = true;
    }
    void beginText() {
        if (inText) return;
        // The page's matrix turns the y axis downwards, which would draw letters upside down, so
        // the text matrix turns it back. BT also resets the position, hence lineX and lineY.
        content.append("BT\n1 0 0 -1 0 0 Tm\n");
        inText = true;
        lineX = lineY = 0;
    }
    void endText() {
        if (!inText) return;
        content.append("ET\n");
        inText = false;
    }

    // Writes one run of shaped glyphs inside an open text object. With oneToOne, glyph i stands
    // for character i of the text, so the text must be at least as long as the run.
    void glyphs(const QRawFont &raw, const QList<quint32> &indexes, const QList<QPointF> &positions,
                const QPointF &origin, const QString &text, bool oneToOne) {
        Font &font = fontFor(raw);
        const double size = raw.pixelSize();
        if (font.id != textFont || size != textSize) {
            content.append("/F" + QByteArray::number(font.id) + ' ');
            number(content, size);
            content.append("Tf\n");
            textFont = font.id;
            textSize = size;
        }
        const qsizetype n = indexes.size();
        for (qsizetype i = 0; i < n; ++i) {
            const quint32 g = indexes[i];
            if (g >= quint32(font.glyphCount)) continue;
            font.used[g] = true;
            // The first character met for a glyph is kept for the ToUnicode map; later ones do not
            // replace it.
            if (oneToOne && !font.unicode[g]) font.unicode[g] = text[i].unicode();
        }
        // One string of glyphs for each stretch on one baseline; where the shaping moved a
        // glyph from where its width puts it (kerning), the string says by how much.
        qsizetype i = 0;
        while (i < n) {
            qsizetype j = i + 1;
            while (j < n && positions[j].y() == positions[i].y())
                ++j;
            const double x = origin.x() + positions[i].x();
            const double y = origin.y() + positions[i].y();
            // Td takes the distance from the start of the previous line. The y difference is
            // reversed because the text matrix points upwards: from a baseline at 100 to one at
            // 120 it writes -20.
            number(content, x - lineX);
            number(content, lineY - y);
            content.append("Td\n");
            lineX = x;
            lineY = y;
            QByteArray shown("(");
            bool adjusted = false;
            // Where the reader's own pen stands after the glyphs shown so far, judged by the
            // declared widths.
            double pen = x;
            for (qsizetype k = i; k < j; ++k) {
                const double at = origin.x() + positions[k].x();
                // Differences up to a quarter of a unit are left alone, which keeps the strings
                // whole. The first glyph needs no check, as Td has just placed it.
                if (k > i && std::abs(at - pen) > 0.25) {
                    // TJ subtracts its numbers, in thousandths of the size. With size 100, the pen
                    // at 250 and the glyph wanted at 245, the move is 50, which takes 50 * 100 /
                    // 1000 = 5 off.
                    const long long move = std::llround((pen - at) * 1000 / size);
                    if (move) {
                        shown.append(')');
                        shown.append(QByteArray::number(move));
                        shown.append('(');
                        // Moved by the rounded amount that was written, not to the wanted place,
                        // so rounding errors do not add up along the line.
                        pen -= double(move) * size / 1000;
                        adjusted = true;
                    }
                }
                const quint32 g = indexes[k];
                // The Identity-H encoding takes two bytes for each glyph, the high one first.
                // Either may happen to be a character with a meaning inside a string: glyph 40 is
                // 0x0028, whose low byte is an opening parenthesis.
                for (const char byte : {char(g >> 8), char(g & 0xFF)}) {
                    switch (byte) {
                    case '(':
                    case ')':
                    case '\\':
                        shown.append('\\').append(byte);
                        break;
                    // A reader turns a bare carriage return in a string into a line feed, which
                    // would change the glyph number, so line ends are written as escapes.
                    case '\n':
                        shown.append("\\n");
                        break;
                    case '\r':
                        shown.append("\\r");
                        break;
                    default:
                        shown.append(byte);
                    }
                }
                pen += font.width(g) * size / 1000;
            }
            shown.append(')');
            // Corrections are allowed only in the array form; a string without them takes the
            // shorter Tj.
            if (adjusted)
                content.append('[' + shown + "]TJ\n");
            else
                content.append(shown + "Tj\n");
            i = j;
        }
    }

    void text(const TextMark &mark) {
        // Uses the shaping that came with the mark when there is one and shapes the text here
        // otherwise; a text without glyphs writes nothing.
        const ShapedText shaped =
            mark.shaped.runs.isEmpty() ? shapedText(mark.face, mark.text) : mark.shaped;
        if (shaped.runs.isEmpty()) return;
        const bool clipped = !mark.clip.isEmpty();
        if (clipped) {
            // The graphics state cannot be saved within a text object, so the open one is closed
            // before q, and the one inside the clip is closed before Q.
            endText();
            content.append("q\n");
            number(content, mark.clip.x());
            number(content, mark.clip.y());
            number(content, mark.clip.width());
            number(content, mark.clip.height());
            content.append("re W n\n");
        }
        beginText();
        setFill(mark.color);
        // A text whose glyphs do not stand for its characters one by one (ligatures, several
        // fonts) says which characters it shows.
        if (!shaped.oneToOne)
            content.append("/Span <</ActualText " + textString(mark.text) + ">> BDC\n");
        for (const QGlyphRun &run : shaped.runs) {
            const QRawFont raw = run.rawFont();
            if (mark.face.bold && raw.weight() < QFont::DemiBold)
                throw CannotEmbed{raw.familyName()}; // bold made up by Qt: Qt draws it
            glyphs(raw, run.glyphIndexes(), run.positions(), mark.baseline, mark.text,
                   shaped.oneToOne);
        }
        if (!shaped.oneToOne) content.append("EMC\n");
        if (clipped) {
            endText();
            content.append("Q\n");
            // What was set inside is gone with the clip.
            fillKnown = false;
            textFont = -1;
        }
    }

    QByteArray pageContent(const Page &page) {
        const PageMarks marks = pageMarks(page);
        // One buffer serves each page in turn. The mirrored state is reset with it, since a page's
        // stream starts from the defaults whatever the page before it set.
        content.clear();
        content.reserve(64 * 1024);
        inText = false;
        fillKnown = false;
        textFont = -1;
        // Painting units (tenths of a report pixel), from the top left corner, y downwards.
        content.append("q\n0.075 0 0 -0.075 0 ");
        // The factor 0.075 is a tenth of 0.75, the points in a pixel at 96 to the inch, so 1000
        // units are 75 points. Moving up by the page's height puts y = 0 at the top edge.
        number(content, pageSize.height());
        content.append("cm\n");
        // What comes later is painted over what came before: bars, borders, rules, texts. The bars
        // of one colour form a single path with a single fill.
        for (const auto &[barColor, rects] : marks.bars) {
            setFill(barColor);
            for (const QRectF &r : rects) {
                number(content, r.x());
                number(content, r.y());
                number(content, r.width());
                number(content, r.height());
                content.append("re\n");
            }
            content.append("f\n");
        }
        if (!marks.borders.isEmpty()) {
            // Qt's default pen: squared ends.
            content.append("10 w 2 J 0 0 0 RG\n");
            for (const QLineF &line : marks.borders) {
                number(content, line.x1());
                number(content, line.y1());
                content.append("m ");
                number(content, line.x2());
                number(content, line.y2());
                content.append("l\n");
            }
            content.append("S\n");
        }
        for (const RuleStroke &rule : marks.rules) {
            // Each rule has a width and a colour of its own and so its own stroke; "0 J" brings
            // back the plain line ends after the borders.
            number(content, rule.width);
            content.append("w 0 J ");
            color(rule.color, "RG\n");
            number(content, rule.line.x1());
            number(content, rule.line.y1());
            content.append("m ");
            number(content, rule.line.x2());
            number(content, rule.line.y2());
            content.append("l S\n");
        }
        for (const TextMark &mark : marks.texts)
            text(mark);
        // Texts without a clip share one text object, which the last of them leaves open.
        endText();
        content.append("Q\n");
        return content;
    }

    // ---- the end of the document ----

    void writeFont(Font &font) {
        // Writes the five objects of a font. It needs the final set of glyphs, as the name's tag,
        // the widths, the subset and the character map all depend on it.
        const QByteArray name = tag(font) + '+' + font.postScriptName;
        object(font.type0, "<<\n/Type /Font\n/Subtype /Type0\n/BaseFont /" + name +
                               "\n/Encoding /Identity-H\n/DescendantFonts [" +
                               QByteArray::number(font.cidFont) + " 0 R]\n/ToUnicode " +
                               QByteArray::number(font.toUnicode) + " 0 R\n>>");
        // Widths are listed in stretches of neighbouring glyphs, each opened by its first number:
        // for glyphs 3, 4 and 7 there is one list of two widths after 3 and one of a single width
        // after 7.
        QByteArray widths("[");
        for (int g = 0; g < font.glyphCount;) {
            if (!font.used[size_t(g)]) {
                ++g;
                continue;
            }
            widths.append(QByteArray::number(g) + " [");
            while (g < font.glyphCount && font.used[size_t(g)]) {
                number(widths, font.width(quint32(g)));
                ++g;
            }
            widths.append("]\n");
        }
        widths.append(']');
        object(font.cidFont,
               "<<\n/Type /Font\n/Subtype /CIDFontType2\n/BaseFont /" + name +
                   "\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                   "\n/FontDescriptor " +
                   QByteArray::number(font.descriptor) + " 0 R\n/CIDToGIDMap /Identity\n/W " +
                   widths + "\n>>");
        // The descriptor counts in thousandths of the size, the font in its own units: an ascent
        // of 1854 in an em of 2048 becomes 905.273.
        const double scale = 1000.0 / font.unitsPerEm;
        QByteArray box;
        for (qsizetype at : {36, 38, 40, 42})
            number(box, i16(font.head, at) * scale);
        QByteArray descriptor = "<<\n/Type /FontDescriptor\n/FontName /" + name +
                                "\n/Flags 32\n/FontBBox [" + box.trimmed() +
                                "]\n/ItalicAngle 0\n/Ascent ";
        number(descriptor, i16(font.hhea, 4) * scale);
        descriptor.append("\n/Descent ");
        number(descriptor, i16(font.hhea, 6) * scale);
        descriptor.append("\n/CapHeight ");
        number(descriptor, i16(font.hhea, 4) * scale);
        descriptor.append("\n/StemV 80\n/FontFile2 " + QByteArray::number(font.file) + " 0 R\n>>");
        object(font.descriptor, descriptor);
        const QByteArray file = font.subset();
        // /Length1 is the size of the font file before compression, unlike the /Length that
        // stream() adds.
        stream(font.file, file, "/Length1 " + QByteArray::number(file.size()) + '\n');
        stream(font.toUnicode, toUnicode(font));
    }

    // Six capitals naming the subset, as PDF wants for a font that is not whole.
    static QByteArray tag(const Font &font) {
        // Made from the name and the glyphs in use, so the same subset gets the same tag and
        // different ones almost surely different tags. The comma keeps glyphs 1 and 23 apart from
        // 12 and 3.
        QCryptographicHash hash(QCryptographicHash::Md5);
        hash.addData(font.postScriptName);
        for (size_t g = 0; g < font.used.size(); ++g)
            if (font.used[g]) hash.addData(QByteArray::number(qulonglong(g)) + ',');
        const QByteArray digest = hash.result();
        QByteArray letters;
        for (int i = 0; i < 6; ++i)
            letters.append(char('A' + uchar(digest[i]) % 26));
        return letters;
    }

    static QByteArray toUnicode(const Font &font) {
        // Maps glyph numbers back to characters, which lets a reader search and copy the text.
        // Glyphs whose character is not known are left out; their texts carry /ActualText instead.
        QByteArray cmap("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
        std::vector<std::pair<quint16, char32_t>> known;
        for (size_t g = 0; g < font.unicode.size(); ++g)
            if (font.unicode[g]) known.push_back({quint16(g), font.unicode[g]});
        // The format allows at most 100 entries in a block, so 250 glyphs make blocks of 100, 100
        // and 50.
        for (size_t start = 0; start < known.size(); start += 100) {
            const size_t end = std::min(known.size(), start + 100);
            cmap.append(QByteArray::number(qulonglong(end - start)) + " beginbfchar\n");
            for (size_t i = start; i < end; ++i) {
                QByteArray code;
                append16(code, known[i].first);
                // One UTF-16 unit is enough, since glyphs() stores a single QChar for each glyph.
                const QString character = QString(QChar(char16_t(known[i].second)));
                QByteArray utf16;
                for (const QChar c : character)
                    append16(utf16, c.unicode());
                cmap.append('<' + code.toHex().toUpper() + "> <" + utf16.toHex().toUpper() + ">\n");
            }
            cmap.append("endbfchar\n");
        }
        cmap.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
        return cmap;
    }
};

PdfDocument::PdfDocument(QIODevice &out, const QSizeF &pageSize, const Properties &properties)
    : d(std::make_unique<Private>(out, pageSize, properties)) {
    // A binary file, as its second line says to programs that guess.
    d->write(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
}

// Defined here because the unique_ptr needs the complete Private. It flushes nothing: without
// finish(), what is still pending never reaches the device.
PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const {
    return int(d->pages.size());
}

void PdfDocument::addPage(const Page &page) {
    // Made before any object number is reserved, so when a font raises CannotEmbed, no
    // half-written page or unused number is left in the document.
    const QByteArray content = d->pageContent(page);
    const int pageObject = d->newObject();
    const int contentObject = d->newObject();
    QByteArray body("<<\n/Type /Page\n/Parent 2 0 R\n/MediaBox [0 0 ");
    number(body, d->pageSize.width());
    number(body, d->pageSize.height());
    body.append("]\n/Resources 3 0 R\n/Contents " + QByteArray::number(contentObject) + " 0 R\n>>");
    d->object(pageObject, body);
    d->stream(contentObject, content);
    d->pages.push_back(pageObject);
}

// To be called once, after the last page. The fixed objects can be written this late because the
// table at the end, not their place in the file, tells a reader where they are.
bool PdfDocument::finish() {
    for (Font &font : d->fonts)
        d->writeFont(font);
    QByteArray fonts;
    for (const Font &font : d->fonts)
        fonts.append("/F" + QByteArray::number(font.id) + ' ' + QByteArray::number(font.type0) +
                     " 0 R\n");
    // One dictionary serves all the pages, each of which names object 3; the /F names are those
    // that glyphs() wrote.
    d->object(Private::Resources, "<<\n/ProcSet [/PDF /Text]\n/Font <<\n" + fonts + ">>\n>>");
    QByteArray kids;
    // A line break after each tenth page keeps the lines short in long documents.
    for (size_t i = 0; i < d->pages.size(); ++i)
        kids.append(QByteArray::number(d->pages[i]) + (i % 10 == 9 ? " 0 R\n" : " 0 R "));
    d->object(Private::PageTree, "<<\n/Type /Pages\n/Kids [\n" + kids + "]\n/Count " +
                                     QByteArray::number(qulonglong(d->pages.size())) + "\n>>");
    d->object(Private::Catalog, "<<\n/Type /Catalog\n/Pages 2 0 R\n>>");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    d->object(Private::Information,
              pdfInformation(d->properties.title, d->properties.author, d->properties.creator,
                             d->properties.creator, now));

    // The place where the table starts, taken before the table itself is written, as startxref has
    // to name it.
    const qint64 xref = d->written;
    QByteArray table =
        "xref\n0 " + QByteArray::number(qulonglong(d->offsets.size())) + "\n0000000000 65535 f \n";
    // Entries must be exactly 20 bytes long, since readers compute their place: 10 digits, a
    // blank, 5 digits, a blank, the letter, and the final blank with the line feed.
    for (size_t i = 1; i < d->offsets.size(); ++i)
        table.append(QByteArray::number(d->offsets[i]).rightJustified(10, '0') + " 00000 n \n");
    // The identifier depends on the title, the time to the millisecond and the length of the
    // document. Both halves are equal, as PDF wants for a file that has not been updated since it
    // was made.
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(d->properties.title.toUtf8());
    hash.addData(now.toString(Qt::ISODateWithMs).toLatin1());
    hash.addData(QByteArray::number(xref));
    const QByteArray id = '<' + hash.result().toHex().toUpper() + '>';
    table.append("trailer\n<<\n/Size " + QByteArray::number(qulonglong(d->offsets.size())) +
                 "\n/Root 1 0 R\n/Info 4 0 R\n/ID [" + id + ' ' + id + "]\n>>\nstartxref\n" +
                 QByteArray::number(xref) + "\n%%EOF\n");
    d->write(table);
    d->flush();
    // Tells whether the device took all the bytes, over the whole life of the document and not
    // just in this call.
    return !d->failed;
}

QByteArray pdfInformation(const QString &title, const QString &author, const QString &creator,
                          const QString &producer, const QDateTime &created) {
    // Returns only the dictionary, without an object number, so the caller decides where it goes.
    // The time is turned into UTC to match the closing Z.
    return "<<\n/Title " + textString(title) + "\n/Author " + textString(author) + "\n/Creator " +
           textString(creator) + "\n/Producer " + textString(producer) + "\n/CreationDate (D:" +
           created.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)\n>>";
}

} // namespace report
