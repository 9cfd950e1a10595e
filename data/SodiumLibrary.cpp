#include "data/SodiumLibrary.h"

#include "data/Errors.h"
#include "data/RuntimeLibrary.h"

const SodiumLibrary &sodium() {
    return RuntimeLibrary::table<SodiumLibrary>(
        {"sodium", 23, "libsodium", "libsodium"},
        [](RuntimeLibrary &library, SodiumLibrary &functions) {
#define VISITAS_RESOLVE(name) library.resolve(functions.name, #name);
            VISITAS_SODIUM_FUNCTIONS(VISITAS_RESOLVE)
#undef VISITAS_RESOLVE
            if (functions.sodium_init() < 0)
                throw AppError(QStringLiteral("Falha ao iniciar a biblioteca de criptografia."));
        });
}
