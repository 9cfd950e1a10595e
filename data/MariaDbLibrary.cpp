#include "data/MariaDbLibrary.h"

#include "data/RuntimeLibrary.h"

const MariaDbLibrary &mariadb() {
    return RuntimeLibrary::table<MariaDbLibrary>(
        {"mariadb", 3, "libmariadb", "MariaDB Connector/C"},
        [](RuntimeLibrary &library, MariaDbLibrary &functions) {
#define VISITAS_RESOLVE(name) library.resolve(functions.name, #name);
            VISITAS_MARIADB_FUNCTIONS(VISITAS_RESOLVE)
#undef VISITAS_RESOLVE
        });
}
