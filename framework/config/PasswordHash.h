#pragma once
// Stored password hashes: PBKDF2-HMAC-SHA-256 with a random salt, kept as one text
// "pbkdf2-sha256$<iterations>$<salt in hex>$<derived key in hex>".
#include <string>

namespace Vorn {

class PasswordHash {
public:
    static constexpr unsigned int DEFAULT_ITERATIONS = 10000;
    static constexpr unsigned int SALT_SIZE = 16;
    static constexpr unsigned int KEY_SIZE = 32;

    // A new record for the password with a fresh random salt.
    static std::string make(const std::string& password, unsigned int iterations = DEFAULT_ITERATIONS);
    // The record for the password with the given salt bytes (for known records).
    static std::string makeWithSalt(const std::string& password, const std::string& salt, unsigned int iterations);
    // True when the record is well formed and was made from exactly this password. A
    // malformed or empty record matches no password.
    static bool verify(const std::string& password, const std::string& record);
    static bool isWellFormed(const std::string& record);
};

}
