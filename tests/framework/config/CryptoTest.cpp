#include "framework/config/PasswordHash.h"
#include "framework/config/Sha256.h"

#include <gtest/gtest.h>

using namespace Vorn;

namespace {

std::string hex(const std::uint8_t* bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

std::string hex(const Sha256::Digest& d) { return hex(d.data(), d.size()); }

}

TEST(Sha256, PublishedVectors)
{
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(Sha256::hash(c.message)), c.digest) << c.message.size();
}

TEST(Sha256, HmacPublishedVectors)
{
    struct Case {
        std::string key;
        std::string data;
        const char* mac;
    } cases[] = {
        { std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
        { "Jefe", "what do ya want for nothing?",
          "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
        // A key longer than one block is hashed first.
        { std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
          "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(hmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size())), c.mac);
}

TEST(Sha256, Pbkdf2PublishedVectors)
{
    struct Case {
        std::string password;
        std::string salt;
        unsigned int iterations;
        std::size_t length;
        const char* key;
    } cases[] = {
        { "password", "salt", 1, 32, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b" },
        { "password", "salt", 2, 32, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43" },
        { "password", "salt", 4096, 32, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a" },
        // Longer than one digest: a second block.
        { "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
          "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9" },
    };
    for (const auto& c : cases) {
        auto key = pbkdf2HmacSha256(c.password.data(), c.password.size(), c.salt.data(), c.salt.size(), c.iterations,
                                    c.length);
        EXPECT_EQ(hex(key.data(), key.size()), c.key) << c.iterations;
    }
}

TEST(PasswordHash, RecordsVerifyOnlyTheirPassword)
{
    std::string record = PasswordHash::make("secret", 50);
    EXPECT_TRUE(PasswordHash::isWellFormed(record));
    EXPECT_EQ(record.find("secret"), std::string::npos);
    EXPECT_TRUE(PasswordHash::verify("secret", record));
    for (const char* other : { "", "secre", "secret ", "Secret", "secretsecret" })
        EXPECT_FALSE(PasswordHash::verify(other, record)) << other;
    // A fresh salt each time: the same password gives another record.
    EXPECT_NE(PasswordHash::make("secret", 50), record);

    std::string empty = PasswordHash::make("", 50);
    EXPECT_TRUE(PasswordHash::verify("", empty));
    EXPECT_FALSE(PasswordHash::verify(" ", empty));

    // A known record: salt "salt", one round.
    EXPECT_EQ(PasswordHash::makeWithSalt("password", "salt", 1),
              "pbkdf2-sha256$1$73616c74$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
}

TEST(PasswordHash, MalformedRecordsMatchNothing)
{
    const std::string key = "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";
    for (const std::string& record : {
             std::string(),
             std::string("password"),
             "pbkdf2-sha256$1$73616c74$" + key + "$",
             "pbkdf2-sha1$1$73616c74$" + key,
             "pbkdf2-sha256$0$73616c74$" + key,
             "pbkdf2-sha256$99999999$73616c74$" + key,
             "pbkdf2-sha256$x$73616c74$" + key,
             "pbkdf2-sha256$1$7361zz74$" + key,
             "pbkdf2-sha256$1$73616c7$" + key,
             "pbkdf2-sha256$1$$" + key,
             std::string("pbkdf2-sha256$1$73616c74$1234"),
         }) {
        EXPECT_FALSE(PasswordHash::isWellFormed(record)) << record;
        EXPECT_FALSE(PasswordHash::verify("password", record)) << record;
    }
    EXPECT_TRUE(PasswordHash::verify("password", "pbkdf2-sha256$1$73616c74$" + key));
}
