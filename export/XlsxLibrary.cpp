#include "export/XlsxLibrary.h"

const XlsxLibrary &xlsxwriter() {
    return RuntimeLibrary::table<XlsxLibrary>({"xlsxwriter", 4, "xlsxwriter", "libxlsxwriter"},
                                              [](RuntimeLibrary &library, XlsxLibrary &functions) {
                                                  VISITAS_XLSXWRITER_FUNCTIONS(
                                                      RUNTIME_LIBRARY_RESOLVE)
                                              });
}
