#pragma once

#include "reports/Layout.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <memory>

class QDateTime;
class QIODevice;

namespace report {

// A PDF document written page by page from laid-out pages, straight into a file. It draws what
// paintPage() draws, in the same places, with the same glyphs of the same fonts, but writes
// each text as one string of glyphs (where Qt's writer places every glyph on its own), shapes
// each distinct text once, keeps one set of fonts and one set of resources for every page, and
// compresses at a lighter level, so that a listing of thousands of pages costs little more
// than its layout. The fonts are embedded as subsets of their TrueType files, with the map
// from their glyphs back to the characters, so that the text can be searched and copied.
class PdfDocument {
public:
    struct Properties {
        QString title;
        QString author;
        QString creator;
    };

    // Thrown by addPage() when a face cannot be embedded this way (its font is not a TrueType
    // file, or its maker does not allow embedding); the document is then of no use.
    struct CannotEmbed {
        QString family;
    };

    // pageSize in points. Nothing is written to out before the first page.
    PdfDocument(QIODevice &out, const QSizeF &pageSize, const Properties &properties);
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    void addPage(const Page &page);
    // Writes the fonts, the page tree and the cross-reference table. False when out could not
    // take it all.
    bool finish();
    int pageCount() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A PDF document information dictionary ("<< /Title ... >>"): the texts as PDF text strings,
// the creation date in UTC.
QByteArray pdfInformation(const QString &title, const QString &author, const QString &creator,
                          const QString &producer, const QDateTime &created);

} // namespace report
