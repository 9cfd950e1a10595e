#include "export/XlsxLibrary.h"

const XlsxLibrary &xlsxwriter() {
    static const XlsxLibrary functions;
    return functions;
}
