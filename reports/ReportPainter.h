#pragma once

#include "reports/Layout.h"

#include <QString>

class QPainter;
class QPagedPaintDevice;

namespace report {

// Paints one laid-out page. The painter's transform must map report pixels (96 to the inch)
// onto the device; the page's white paper is the caller's.
void paintPage(QPainter &painter, const Page &page);

// Prints the report on a paged device (a PDF writer, a printer): A4 in the report's
// orientation, no device margins, page after page as the paginator lays them out. The pages
// of a printer's chosen range only, when fromPage/toPage (from 1) are given.
// Throws AppError when the device cannot be painted on.
void printReport(Paginator &paginator, QPagedPaintDevice &device, int fromPage = 0, int toPage = 0);

// The report as a PDF document at path ("Documento PDF"). Throws AppError when the file
// cannot be written.
void writePdf(Paginator &paginator, const QString &path);

} // namespace report
