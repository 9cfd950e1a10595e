/*
 * Gathers the Connector/C functions the program calls into one table of typed pointers, reached
 * through mariadb(). The names stand once, in the macro list, and the struct is generated from it,
 * so a function is added by adding one F line. Every line of the list but the last needs its
 * closing backslash, or the macro ends there. The names ending in _start and _cont are the
 * library's non-blocking calls: a start call returns the events to wait for, the caller waits on
 * the socket, then repeats the cont call with the events that occurred until it returns 0.
 */
#pragma once

#include "data/sql/LinkedFunctions.h"

#include <mysql.h>

// The functions of MariaDB Connector/C that the connection calls (see LinkedFunctions); only
// data/Connection.cpp and data/StatementPath.cpp use them.
#define VISITAS_MARIADB_FUNCTIONS(F)                                                               \
    F(mysql_init)                                                                                  \
    F(mysql_options)                                                                               \
    F(mysql_optionsv)                                                                              \
    F(mysql_real_connect)                                                                          \
    F(mysql_close)                                                                                 \
    F(mysql_errno)                                                                                 \
    F(mysql_error)                                                                                 \
    F(mysql_thread_id)                                                                             \
    F(mysql_get_ssl_cipher)                                                                        \
    F(mysql_real_escape_string)                                                                    \
    F(mysql_real_query)                                                                            \
    F(mysql_store_result)                                                                          \
    F(mysql_fetch_row)                                                                             \
    F(mysql_fetch_fields)                                                                          \
    F(mysql_num_fields)                                                                            \
    F(mysql_free_result)                                                                           \
    F(mysql_stmt_init)                                                                             \
    F(mysql_stmt_prepare)                                                                          \
    F(mysql_stmt_param_count)                                                                      \
    F(mysql_stmt_bind_param)                                                                       \
    F(mysql_stmt_execute)                                                                          \
    F(mysql_stmt_result_metadata)                                                                  \
    F(mysql_stmt_store_result)                                                                     \
    F(mysql_stmt_bind_result)                                                                      \
    F(mysql_stmt_fetch)                                                                            \
    F(mysql_stmt_fetch_column)                                                                     \
    F(mysql_stmt_affected_rows)                                                                    \
    F(mysql_stmt_errno)                                                                            \
    F(mysql_stmt_error)                                                                            \
    F(mysql_stmt_close)                                                                            \
    F(mysql_get_socket)                                                                            \
    F(mysql_get_timeout_value_ms)                                                                  \
    F(mysql_real_connect_start)                                                                    \
    F(mysql_real_connect_cont)                                                                     \
    F(mysql_stmt_prepare_start)                                                                    \
    F(mysql_stmt_prepare_cont)                                                                     \
    F(mysql_stmt_execute_start)                                                                    \
    F(mysql_stmt_execute_cont)                                                                     \
    F(mysql_stmt_store_result_start)                                                               \
    F(mysql_stmt_store_result_cont)                                                                \
    F(mysql_stmt_fetch_start)                                                                      \
    F(mysql_stmt_fetch_cont)

// Holds nothing but pointers to functions, with no connection or other state, so one constant
// instance can serve all callers. Connections and statements are passed to the functions as
// arguments, just as in direct calls.
struct MariaDbLibrary {
    // F(mysql_init) becomes a member mysql_init of type decltype(&::mysql_init), set to
    // &::mysql_init. The leading :: is needed because the member has the function's own name and
    // would otherwise hide it. Taking the type from mysql.h keeps the signatures in step with the
    // header, and a name the header does not declare fails to compile. As every member has an
    // initializer, a const table can be defined without listing values, which mariadb() relies on.
    VISITAS_MARIADB_FUNCTIONS(LINKED_FUNCTION)
};

// Connector/C's functions.
const MariaDbLibrary &mariadb();
