#pragma once
// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256, the digests behind the stored password
// hashes, from the system's libcrypto.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vorn {

class Sha256 {
public:
    static constexpr std::size_t DIGEST_SIZE = 32;
    using Digest = std::array<std::uint8_t, DIGEST_SIZE>;

    static Digest hash(const void* data, std::size_t length);
    static Digest hash(const std::string& text) { return hash(text.data(), text.size()); }
};

Sha256::Digest hmacSha256(const void* key, std::size_t keyLength, const void* data, std::size_t length);

// PBKDF2 with HMAC-SHA-256: `length` derived bytes.
std::vector<std::uint8_t> pbkdf2HmacSha256(const void* password, std::size_t passwordLength, const void* salt,
                                           std::size_t saltLength, unsigned int iterations, std::size_t length);

// `length` bytes from the system's cryptographic random source.
std::vector<std::uint8_t> randomBytes(std::size_t length);

// Equal bytes, compared in a time that does not depend on where they differ.
bool equalInConstantTime(const void* a, const void* b, std::size_t length);

}
