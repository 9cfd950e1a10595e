#include "data/settings/SodiumLibrary.h"

#include "data/sql/Errors.h"

const SodiumLibrary &sodium() {
    return RuntimeLibrary::table<SodiumLibrary>(
        {"sodium", 23, "libsodium", "libsodium"},
        [](RuntimeLibrary &library, SodiumLibrary &functions) {
            VISITAS_SODIUM_FUNCTIONS(RUNTIME_LIBRARY_RESOLVE)
            if (functions.sodium_init() < 0)
                throw AppError(QStringLiteral("Falha ao iniciar a biblioteca de criptografia."));
        });
}
