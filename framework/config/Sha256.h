#pragma once
// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256: the digests behind the stored password
// hashes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vorn {

class Sha256 {
public:
    static constexpr std::size_t DIGEST_SIZE = 32;
    static constexpr std::size_t BLOCK_SIZE = 64;
    using Digest = std::array<std::uint8_t, DIGEST_SIZE>;

    Sha256();
    void update(const void* data, std::size_t length);
    // The digest of everything given; the object starts over afterwards.
    Digest finish();

    static Digest hash(const void* data, std::size_t length);
    static Digest hash(const std::string& text) { return hash(text.data(), text.size()); }

private:
    void reset();
    void compress(const std::uint8_t* block);

    std::uint32_t state[8];
    std::uint8_t buffer[BLOCK_SIZE];
    std::size_t buffered = 0;
    std::uint64_t total = 0;
};

Sha256::Digest hmacSha256(const void* key, std::size_t keyLength, const void* data, std::size_t length);

// PBKDF2 with HMAC-SHA-256: `length` derived bytes.
std::vector<std::uint8_t> pbkdf2HmacSha256(const void* password, std::size_t passwordLength, const void* salt,
                                           std::size_t saltLength, unsigned int iterations, std::size_t length);

}
