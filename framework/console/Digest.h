#pragma once
// The digests and the encoding that the websocket handshakes need: MD5 for the older
// handshake's answer, SHA-1 for the newer handshake's accept value and base64 to write it.
// The digest work is done by the system's crypto library; these classes keep the
// incremental interface the handshakes use.
#include <cstdint>
#include <ostream>
#include <string>

struct evp_md_ctx_st;

class MD5 {
public:
    MD5();
    // Digests the text at once.
    explicit MD5(const std::string& text);
    MD5(const MD5& other);
    MD5& operator=(const MD5& other);
    ~MD5();

    void update(const unsigned char* input, unsigned int length);
    void update(const char* input, unsigned int length);
    // Completes the digest; nothing happens on a finalized object.
    MD5& finalize();
    // 32 lower-case hexadecimal digits; empty until finalized.
    std::string hexdigest() const;
    bool isFinalized() const { return finalized; }

    // The raw digest, valid once finalized.
    unsigned char digest[16] = {};

private:
    void init();

    bool finalized = false;
    evp_md_ctx_st* context = nullptr;
};

std::ostream& operator<<(std::ostream& out, MD5 md5);
std::string md5(const std::string& text);

class SHA1 {
public:
    SHA1();
    SHA1(const SHA1&) = delete;
    SHA1& operator=(const SHA1&) = delete;
    virtual ~SHA1();

    void Reset();
    // Fills the five digest words and returns true; false, leaving them untouched, when
    // input came after the result or the bit count overflowed.
    bool Result(unsigned int* messageDigest);
    void Input(const unsigned char* input, unsigned int length);
    void Input(const char* input, unsigned int length);
    void Input(unsigned char byte);
    void Input(char byte);
    SHA1& operator<<(const char* text);
    SHA1& operator<<(const unsigned char* text);
    SHA1& operator<<(char byte);
    SHA1& operator<<(unsigned char byte);

private:
    evp_md_ctx_st* context = nullptr;
    unsigned int hash[5] = {};
    uint64_t bits = 0;
    bool computed = false;
    bool corrupted = false;
};

namespace Vorn {

extern const char* const base64_chars;

// Standard base64 with "=" padding, without line breaks.
std::string base64_encode(const unsigned char* bytes, unsigned int length);

}
