#pragma once

#include <QString>
#include <functional>

class QTextStream;

// The monthly statement's measure, printed with bench_speed's lines:
//
//   statement-pdf-31: product X ms, bare Y ms, ratio Z
//       a month of 31 active visits of one entity, each with its signed sheet (a scanned PDF
//       of two A4 pages, a few hundred KB, attached and marked as the visit form's ANEXOS tab
//       does), written to one file by MonthlyStatement::write, against a bare program that
//       reads the same statement's rows and the sheets' parts with Connector/C, writes a
//       one-page statement with QPdfWriter and joins it with the sheets with the qpdf program.
//
// Both sides read the sheets from the database, as the statement's user has them. The product
// also checks each sheet against its size and SHA-256 and gives the file its outline; the bare
// program does neither.
namespace StatementBench {

// Runs product and bare `rounds` times each, alternating, and prints the line (bench_speed's).
using Compare =
    std::function<void(const QString &name, int rounds, const std::function<double()> &product,
                       const std::function<double()> &bare)>;

void run(QTextStream &out, const Compare &compare, int rounds);

} // namespace StatementBench
