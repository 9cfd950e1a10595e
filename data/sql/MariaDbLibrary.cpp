#include "data/sql/MariaDbLibrary.h"

const MariaDbLibrary &mariadb() {
    return RuntimeLibrary::table<MariaDbLibrary>(
        {"mariadb", 3, "libmariadb", "MariaDB Connector/C"},
        [](RuntimeLibrary &library, MariaDbLibrary &functions) {
            VISITAS_MARIADB_FUNCTIONS(RUNTIME_LIBRARY_RESOLVE)
        });
}
