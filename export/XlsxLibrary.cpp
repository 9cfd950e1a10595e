#include "export/XlsxLibrary.h"

#include "data/RuntimeLibrary.h"

const XlsxLibrary &xlsxwriter() {
    return RuntimeLibrary::table<XlsxLibrary>({"xlsxwriter", 4, "xlsxwriter", "libxlsxwriter"},
                                              [](RuntimeLibrary &library, XlsxLibrary &functions) {
#define VISITAS_RESOLVE(name) library.resolve(functions.name, #name);
                                                  VISITAS_XLSXWRITER_FUNCTIONS(VISITAS_RESOLVE)
#undef VISITAS_RESOLVE
                                              });
}
