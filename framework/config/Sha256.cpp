#include "framework/config/Sha256.h"

#include "framework/core/VornException.h"

#include <climits>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace Vorn {

namespace {

int checkedInt(std::size_t length)
{
    if (length > static_cast<std::size_t>(INT_MAX))
        throw VornException("Crypto input too long");
    return static_cast<int>(length);
}

}

Sha256::Digest Sha256::hash(const void* data, std::size_t length)
{
    Digest digest;
    SHA256(static_cast<const unsigned char*>(data), length, digest.data());
    return digest;
}

Sha256::Digest hmacSha256(const void* key, std::size_t keyLength, const void* data, std::size_t length)
{
    Sha256::Digest digest;
    unsigned int written = 0;
    if (!HMAC(EVP_sha256(), key, checkedInt(keyLength), static_cast<const unsigned char*>(data), length,
              digest.data(), &written) ||
        written != digest.size())
        throw VornException("HMAC-SHA-256 failed");
    return digest;
}

std::vector<std::uint8_t> pbkdf2HmacSha256(const void* password, std::size_t passwordLength, const void* salt,
                                           std::size_t saltLength, unsigned int iterations, std::size_t length)
{
    std::vector<std::uint8_t> key(length);
    if (length == 0)
        return key;
    if (PKCS5_PBKDF2_HMAC(static_cast<const char*>(password), checkedInt(passwordLength),
                          static_cast<const unsigned char*>(salt), checkedInt(saltLength),
                          checkedInt(iterations), EVP_sha256(), checkedInt(length), key.data()) != 1)
        throw VornException("PBKDF2-HMAC-SHA-256 failed");
    return key;
}

std::vector<std::uint8_t> randomBytes(std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    if (length != 0 && RAND_bytes(bytes.data(), checkedInt(length)) != 1)
        throw VornException("No random bytes to be had");
    return bytes;
}

bool equalInConstantTime(const void* a, const void* b, std::size_t length)
{
    return CRYPTO_memcmp(a, b, length) == 0;
}

}
