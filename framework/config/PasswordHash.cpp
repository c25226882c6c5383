#include "framework/config/PasswordHash.h"

#include "framework/config/Sha256.h"

#include <vector>

namespace Vorn {

namespace {

const char PREFIX[] = "pbkdf2-sha256";
// A record with more rounds than this is refused, so that a forged setting cannot stall
// the unit in one login.
const unsigned long MAX_ITERATIONS = 10000000;

std::string toHex(const std::uint8_t* bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

bool fromHex(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    if (text.empty() || text.size() % 2)
        return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = nibble(text[i]);
        int low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

struct Parsed {
    unsigned int iterations = 0;
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> key;
};

bool parse(const std::string& record, Parsed& out)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = record.find('$', start);
        fields.push_back(record.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (fields.size() != 4 || fields[0] != PREFIX || fields[1].empty() || fields[1].size() > 8)
        return false;
    unsigned long iterations = 0;
    for (char c : fields[1]) {
        if (c < '0' || c > '9')
            return false;
        iterations = iterations * 10 + static_cast<unsigned long>(c - '0');
    }
    if (iterations == 0 || iterations > MAX_ITERATIONS)
        return false;
    out.iterations = static_cast<unsigned int>(iterations);
    return fromHex(fields[2], out.salt) && fromHex(fields[3], out.key) && out.key.size() >= 16 &&
        out.key.size() <= 64;
}

}

std::string PasswordHash::makeWithSalt(const std::string& password, const std::string& salt, unsigned int iterations)
{
    if (iterations == 0)
        iterations = 1;
    std::vector<std::uint8_t> key =
        pbkdf2HmacSha256(password.data(), password.size(), salt.data(), salt.size(), iterations, KEY_SIZE);
    return std::string(PREFIX) + "$" + std::to_string(iterations) + "$" +
        toHex(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()) + "$" + toHex(key.data(), key.size());
}

std::string PasswordHash::make(const std::string& password, unsigned int iterations)
{
    std::vector<std::uint8_t> salt = randomBytes(SALT_SIZE);
    return makeWithSalt(password, std::string(salt.begin(), salt.end()), iterations);
}

bool PasswordHash::verify(const std::string& password, const std::string& record)
{
    Parsed parsed;
    if (!parse(record, parsed))
        return false;
    std::vector<std::uint8_t> key = pbkdf2HmacSha256(password.data(), password.size(), parsed.salt.data(),
                                                     parsed.salt.size(), parsed.iterations, parsed.key.size());
    return equalInConstantTime(key.data(), parsed.key.data(), key.size());
}

bool PasswordHash::isWellFormed(const std::string& record)
{
    Parsed parsed;
    return parse(record, parsed);
}

}
