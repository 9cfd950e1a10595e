#include "data/MariaDbLibrary.h"

#include "data/RuntimeLibrary.h"

namespace {

MariaDbLibrary load() {
#ifdef Q_OS_WIN
    RuntimeLibrary library(QStringLiteral("libmariadb"), -1, QStringLiteral("MariaDB Connector/C"));
#else
    RuntimeLibrary library(QStringLiteral("mariadb"), 3, QStringLiteral("MariaDB Connector/C"));
#endif
    MariaDbLibrary functions;
#define VISITAS_RESOLVE(name) library.resolve(functions.name, #name);
    VISITAS_MARIADB_FUNCTIONS(VISITAS_RESOLVE)
#undef VISITAS_RESOLVE
    return functions;
}

} // namespace

const MariaDbLibrary &mariadb() {
    // A failed load throws out of the initialization, so the next call tries again.
    static const MariaDbLibrary functions = load();
    return functions;
}
