#include "framework/config/Sha256.h"

#include <cstring>

namespace Vorn {

namespace {

const std::uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline std::uint32_t rotr(std::uint32_t x, unsigned int n) { return (x >> n) | (x << (32 - n)); }

}

Sha256::Sha256() { reset(); }

void Sha256::reset()
{
    static const std::uint32_t initial[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
    std::memcpy(state, initial, sizeof(state));
    buffered = 0;
    total = 0;
}

void Sha256::compress(const std::uint8_t* block)
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
            (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        std::uint32_t ch = (e & f) ^ (~e & g);
        std::uint32_t t1 = h + s1 + ch + K[i] + w[i];
        std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        std::uint32_t t2 = s0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void Sha256::update(const void* data, std::size_t length)
{
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    total += length;
    while (length > 0) {
        std::size_t take = BLOCK_SIZE - buffered;
        if (take > length)
            take = length;
        std::memcpy(buffer + buffered, bytes, take);
        buffered += take;
        bytes += take;
        length -= take;
        if (buffered == BLOCK_SIZE) {
            compress(buffer);
            buffered = 0;
        }
    }
}

Sha256::Digest Sha256::finish()
{
    std::uint64_t bits = total * 8;
    std::uint8_t pad = 0x80;
    update(&pad, 1);
    std::uint8_t zero = 0;
    while (buffered != BLOCK_SIZE - 8)
        update(&zero, 1);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    update(length, 8);
    Digest digest;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * j));
    reset();
    return digest;
}

Sha256::Digest Sha256::hash(const void* data, std::size_t length)
{
    Sha256 sha;
    sha.update(data, length);
    return sha.finish();
}

namespace {

// HMAC with the key's inner and outer pads prepared once, for the PBKDF2 loop.
class Hmac {
public:
    Hmac(const void* key, std::size_t keyLength)
    {
        std::uint8_t block[Sha256::BLOCK_SIZE] = {};
        if (keyLength > Sha256::BLOCK_SIZE) {
            Sha256::Digest digest = Sha256::hash(key, keyLength);
            std::memcpy(block, digest.data(), digest.size());
        } else if (keyLength > 0) {
            std::memcpy(block, key, keyLength);
        }
        std::uint8_t pad[Sha256::BLOCK_SIZE];
        for (std::size_t i = 0; i < Sha256::BLOCK_SIZE; ++i)
            pad[i] = block[i] ^ 0x36;
        inner.update(pad, sizeof(pad));
        for (std::size_t i = 0; i < Sha256::BLOCK_SIZE; ++i)
            pad[i] = block[i] ^ 0x5c;
        outer.update(pad, sizeof(pad));
        std::memset(block, 0, sizeof(block));
    }

    Sha256::Digest mac(const void* data, std::size_t length, const void* more = nullptr, std::size_t moreLength = 0) const
    {
        Sha256 in = inner;
        in.update(data, length);
        if (moreLength)
            in.update(more, moreLength);
        Sha256::Digest innerDigest = in.finish();
        Sha256 out = outer;
        out.update(innerDigest.data(), innerDigest.size());
        return out.finish();
    }

private:
    Sha256 inner;
    Sha256 outer;
};

}

Sha256::Digest hmacSha256(const void* key, std::size_t keyLength, const void* data, std::size_t length)
{
    return Hmac(key, keyLength).mac(data, length);
}

std::vector<std::uint8_t> pbkdf2HmacSha256(const void* password, std::size_t passwordLength, const void* salt,
                                           std::size_t saltLength, unsigned int iterations, std::size_t length)
{
    Hmac hmac(password, passwordLength);
    std::vector<std::uint8_t> out;
    out.reserve(length);
    for (std::uint32_t blockIndex = 1; out.size() < length; ++blockIndex) {
        std::uint8_t counter[4] = { static_cast<std::uint8_t>(blockIndex >> 24),
                                    static_cast<std::uint8_t>(blockIndex >> 16),
                                    static_cast<std::uint8_t>(blockIndex >> 8), static_cast<std::uint8_t>(blockIndex) };
        Sha256::Digest u = hmac.mac(salt, saltLength, counter, sizeof(counter));
        Sha256::Digest t = u;
        for (unsigned int i = 1; i < iterations; ++i) {
            u = hmac.mac(u.data(), u.size());
            for (std::size_t j = 0; j < t.size(); ++j)
                t[j] ^= u[j];
        }
        for (std::size_t j = 0; j < t.size() && out.size() < length; ++j)
            out.push_back(t[j]);
    }
    return out;
}

}
