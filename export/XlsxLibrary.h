#pragma once

#include "data/sql/LinkedFunctions.h"

#include <xlsxwriter.h>

// The functions of libxlsxwriter that the spreadsheet export calls (see LinkedFunctions).
#define VISITAS_XLSXWRITER_FUNCTIONS(F)                                                            \
    F(workbook_new_opt)                                                                            \
    F(workbook_add_worksheet)                                                                      \
    F(workbook_add_format)                                                                         \
    F(workbook_close)                                                                              \
    F(lxw_workbook_free)                                                                           \
    F(format_set_bold)                                                                             \
    F(format_set_num_format)                                                                       \
    F(worksheet_write_string)                                                                      \
    F(worksheet_write_number)                                                                      \
    F(worksheet_freeze_panes)                                                                      \
    F(worksheet_autofilter)                                                                        \
    F(worksheet_set_column)                                                                        \
    F(lxw_strerror)

struct XlsxLibrary {
    VISITAS_XLSXWRITER_FUNCTIONS(LINKED_FUNCTION)
};

// libxlsxwriter's functions.
const XlsxLibrary &xlsxwriter();
