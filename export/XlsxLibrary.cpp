#include "export/XlsxLibrary.h"

#include "data/RuntimeLibrary.h"

namespace {

XlsxLibrary load() {
#ifdef Q_OS_WIN
    RuntimeLibrary library(QStringLiteral("xlsxwriter"), -1, QStringLiteral("libxlsxwriter"));
#else
    RuntimeLibrary library(QStringLiteral("xlsxwriter"), 4, QStringLiteral("libxlsxwriter"));
#endif
    XlsxLibrary functions;
#define VISITAS_RESOLVE(name) library.resolve(functions.name, #name);
    VISITAS_XLSXWRITER_FUNCTIONS(VISITAS_RESOLVE)
#undef VISITAS_RESOLVE
    return functions;
}

} // namespace

const XlsxLibrary &xlsxwriter() {
    // A failed load throws out of the initialization, so the next call tries again.
    static const XlsxLibrary functions = load();
    return functions;
}
