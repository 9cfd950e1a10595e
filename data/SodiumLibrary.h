#pragma once

#include <sodium.h>

// The functions of libsodium that the password hashes and the sealed settings use. The
// library is loaded and initialized on first use (see RuntimeLibrary).
#define VISITAS_SODIUM_FUNCTIONS(F)                                                                \
    F(sodium_init)                                                                                 \
    F(sodium_memcmp)                                                                               \
    F(randombytes_buf)                                                                             \
    F(randombytes_uniform)                                                                         \
    F(crypto_pwhash_str_alg)                                                                       \
    F(crypto_pwhash_str_verify)                                                                    \
    F(crypto_secretbox_keygen)                                                                     \
    F(crypto_secretbox_easy)                                                                       \
    F(crypto_secretbox_open_easy)

struct SodiumLibrary {
#define VISITAS_DECLARE(name) decltype(&::name) name = nullptr;
    VISITAS_SODIUM_FUNCTIONS(VISITAS_DECLARE)
#undef VISITAS_DECLARE
};

// libsodium, loaded and initialized on the first call (from any thread); throws AppError when
// it cannot be.
const SodiumLibrary &sodium();
