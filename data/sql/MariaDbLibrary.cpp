/*
 * Builds the function table on the first call, then shares it.
 */
#include "data/sql/MariaDbLibrary.h"

const MariaDbLibrary &mariadb() {
    static const MariaDbLibrary functions;
    return functions;
}
