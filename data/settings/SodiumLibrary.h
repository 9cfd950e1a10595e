#pragma once

#include "data/sql/LinkedFunctions.h"

#include <sodium.h>

// The functions of libsodium that the password hashes and the sealed settings use (see
// LinkedFunctions).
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
    VISITAS_SODIUM_FUNCTIONS(LINKED_FUNCTION)
};

// libsodium's functions, the library initialized on the first call (from any thread); throws
// AppError when it cannot be.
const SodiumLibrary &sodium();
