#include "framework/console/Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

EVP_MD_CTX* newContext(const EVP_MD* md)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context || EVP_DigestInit_ex(context, md, nullptr) != 1) {
        EVP_MD_CTX_free(context);
        throw std::bad_alloc();
    }
    return context;
}

}

// ---- MD5 ----

MD5::MD5() { init(); }

MD5::MD5(const std::string& text)
{
    init();
    update(text.data(), static_cast<unsigned int>(text.size()));
    finalize();
}

MD5::MD5(const MD5& other)
    : finalized(other.finalized)
{
    std::memcpy(digest, other.digest, sizeof(digest));
    context = EVP_MD_CTX_new();
    if (!context || EVP_MD_CTX_copy_ex(context, other.context) != 1) {
        EVP_MD_CTX_free(context);
        throw std::bad_alloc();
    }
}

MD5& MD5::operator=(const MD5& other)
{
    if (this != &other) {
        MD5 copy(other);
        std::swap(context, copy.context);
        std::memcpy(digest, copy.digest, sizeof(digest));
        finalized = copy.finalized;
    }
    return *this;
}

MD5::~MD5() { EVP_MD_CTX_free(context); }

void MD5::init()
{
    context = newContext(EVP_md5());
    finalized = false;
}

void MD5::update(const unsigned char* input, unsigned int length)
{
    if (!finalized && length)
        EVP_DigestUpdate(context, input, length);
}

void MD5::update(const char* input, unsigned int length)
{
    update(reinterpret_cast<const unsigned char*>(input), length);
}

MD5& MD5::finalize()
{
    if (!finalized) {
        unsigned int size = 0;
        EVP_DigestFinal_ex(context, digest, &size);
        finalized = true;
    }
    return *this;
}

std::string MD5::hexdigest() const
{
    if (!finalized)
        return std::string();
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return std::string(text, 32);
}

std::ostream& operator<<(std::ostream& out, MD5 md5) { return out << md5.hexdigest(); }

std::string md5(const std::string& text) { return MD5(text).hexdigest(); }

// ---- SHA-1 ----

SHA1::SHA1() { Reset(); }

SHA1::~SHA1() { EVP_MD_CTX_free(context); }

void SHA1::Reset()
{
    EVP_MD_CTX_free(context);
    context = newContext(EVP_sha1());
    bits = 0;
    computed = false;
    corrupted = false;
}

void SHA1::Input(const unsigned char* input, unsigned int length)
{
    if (!length)
        return;
    if (computed || corrupted) {
        corrupted = true;
        return;
    }
    const uint64_t added = static_cast<uint64_t>(length) * 8;
    if (bits + added < bits) {
        corrupted = true;
        return;
    }
    bits += added;
    EVP_DigestUpdate(context, input, length);
}

void SHA1::Input(const char* input, unsigned int length)
{
    Input(reinterpret_cast<const unsigned char*>(input), length);
}

void SHA1::Input(unsigned char byte) { Input(&byte, 1); }

void SHA1::Input(char byte) { Input(reinterpret_cast<const unsigned char*>(&byte), 1); }

SHA1& SHA1::operator<<(const char* text)
{
    Input(text, static_cast<unsigned int>(std::strlen(text)));
    return *this;
}

SHA1& SHA1::operator<<(const unsigned char* text) { return *this << reinterpret_cast<const char*>(text); }

SHA1& SHA1::operator<<(char byte)
{
    Input(byte);
    return *this;
}

SHA1& SHA1::operator<<(unsigned char byte)
{
    Input(byte);
    return *this;
}

bool SHA1::Result(unsigned int* messageDigest)
{
    if (corrupted)
        return false;
    if (!computed) {
        unsigned char bytes[20];
        unsigned int size = 0;
        EVP_DigestFinal_ex(context, bytes, &size);
        for (int i = 0; i < 5; ++i)
            hash[i] = (static_cast<unsigned int>(bytes[4 * i]) << 24) | (static_cast<unsigned int>(bytes[4 * i + 1]) << 16)
                | (static_cast<unsigned int>(bytes[4 * i + 2]) << 8) | bytes[4 * i + 3];
        computed = true;
    }
    for (int i = 0; i < 5; ++i)
        messageDigest[i] = hash[i];
    return true;
}

// ---- base64 ----

namespace Vorn {

const char* const base64_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(const unsigned char* bytes, unsigned int length)
{
    if (length == 0)
        return std::string();
    // The library ends the text with a NUL byte.
    std::string out(4 * ((static_cast<size_t>(length) + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes, static_cast<int>(length));
    out.resize(written < 0 ? 0 : static_cast<size_t>(written));
    return out;
}

}
