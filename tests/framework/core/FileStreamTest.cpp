#include "framework/core/ZynFileStream.h"

#include "tests/framework/core/Bytes.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Vorn;

namespace {
std::string hexFile(const testsupport::TempRoot& root, const std::string& path)
{
    std::string s = root.read(path);
    return coretest::hex(std::vector<unsigned char>(s.begin(), s.end()));
}
void writeHex(const testsupport::TempRoot& root, const std::string& path, const std::string& hex)
{
    auto b = coretest::bytes(hex);
    root.write(path, std::string(b.begin(), b.end()));
}
}

TEST(FileStream, WritesHeaderAndPayloadAndReadsThemBack)
{
    testsupport::TempRoot root;
    root.prepare("/mnt/nandfs/usr/scene.bin");
    {
        ZynFileOutputStream out("/mnt/nandfs/usr/scene.bin", { { 1, 0 } });
        out.writeZynUWord(0x0102);
        out.writeZynString("ab");
        EXPECT_EQ(out.getWriteCounter(), 24u + 2u + 6u);
        EXPECT_EQ(out.getProperty(0), 12u);
        EXPECT_THROW(out.readZynUByte(), ZynStreamReadException);
        out.close();
        EXPECT_THROW(out.close(), ZynStreamWriteException);
    }
    EXPECT_EQ(hexFile(root, "/mnt/nandfs/usr/scene.bin"),
              "00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 0C 00 00 00 01 00 00 00 00 01 02 00 00 00 02 61 62");
    ZynFileInputStream in("/mnt/nandfs/usr/scene.bin");
    EXPECT_EQ(in.getReadCounter(), 24u);
    EXPECT_EQ(in.readZynUWord(), 0x0102);
    ZynString s;
    in.readZynString(s);
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(in.getProperty(1), 0u);
    EXPECT_EQ(in.getProperty(7), 0xFFFFFFFFu);
    EXPECT_THROW(in.writeZynUByte(1), ZynStreamWriteException);
    EXPECT_THROW(in.readZynUByte(), std::ios_base::failure);
    EXPECT_EQ(in.getReadCounter(), 32u);
}

TEST(FileStream, OpeningAndHeaderFailures)
{
    testsupport::TempRoot root;
    EXPECT_THROW(ZynFileInputStream("/mnt/nandfs/missing.bin"), std::ios_base::failure);
    EXPECT_THROW(ZynFileOutputStream("/no/such/folder/x.bin", {}), std::ios_base::failure);
    writeHex(root, "/v13.bin", "00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 0D");
    EXPECT_THROW(ZynFileInputStream("/v13.bin"), ZynStreamVersionException);
    writeHex(root, "/cut.bin", "00 00 00 01 00 00");
    EXPECT_THROW(ZynFileInputStream("/cut.bin"), std::ios_base::failure);
}

TEST(FileStream, CorruptLengthInAFileFailsWithoutAllocating)
{
    testsupport::TempRoot root;
    writeHex(root, "/big.bin", "00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 0C FF FF FF F0 01 02");
    ZynFileInputStream in("/big.bin");
    ZynBigBlock block(ByteString({ 5 }));
    EXPECT_THROW(in.readZynBigBlock(block), std::ios_base::failure);
    EXPECT_EQ(block.size(), 1u);
}

TEST(FileStream, FailingWritesAreReported)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this host";
    testsupport::TempRoot root;
    std::filesystem::create_directories(root.dir() + "/dev");
    std::filesystem::create_symlink("/dev/full", root.dir() + "/dev/full");
    ZynFileOutputStream out("/dev/full", {});
    std::string payload(1 << 16, 'x');
    EXPECT_THROW(
        {
            out.write(payload.data(), static_cast<unsigned int>(payload.size()));
            out.flush();
        },
        ZynStreamWriteException);
}
