// Links every function the client loads from MariaDB Connector/C, libsodium and libxlsxwriter
// when it first needs them (RuntimeLibrary), as an ordinary program would. Never installed nor
// run: the package is made with dpkg-shlibdeps' verdict on it, so that the client depends on
// the versions of those libraries that provide each function it uses, read from their own
// symbols files.
#include "data/settings/SodiumLibrary.h"
#include "data/sql/MariaDbLibrary.h"
#include "export/XlsxLibrary.h"

#define VISITAS_PROBE_USE(name) reinterpret_cast<const void *>(&::name),

namespace {
const void *const used[] = {VISITAS_MARIADB_FUNCTIONS(VISITAS_PROBE_USE) VISITAS_SODIUM_FUNCTIONS(
    VISITAS_PROBE_USE) VISITAS_XLSXWRITER_FUNCTIONS(VISITAS_PROBE_USE)};
} // namespace

int main() {
    int missing = 0;
    for (const void *function : used)
        missing += function == nullptr;
    return missing;
}
