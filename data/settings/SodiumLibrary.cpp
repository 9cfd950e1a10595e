#include "data/settings/SodiumLibrary.h"

#include "data/sql/Errors.h"

const SodiumLibrary &sodium() {
    // A failure throws out of the initialization, so the next call tries again.
    static const SodiumLibrary functions = [] {
        if (::sodium_init() < 0)
            throw AppError(QStringLiteral("Falha ao iniciar a biblioteca de criptografia."));
        return SodiumLibrary{};
    }();
    return functions;
}
