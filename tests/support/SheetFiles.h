#pragma once

// Signed visit sheets as an office brings them back: scanned to PDF, or photographed.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSize>
#include <QString>

// A scanned sheet of `pages` A4 pages, each saying which it is ("FOLHA ESCANEADA PAGINA n").
inline QByteArray scannedPdf(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) writer.newPage();
        painter.drawText(QPointF(500, 500), QStringLiteral("FOLHA ESCANEADA PAGINA %1").arg(page));
    }
    painter.end();
    return bytes;
}

// A picture of a sheet, as a camera (JPEG) or a scanner (PNG) gives it: white, with a
// signature's black stroke.
inline QByteArray sheetPicture(const char *format, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(40, 40, size.width() - 80, 60), Qt::black);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
