#include "framework/storage/Storage.h"

#include "framework/core/VornException.h"
#include "tests/framework/storage/StorageTestSupport.h"
#include "tests/support/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace Vorn;
using storagetest::readAll;
using storagetest::RecordingListener;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

template <typename F>
std::string thrownText(F f)
{
    try {
        f();
    } catch (const VornException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(StorageManagerTest, RegistryByName)
{
    StorageManager manager;
    MemDataBlockProvider config;
    MemDataBlockProvider other;
    manager.addDataProvider("config", &config);
    EXPECT_TRUE(manager.hasDataProvider("config"));
    EXPECT_EQ(&config, manager.getDataProvider("config"));

    EXPECT_EQ("Provider already exists", thrownText([&] { manager.addDataProvider("config", &other); }));
    EXPECT_EQ(&config, manager.getDataProvider("config"));
    EXPECT_EQ("Data provider does not exist : settings", thrownText([&] { manager.getDataProvider("settings"); }));

    manager.removeDataProvider("settings"); // unknown: nothing happens
    manager.removeDataProvider("config");
    EXPECT_FALSE(manager.hasDataProvider("config"));
    EXPECT_TRUE(config.setBlockFromString("k", "still usable"));
}

TEST(DataBlockProviderTest, ListenersAreToldOnceInTheOrderAdded)
{
    MemDataBlockProvider provider;
    RecordingListener first;
    std::vector<std::string> order;
    struct Ordered : StorageListener {
        std::vector<std::string>& order;
        std::string tag;
        Ordered(std::vector<std::string>& o, std::string t)
            : order(o)
            , tag(std::move(t))
        {
        }
        void onBlockDelete(const std::string&) override { order.push_back(tag); }
    } a(order, "a"), b(order, "b");

    provider.addListener(&a);
    provider.addListener(&b);
    provider.addListener(&a); // moves to the end, still once
    provider.setBlockFromString("x", "1");
    provider.deleteDataBlock("x");
    EXPECT_THAT(order, ElementsAre("b", "a"));

    provider.addListener(&first);
    provider.addListener(&first);
    provider.removeListener(&first);
    provider.setBlockFromString("y", "1");
    EXPECT_THAT(first.events, IsEmpty());

    // A base listener hears everything and does nothing.
    StorageListener quiet;
    provider.addListener(&quiet);
    provider.fireProviderWrite();
    provider.fireBlockRename("y", "z");
}

// Two consoles on one store: one deletes a block the other has open for reading or writing.
TEST(MemDataBlockProviderTest, ABlockDeletedWhileOpenStaysWholeForItsHolder)
{
    MemDataBlockProvider provider;
    provider.setBlockFromString("r", "kept");
    std::unique_ptr<DataBlock> reading(provider.requestDataBlockForReading("r"));
    std::unique_ptr<DataBlock> writing(provider.requestDataBlockForWriting("w"));
    provider.deleteDataBlock("r");
    provider.deleteDataBlock("w");
    EXPECT_FALSE(provider.hasDataBlock("r"));
    EXPECT_FALSE(provider.hasDataBlock("w"));

    unsigned char bytes[8] = {};
    ASSERT_EQ(4u, reading->readData(bytes, sizeof bytes));
    EXPECT_EQ("kept", std::string(reinterpret_cast<char*>(bytes), 4));
    writing->writeData(reinterpret_cast<const unsigned char*>("lost"), 4);
    writing->flush();
    EXPECT_EQ(4u, writing->getSize());
    writing.reset();
    EXPECT_FALSE(provider.hasDataBlock("w")) << "the bytes of a deleted block go with it";
}

TEST(DataBlockProviderTest, AListenerTakenOutDuringAnEventIsNotToldAnyMore)
{
    MemDataBlockProvider provider;
    RecordingListener later;
    struct Remover : StorageListener {
        DataBlockProvider* provider;
        StorageListener* victim;
        void onProviderWrite() override { provider->removeListener(victim); }
    } remover;
    remover.provider = &provider;
    remover.victim = &later;
    provider.addListener(&remover);
    provider.addListener(&later);
    provider.fireProviderWrite();
    EXPECT_THAT(later.events, IsEmpty());
}

TEST(DataBlockProviderTest, LockRefusesRequestsRenamesAndDeletes)
{
    MemDataBlockProvider provider;
    RecordingListener listener;
    provider.addListener(&listener);
    ASSERT_TRUE(provider.setBlockFromString("a", "1"));
    listener.events.clear();

    EXPECT_TRUE(provider.lock());
    EXPECT_FALSE(provider.lock());
    EXPECT_TRUE(provider.isLocked());
    EXPECT_EQ(nullptr, provider.requestDataBlockForReading("a"));
    EXPECT_EQ(nullptr, provider.requestDataBlockForReading("*"));
    EXPECT_EQ(nullptr, provider.requestDataBlockForWriting("a"));
    EXPECT_FALSE(provider.setBlockFromString("a", "2"));
    provider.renameDataBlock("a", "b");
    provider.deleteDataBlock("a");
    EXPECT_TRUE(provider.hasDataBlock("a"));
    std::list<std::string> names{"stale"};
    provider.listBlocks(names);
    EXPECT_THAT(names, ElementsAre("a"));
    EXPECT_THAT(listener.events, IsEmpty());

    provider.unlock();
    EXPECT_FALSE(provider.isLocked());
    std::string text;
    EXPECT_TRUE(provider.getBlockAsString("a", text));
    EXPECT_EQ("1", text);
}

TEST(MemDataBlockProviderTest, ListingHoldsEveryNameInByteOrder)
{
    MemDataBlockProvider provider;
    EXPECT_TRUE(provider.isTransactional());
    std::unique_ptr<DataBlock> empty(provider.requestDataBlockForReading("*"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(0u, empty->getSize());

    for (const char* name : {"b", "a", "ab"})
        ASSERT_TRUE(provider.setBlockFromString(name, "x"));
    std::unique_ptr<DataBlock> listing(provider.requestDataBlockForReading("*"));
    EXPECT_EQ(7u, listing->getSize());
    EXPECT_EQ("a\nab\nb\n", readAll(*listing));

    // "*" written is an ordinary block; reading "*" is still the listing, and an
    // open listing block shows the newest listing.
    std::unique_ptr<DataBlock> older(provider.requestDataBlockForReading("*"));
    ASSERT_TRUE(provider.setBlockFromString("*", "star"));
    std::unique_ptr<DataBlock> newer(provider.requestDataBlockForReading("*"));
    EXPECT_EQ("*\na\nab\nb\n", readAll(*newer));
    EXPECT_EQ(9u, older->getSize());
}

TEST(MemDataBlockProviderTest, WritesReadsAndWholeBlockText)
{
    MemDataBlockProvider provider;
    RecordingListener listener;
    provider.addListener(&listener);

    EXPECT_EQ(nullptr, provider.requestDataBlockForWriting(""));
    EXPECT_EQ(nullptr, provider.requestDataBlockForReading(""));
    EXPECT_EQ("Resource not found", thrownText([&] { provider.requestDataBlockForReading("missing"); }));

    const std::string binary("a\0b\xff", 4);
    ASSERT_TRUE(provider.setBlockFromString("k", binary));
    std::string text = "unchanged";
    ASSERT_TRUE(provider.getBlockAsString("k", text));
    EXPECT_EQ(binary, text);
    EXPECT_THAT(listener.events, ElementsAre("write k"));

    // Opened for writing and closed without a write: empty, and still told.
    delete provider.requestDataBlockForWriting("k");
    EXPECT_TRUE(provider.hasDataBlock("k"));
    text = "unchanged";
    EXPECT_FALSE(provider.getBlockAsString("k", text));
    EXPECT_EQ("unchanged", text);
    EXPECT_FALSE(provider.getBlockAsString("missing", text));
    EXPECT_THAT(listener.events, ElementsAre("write k", "write k"));

    // A block made by the caller is owned by the provider and tells nobody.
    provider.addBlock("added", new std::vector<unsigned char>{'h', 'i'});
    provider.addBlock("added", new std::vector<unsigned char>{'y', 'o'});
    EXPECT_TRUE(provider.getBlockAsString("added", text));
    EXPECT_EQ("yo", text);
    EXPECT_EQ(2u, listener.events.size());
}

TEST(MemDataBlockProviderTest, RenameAndDeleteOnlyWhatExists)
{
    MemDataBlockProvider provider;
    RecordingListener listener;
    provider.addListener(&listener);
    provider.setBlockFromString("a", "A");
    provider.setBlockFromString("b", "B");
    listener.events.clear();

    provider.renameDataBlock("a", "b");       // target taken
    provider.renameDataBlock("missing", "c"); // source missing
    provider.deleteDataBlock("missing");
    EXPECT_THAT(listener.events, IsEmpty());

    provider.renameDataBlock("a", "c");
    provider.deleteDataBlock("b");
    EXPECT_THAT(listener.events, ElementsAre("rename a c", "delete b"));
    std::list<std::string> names;
    provider.listBlocks(names);
    EXPECT_THAT(names, ElementsAre("c"));
    std::string text;
    EXPECT_TRUE(provider.getBlockAsString("c", text));
    EXPECT_EQ("A", text);
}

TEST(MemDataBlockTest, ReadSeekAndAppend)
{
    std::vector<unsigned char> data{'a', 'b', 'c'};
    MemDataBlock block(nullptr, "n", &data, true); // no provider: nobody to tell
    unsigned char buffer[8] = {};

    EXPECT_EQ("End of block", thrownText([&] { block.readData(buffer, 0); }));
    EXPECT_EQ(2u, block.readData(buffer, 2));
    EXPECT_EQ(1u, block.readData(buffer, 8));
    EXPECT_EQ('c', buffer[0]);
    EXPECT_EQ("End of block", thrownText([&] { block.readData(buffer, 1); }));

    block.seek(3); // the size itself is allowed
    EXPECT_EQ("End of block", thrownText([&] { block.readData(buffer, 1); }));
    EXPECT_EQ("End of block", thrownText([&] { block.seek(4); }));

    block.seek(1);
    storagetest::write(block, "de");
    EXPECT_EQ("abcde", storagetest::bytesOf(data));
    EXPECT_EQ(4u, block.readData(buffer, 8));
    EXPECT_EQ("bcde", std::string(reinterpret_cast<char*>(buffer), 4));
}

class FileDataBlockProviderTest : public ::testing::Test {
protected:
    testsupport::TempRoot root;
    std::string folder = "/mnt/nandfs/usr/blocks";
    FileDataBlockProvider provider{folder};
    RecordingListener listener;

    void SetUp() override
    {
        std::filesystem::create_directories(root.dir() + folder);
        provider.addListener(&listener);
    }
};

TEST_F(FileDataBlockProviderTest, BlocksAreFilesInTheFolder)
{
    EXPECT_FALSE(provider.isTransactional());
    ASSERT_TRUE(provider.setBlockFromString("NodeName", "unit 7"));
    EXPECT_EQ("unit 7", root.read(folder + "/NodeName"));
    EXPECT_TRUE(provider.hasDataBlock("NodeName"));
    std::string text;
    ASSERT_TRUE(provider.getBlockAsString("NodeName", text));
    EXPECT_EQ("unit 7", text);
    EXPECT_THAT(listener.events, ElementsAre("write NodeName"));

    // Writing empties the file at once; the listeners hear of it when it closes.
    {
        std::unique_ptr<DataBlock> block(provider.requestDataBlockForWriting("NodeName"));
        EXPECT_EQ("", root.read(folder + "/NodeName"));
        storagetest::write(*block, "abc");
        EXPECT_EQ(3u, block->getSize());
        EXPECT_EQ(1u, listener.events.size());
    }
    EXPECT_EQ("abc", root.read(folder + "/NodeName"));
    EXPECT_EQ(2u, listener.events.size());

    std::unique_ptr<DataBlock> reading(provider.requestDataBlockForReading("NodeName"));
    EXPECT_EQ("abc", readAll(*reading));
    unsigned char buffer[4];
    EXPECT_EQ(0u, reading->readData(buffer, 4));

    // The file provider lists nothing.
    std::unique_ptr<DataBlock> listing(provider.requestDataBlockForReading("*"));
    EXPECT_EQ(0u, listing->getSize());
}

TEST_F(FileDataBlockProviderTest, MissingFilesAndFileSystemErrors)
{
    std::unique_ptr<DataBlock> missing(provider.requestDataBlockForReading("missing"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(0u, missing->getSize());
    unsigned char buffer[4];
    EXPECT_EQ("End of block", thrownText([&] { missing->readData(buffer, 4); }));
    EXPECT_FALSE(provider.hasDataBlock("missing"));

    provider.renameDataBlock("missing", "other");
    provider.deleteDataBlock("missing");
    EXPECT_THAT(listener.events, ElementsAre("rename missing other", "delete missing"));

    ASSERT_TRUE(provider.setBlockFromString("a", "A"));
    provider.renameDataBlock("a", "b");
    EXPECT_FALSE(provider.hasDataBlock("a"));
    EXPECT_EQ("A", root.read(folder + "/b"));
    provider.deleteDataBlock("b");
    EXPECT_FALSE(provider.hasDataBlock("b"));

    // A write that cannot reach its file is a failure, and nobody hears of it.
    listener.events.clear();
    FileDataBlockProvider nowhere("/no/such/folder");
    nowhere.addListener(&listener);
    EXPECT_FALSE(nowhere.setBlockFromString("a", "A"));
    EXPECT_THAT(listener.events, IsEmpty());
}

TEST_F(FileDataBlockProviderTest, FilePathJoinsFolderAndName)
{
    EXPECT_EQ(folder + "/x", provider.getFilePath("x"));
    EXPECT_EQ("/d/x", FileDataBlockProvider("/d/").getFilePath("x"));
    EXPECT_EQ("d\\x", FileDataBlockProvider("d\\").getFilePath("x"));
    EXPECT_EQ("x", FileDataBlockProvider("").getFilePath("x"));
}

TEST_F(FileDataBlockProviderTest, NamesCannotLeaveTheFolder)
{
    root.write("/mnt/nandfs/usr/secret", "keep");
    const std::string names[] = {"", ".", "..", "../secret", "..\\secret", "sub/x", "/mnt/nandfs/usr/secret",
                                 std::string("secret\0x", 8)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ("", provider.getFilePath(name));
        EXPECT_EQ(nullptr, provider.requestDataBlockForWriting(name));
        EXPECT_EQ(nullptr, provider.requestDataBlockForReading(name));
        EXPECT_FALSE(provider.setBlockFromString(name, "overwritten"));
        EXPECT_FALSE(provider.hasDataBlock(name));
        provider.deleteDataBlock(name);
        provider.renameDataBlock(name, "moved");
        provider.renameDataBlock("moved", name);
    }
    // "*" reads as the listing, so no block may be written under it.
    EXPECT_EQ(nullptr, provider.requestDataBlockForWriting("*"));
    EXPECT_FALSE(provider.setBlockFromString("*", "lost"));
    EXPECT_EQ("keep", root.read("/mnt/nandfs/usr/secret"));
    EXPECT_THAT(listener.events, IsEmpty());
    // Dots inside a plain name are fine.
    EXPECT_TRUE(provider.setBlockFromString("a..b", "ok"));
    EXPECT_EQ("ok", root.read(folder + "/a..b"));
}

}
