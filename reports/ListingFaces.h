#pragma once

#include "reports/Layout.h"

// The faces and the width of the landscape reports that list visits in a table (the visits'
// listing, the monthly statement): one look for every table of visits the office prints.
namespace report::listing {

inline const ReportFace Narrow13{QStringLiteral("Arial Narrow"), 13, true};
inline const ReportFace Narrow12{QStringLiteral("Arial Narrow"), 12, true};
inline const ReportFace Narrow9{QStringLiteral("Arial Narrow"), 9, true};
inline const ReportFace Narrow8Bold{QStringLiteral("Arial Narrow"), 8, true};
inline const ReportFace Narrow8{QStringLiteral("Arial Narrow"), 8, false};
inline const ReportFace Calibri7{QStringLiteral("Calibri"), 7, true};

// The band's width on a landscape A4 page, in the report's units.
constexpr qreal Width = 1047;

} // namespace report::listing
