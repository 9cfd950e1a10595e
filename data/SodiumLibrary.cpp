#include "data/SodiumLibrary.h"

#include "data/Errors.h"
#include "data/RuntimeLibrary.h"

namespace {

SodiumLibrary load() {
#ifdef Q_OS_WIN
    RuntimeLibrary library(QStringLiteral("libsodium"), -1, QStringLiteral("libsodium"));
#else
    RuntimeLibrary library(QStringLiteral("sodium"), 23, QStringLiteral("libsodium"));
#endif
    SodiumLibrary functions;
#define VISITAS_RESOLVE(name) library.resolve(functions.name, #name);
    VISITAS_SODIUM_FUNCTIONS(VISITAS_RESOLVE)
#undef VISITAS_RESOLVE
    if (functions.sodium_init() < 0)
        throw AppError(QStringLiteral("Falha ao iniciar a biblioteca de criptografia."));
    return functions;
}

} // namespace

const SodiumLibrary &sodium() {
    // A failed load throws out of the initialization, so the next call tries again.
    static const SodiumLibrary functions = load();
    return functions;
}
