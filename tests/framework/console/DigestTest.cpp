// The digests and the encoding of the websocket handshakes against their published suites.
#include "framework/console/Digest.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string sha1Hex(SHA1& sha)
{
    unsigned int words[5];
    if (!sha.Result(words))
        return "corrupted";
    char text[41];
    for (int i = 0; i < 5; ++i)
        std::snprintf(text + 8 * i, 9, "%08X", words[i]);
    return text;
}

std::string sha1Of(const std::string& text)
{
    SHA1 sha;
    sha.Input(text.data(), static_cast<unsigned int>(text.size()));
    return sha1Hex(sha);
}

std::string base64(const std::string& text)
{
    return Vorn::base64_encode(reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<unsigned int>(text.size()));
}

}

TEST(Digest, MD5Suite)
{
    const std::pair<std::string, std::string> suite[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { std::string("1234567890").append("1234567890").append("1234567890").append("1234567890")
                .append("1234567890").append("1234567890").append("1234567890").append("1234567890"),
          "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const auto& entry : suite) {
        EXPECT_EQ(entry.second, md5(entry.first)) << entry.first;
        // Fed in pieces of every size the result is the same.
        for (unsigned int piece : { 1u, 3u, 55u, 64u }) {
            MD5 digest;
            for (size_t at = 0; at < entry.first.size(); at += piece)
                digest.update(entry.first.data() + at,
                              static_cast<unsigned int>(std::min<size_t>(piece, entry.first.size() - at)));
            EXPECT_EQ(entry.second, digest.finalize().hexdigest());
        }
    }
    MD5 open;
    EXPECT_EQ("", open.hexdigest());
    open.finalize();
    const std::string sealed = open.hexdigest();
    open.update("more", 4);
    open.finalize();
    EXPECT_EQ(sealed, open.hexdigest());
    std::ostringstream out;
    out << MD5(std::string("abc"));
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", out.str());
}

TEST(Digest, SHA1Suite)
{
    EXPECT_EQ("A9993E364706816ABA3E25717850C26C9CD0D89D", sha1Of("abc"));
    EXPECT_EQ("84983E441C3BD26EBAAE4AA1F95129E5E54670F1",
              sha1Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
    SHA1 million;
    const std::string thousand(1000, 'a');
    for (int i = 0; i < 1000; ++i)
        million.Input(thousand.data(), 1000);
    EXPECT_EQ("34AA973CD4C4DAA4F61EEB2BDBAD27316534016F", sha1Hex(million));
    // The same result again; input after it corrupts the object until Reset.
    EXPECT_EQ("34AA973CD4C4DAA4F61EEB2BDBAD27316534016F", sha1Hex(million));
    million << 'x';
    EXPECT_EQ("corrupted", sha1Hex(million));
    million.Reset();
    million << "ab" << 'c';
    EXPECT_EQ("A9993E364706816ABA3E25717850C26C9CD0D89D", sha1Hex(million));
}

TEST(Digest, Base64Suite)
{
    const std::pair<std::string, std::string> suite[] = {
        { "", "" },         { "f", "Zg==" },         { "fo", "Zm8=" },         { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" },
    };
    for (const auto& entry : suite)
        EXPECT_EQ(entry.second, base64(entry.first));
    const std::string twenty(20, '\xFF');
    EXPECT_EQ("//////////////////////////8=", base64(twenty));
    EXPECT_EQ(64u, std::string(Vorn::base64_chars).size());
}
