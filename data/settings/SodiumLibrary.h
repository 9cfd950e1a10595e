#pragma once

#include "data/sql/RuntimeLibrary.h"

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
    VISITAS_SODIUM_FUNCTIONS(RUNTIME_LIBRARY_MEMBER)
};

// libsodium, loaded and initialized on the first call (from any thread); throws AppError when
// it cannot be.
const SodiumLibrary &sodium();
