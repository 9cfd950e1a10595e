#pragma once

#include "reports/Layout.h"

#include <QString>
#include <functional>

class QPainter;
class QPagedPaintDevice;

namespace report {

// Paints one laid-out page. The painter's transform must map report pixels (96 to the inch)
// onto the device; the page's white paper is the caller's.
void paintPage(QPainter &painter, const Page &page);

// Told, after each page painted, how many pages are done and how many the job has (0 while
// the report is still being laid out); answers false to stop the job there.
using Progress = std::function<bool(int done, int total)>;

// Prints the report on a paged device (a PDF writer, a printer): A4 in the report's
// orientation, no device margins, page after page as the paginator lays them out. The pages
// of a printer's chosen range only, when fromPage/toPage (from 1) are given. Returns false
// when progress stopped it (the device then holds the pages painted so far).
// Throws AppError when the device cannot be painted on.
bool printReport(Paginator &paginator, QPagedPaintDevice &device, int fromPage = 0, int toPage = 0,
                 const Progress &progress = {});

// The report as a PDF document at path ("Documento PDF"), whose properties name it: title
// (the report's title), author (its definition's author) and creator ("visitas" and the
// version). The file appears only when the whole document is written: a job stopped by
// progress (false is returned) or failed leaves no file and an older file at path as it was.
// Throws AppError when the file cannot be written.
bool writePdf(Paginator &paginator, const QString &path, const Progress &progress = {});

// The document information of a finished PDF made by QPdfWriter, written again with an
// author, as an incremental update at its end (PDF 1.4, 3.4.5). Returns false when the
// document's end is not the one expected.
bool setPdfInformation(QByteArray &pdf, const QString &title, const QString &author,
                       const QString &creator);

} // namespace report
