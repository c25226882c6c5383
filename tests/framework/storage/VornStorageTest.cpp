#include "framework/storage/VornStorage.h"

#include "framework/core/VornException.h"
#include "platform/core/Paths.h"
#include "tests/framework/storage/StorageTestSupport.h"
#include "tests/support/StoreWrites.h"
#include "tests/support/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace VornStorage;
using storagetest::readAll;
using storagetest::RecordingListener;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

namespace {

class VornStorageTest : public ::testing::Test {
protected:
    testsupport::TempRoot root;
    const std::string path = "/mnt/nandfs/usr/config.db";
    const std::string host = root.prepare(path);
    RecordingListener listener;

    // Runs SQL through the sqlite3 command-line tool on a host database file.
    std::string cli(const std::string& database, const std::string& sql)
    {
        const std::string script = root.dir() + "/cli.sql";
        {
            std::FILE* f = std::fopen(script.c_str(), "w");
            std::fputs(sql.c_str(), f);
            std::fclose(f);
        }
        std::string command = "sqlite3 -batch '" + database + "' < '" + script + "' 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
        return out;
    }

    std::string rows() { return cli(host, "SELECT Name, quote(Data) FROM Blocks ORDER BY Name;"); }

    static std::string download(SQLiteDataBlockProvider& store)
    {
        std::unique_ptr<Vorn::DataBlock> block(store.requestDataBlockForReading(""));
        return block ? readAll(*block) : std::string("(refused)");
    }

    static std::unique_ptr<Vorn::DataBlock> upload(SQLiteDataBlockProvider& store, const std::string& bytes)
    {
        std::unique_ptr<Vorn::DataBlock> block(store.requestDataBlockForWriting(""));
        if (block) {
            storagetest::write(*block, bytes);
            block->flush();
        }
        return block;
    }

    bool exists(const std::string& file) { return std::filesystem::exists(file); }

    // The bytes of a database made by the command-line tool from SQL.
    std::string madeBy(const std::string& sql)
    {
        const std::string made = root.dir() + "/made.db";
        std::filesystem::remove(made);
        cli(made, sql);
        std::ifstream in(made, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(VornStorageTest, CreatesTheTableOnceAndWorksOnTheRowsOfAnExistingStore)
{
    testing::internal::CaptureStderr();
    {
        SQLiteDataBlockProvider store(path);
        EXPECT_TRUE(store.isOpen());
        EXPECT_TRUE(store.isTransactional());
        EXPECT_TRUE(store.setBlockFromString("NodeName", "unit"));
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ("CREATE TABLE Blocks (Name TEXT PRIMARY KEY, Data BLOB);\n", cli(host, ".schema"));

    testing::internal::CaptureStderr();
    SQLiteDataBlockProvider again(path);
    EXPECT_EQ("SQLiteDataBlock::SQLiteDataBlockProvider() : SQL logic error, errCode = 1\n",
              testing::internal::GetCapturedStderr());
    std::string text;
    EXPECT_TRUE(again.getBlockAsString("NodeName", text));
    EXPECT_EQ("unit", text);
}

TEST_F(VornStorageTest, RoundTripAfterReopening)
{
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    const std::vector<std::pair<std::string, std::string>> blocks = {
        {"IPType", "AutoIP"}, {"binary", std::string("\0\x01\xff\0", 4)}, {"big", big}, {"empty", ""}};
    {
        SQLiteDataBlockProvider store(path);
        for (const auto& b : blocks)
            ASSERT_TRUE(store.setBlockFromString(b.first, b.second)) << b.first;
    }
    EXPECT_EQ("IPType|X'4175746F4950'\nbig|\nbinary|X'0001FF00'\nempty|X''\n",
              cli(host, "SELECT Name, CASE WHEN length(Data) > 100 THEN '' ELSE quote(Data) END FROM Blocks "
                        "ORDER BY Name;"));

    SQLiteDataBlockProvider store(path);
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.first);
        EXPECT_TRUE(store.hasDataBlock(b.first));
        std::string text = "unchanged";
        if (b.second.empty()) {
            // An empty value exists but gives no text.
            EXPECT_FALSE(store.getBlockAsString(b.first, text));
            EXPECT_EQ("unchanged", text);
        } else {
            EXPECT_TRUE(store.getBlockAsString(b.first, text));
            EXPECT_EQ(b.second, text);
        }
    }
    EXPECT_FALSE(store.hasDataBlock("missing"));
}

TEST_F(VornStorageTest, BlocksStoreWhatWasWrittenWhenFlushed)
{
    SQLiteDataBlockProvider store(path);
    store.addListener(&listener);
    ASSERT_TRUE(store.setBlockFromString("k", "old"));
    listener.events.clear();

    // Opened for writing and closed without a write: nothing stored, nobody told.
    delete store.requestDataBlockForWriting("k");
    EXPECT_EQ("k|X'6F6C64'\n", rows());
    EXPECT_THAT(listener.events, IsEmpty());

    // A block read and then written stores the old bytes followed by the new ones.
    {
        std::unique_ptr<Vorn::DataBlock> block(store.requestDataBlockForReading("k"));
        ASSERT_TRUE(block);
        EXPECT_EQ(3u, block->getSize());
        storagetest::write(*block, "+new");
        std::string seen;
        store.getBlockAsString("k", seen);
        EXPECT_EQ("old", seen); // nothing is stored before the flush
    }
    EXPECT_EQ("k|X'6F6C642B6E6577'\n", rows());
    EXPECT_THAT(listener.events, ElementsAre("write k"));

    // A second flush stores nothing more and tells nobody.
    {
        std::unique_ptr<Vorn::DataBlock> block(store.requestDataBlockForWriting("k"));
        EXPECT_EQ(0u, block->getSize());
        storagetest::write(*block, "x");
        block->flush();
        block->flush();
        EXPECT_FALSE(block->hasFailed());
    }
    EXPECT_EQ("k|X'78'\n", rows());
    EXPECT_THAT(listener.events, ElementsAre("write k", "write k"));

    std::unique_ptr<Vorn::DataBlock> missing(store.requestDataBlockForReading("missing"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(0u, missing->getSize());
}

TEST_F(VornStorageTest, RenameAndDeleteTellOnlyWhatWasDone)
{
    SQLiteDataBlockProvider store(path);
    store.addListener(&listener);
    store.setBlockFromString("a", "A");
    store.setBlockFromString("b", "B");
    listener.events.clear();

    testing::internal::CaptureStderr();
    store.renameDataBlock("a", "b"); // the key refuses it
    EXPECT_EQ("SQLiteDataBlockProvider::renameDataBlock : constraint failed, errCode = 1555\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ("a|X'41'\nb|X'42'\n", rows());
    EXPECT_THAT(listener.events, IsEmpty());

    store.renameDataBlock("a", "c");
    store.deleteDataBlock("b");
    store.deleteDataBlock("missing"); // carried out, changing nothing
    EXPECT_EQ("c|X'41'\n", rows());
    EXPECT_THAT(listener.events, ElementsAre("rename a c", "delete b", "delete missing"));
}

TEST_F(VornStorageTest, ListingLockAndRefusedNames)
{
    SQLiteDataBlockProvider store(path);
    store.addListener(&listener);
    for (const char* name : {"b", "a", "*"})
        ASSERT_TRUE(store.setBlockFromString(name, "x"));
    listener.events.clear();

    std::unique_ptr<Vorn::DataBlock> listing(store.requestDataBlockForReading("*"));
    std::istringstream lines(readAll(*listing));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("*", "a", "b"));
    EXPECT_EQ(6u, listing->getSize());

    // A NUL byte would cut the name short in SQL and reach block "a".
    const std::string withNul("a\0evil", 6);
    EXPECT_EQ(nullptr, store.requestDataBlockForWriting(withNul));
    EXPECT_EQ(nullptr, store.requestDataBlockForReading(withNul));
    EXPECT_FALSE(store.setBlockFromString(withNul, "y"));
    EXPECT_FALSE(store.hasDataBlock(withNul));
    store.deleteDataBlock(withNul);
    store.renameDataBlock(withNul, "z");
    EXPECT_EQ("*|X'78'\na|X'78'\nb|X'78'\n", rows());

    ASSERT_TRUE(store.lock());
    for (const char* name : {"", "*", "a"}) {
        EXPECT_EQ(nullptr, store.requestDataBlockForReading(name));
        EXPECT_EQ(nullptr, store.requestDataBlockForWriting(name));
    }
    store.renameDataBlock("a", "c");
    store.deleteDataBlock("a");
    EXPECT_TRUE(store.hasDataBlock("a"));
    std::list<std::string> list;
    store.listBlocks(list);
    EXPECT_EQ(3u, list.size());
    EXPECT_THAT(listener.events, IsEmpty());
}

TEST_F(VornStorageTest, AWriteTheDatabaseRefusesFailsAndKeepsTheStoredBytes)
{
    SQLiteDataBlockProvider store(path);
    store.addListener(&listener);
    ASSERT_TRUE(store.setBlockFromString("k", "old"));
    ASSERT_TRUE(store.setBlockFromString("gone", "G"));
    std::unique_ptr<Vorn::DataBlock> open(store.requestDataBlockForReading("k"));
    listener.events.clear();

    // Another connection holds the database: every statement of the store is refused.
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(host.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.setBlockFromString("k", "new"));
    storagetest::write(*open, "+more");
    open->flush();
    EXPECT_TRUE(open->hasFailed());
    EXPECT_EQ(nullptr, store.requestDataBlockForReading("k"));
    EXPECT_FALSE(store.hasDataBlock("k"));
    store.renameDataBlock("k", "k2");
    store.deleteDataBlock("gone");
    EXPECT_EQ(nullptr, store.requestDataBlockForReading(""));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, HasSubstr("SQLiteDataBlock::flush() : database is locked, errCode = 5\n"));
    EXPECT_THAT(printed, HasSubstr("SQLiteDataBlock::SQLiteDataBlock() : database is locked, errCode = 5\n"));
    EXPECT_THAT(printed, HasSubstr("SQLiteDataBlockProvider::renameDataBlock : database is locked"));
    EXPECT_THAT(printed, HasSubstr("SQLiteDataBlockProvider::deleteDataBlock() : database is locked"));
    EXPECT_THAT(listener.events, IsEmpty());
    EXPECT_FALSE(exists(host + ".tmp"));

    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr));
    sqlite3_close(other);
    open.reset(); // its failed bytes are not stored again on close
    EXPECT_EQ("gone|X'47'\nk|X'6F6C64'\n", rows());
    EXPECT_THAT(listener.events, IsEmpty());
    EXPECT_TRUE(store.setBlockFromString("k", "new"));
}

TEST_F(VornStorageTest, DownloadAndUploadTheWholeDatabase)
{
    SQLiteDataBlockProvider store(path);
    store.addListener(&listener);
    store.setBlockFromString("a", "1");
    store.setBlockFromString("b", "2");

    std::string image;
    {
        std::unique_ptr<Vorn::DataBlock> block(store.requestDataBlockForReading(""));
        ASSERT_TRUE(block);
        EXPECT_TRUE(exists(host + ".tmp"));
        image = readAll(*block);
        storagetest::write(*block, "ignored"); // a download takes no bytes
        block->flush();
        EXPECT_EQ(0u, block->getSize());
    }
    EXPECT_FALSE(exists(host + ".tmp"));
    ASSERT_THAT(image, StartsWith(std::string("SQLite format 3\0", 16)));

    store.setBlockFromString("a", "changed");
    store.deleteDataBlock("b");
    store.setBlockFromString("c", "3");
    // Reads and writes have run on the connection before the upload replaces its content.
    std::string text;
    EXPECT_TRUE(store.getBlockAsString("a", text));
    EXPECT_FALSE(store.hasDataBlock("b"));
    listener.events.clear();

    std::unique_ptr<Vorn::DataBlock> up = upload(store, image);
    ASSERT_TRUE(up);
    EXPECT_FALSE(up->hasFailed());
    EXPECT_THAT(listener.events, ElementsAre("provider"));
    up.reset();
    EXPECT_THAT(listener.events, ElementsAre("provider"));
    EXPECT_FALSE(exists(host + ".tmp"));
    EXPECT_EQ("a|X'31'\nb|X'32'\n", rows());

    // The store's own connection goes on working on the uploaded content.
    EXPECT_TRUE(store.hasDataBlock("b"));
    EXPECT_TRUE(store.getBlockAsString("b", text));
    EXPECT_EQ("2", text);
    EXPECT_TRUE(store.setBlockFromString("d", "4"));

    // A store built elsewhere (here by the command-line tool) uploads as well.
    const std::string made =
        madeBy("CREATE TABLE Blocks (Name TEXT PRIMARY KEY, Data BLOB); INSERT INTO Blocks VALUES ('m', x'6d');");
    EXPECT_FALSE(upload(store, made)->hasFailed());
    EXPECT_EQ("m|X'6D'\n", rows());

    const std::string wal = madeBy("PRAGMA journal_mode=WAL; CREATE TABLE Blocks (Name TEXT PRIMARY KEY, Data BLOB); "
                                   "INSERT INTO Blocks VALUES ('w', x'77');");
    EXPECT_FALSE(upload(store, wal)->hasFailed());
    EXPECT_TRUE(store.setBlockFromString("x", "5"));
    EXPECT_TRUE(store.getBlockAsString("w", text));
    EXPECT_EQ("w", text);
    SQLiteDataBlockProvider reopened(path);
    EXPECT_TRUE(reopened.getBlockAsString("x", text));
    EXPECT_EQ("5", text);
}

// A database with its header's text encoding field set to `value` (big-endian, at 56).
std::string withEncodingField(std::string image, unsigned int value)
{
    for (int i = 0; i < 4; ++i)
        image[56 + i] = static_cast<char>(value >> (24 - 8 * i));
    return image;
}

TEST_F(VornStorageTest, AnUploadThatIsNoBlockStoreChangesNothing)
{
    SQLiteDataBlockProvider store(path);
    store.setBlockFromString("a", "1");
    store.setBlockFromString("big", std::string(20000, 'b'));
    const std::string image = download(store);
    ASSERT_GT(image.size(), 4096u);
    store.addListener(&listener);

    const std::string table = "CREATE TABLE Blocks (Name TEXT PRIMARY KEY, Data BLOB);";
    std::string damaged = image;
    for (size_t i = 1024; i < damaged.size(); i += 97)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);

    const std::vector<std::pair<std::string, std::string>> uploads = {
        {"text", std::string(5000, 'x')},
        {"nothing", ""},
        {"another table", madeBy("CREATE TABLE Other (x);")},
        {"a further table", madeBy(table + "CREATE TABLE Other (x);")},
        {"a trigger", madeBy(table + "CREATE TRIGGER t AFTER INSERT ON Blocks BEGIN DELETE FROM Blocks; END;")},
        {"a check that refuses writes", madeBy("CREATE TABLE Blocks (Name TEXT PRIMARY KEY, Data BLOB "
                                               "CHECK (length(Data) > 1000000));")},
        {"no key", madeBy("CREATE TABLE Blocks (Name TEXT, Data BLOB);")},
        {"UTF-16 text", madeBy("PRAGMA encoding='UTF-16le';" + table + "INSERT INTO Blocks VALUES ('u', x'75');")},
        {"an encoding field that reads as UTF-8", withEncodingField(madeBy(table), 0xA3000000u)},
        {"cut short", image.substr(0, image.size() / 2)},
        {"header only", image.substr(0, 100)},
        {"damaged pages", damaged},
    };
    for (const auto& u : uploads) {
        SCOPED_TRACE(u.first);
        testing::internal::CaptureStderr();
        std::unique_ptr<Vorn::DataBlock> block = upload(store, u.second);
        ASSERT_TRUE(block);
        EXPECT_TRUE(block->hasFailed());
        block.reset();
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_THAT(error, StartsWith("SQLiteProviderBlock::flush() : "));
        if (u.first == "UTF-16 text") {
            EXPECT_THAT(error, HasSubstr("text encoding UTF-16le, not UTF-8"));
        }
        if (u.first == "an encoding field that reads as UTF-8") {
            EXPECT_THAT(error, HasSubstr("text encoding field 2734686208, not UTF-8 (1)"));
        }
        EXPECT_THAT(listener.events, IsEmpty());
        EXPECT_EQ("a|X'31'\nbig|20000\n",
                  cli(host, "SELECT Name, CASE WHEN Name='big' THEN length(Data) ELSE quote(Data) END "
                            "FROM Blocks ORDER BY Name;"));
        EXPECT_FALSE(exists(host + ".tmp"));
        // The store's own connection goes on working.
        std::string text;
        EXPECT_TRUE(store.getBlockAsString("a", text));
        EXPECT_EQ("1", text);
    }
    EXPECT_TRUE(store.setBlockFromString("after", "ok"));
}

TEST_F(VornStorageTest, ADownloadReplacesAnOldTemporaryFile)
{
    SQLiteDataBlockProvider store(path);
    store.setBlockFromString("a", "1");
    root.write(path + ".tmp", "left over from an earlier run");
    root.write(path + ".tmp-journal", "a stale journal");
    const std::string image = download(store);
    EXPECT_THAT(image, StartsWith("SQLite format 3"));
    EXPECT_FALSE(exists(host + ".tmp"));
    EXPECT_FALSE(exists(host + ".tmp-journal"));

    // The copy is a complete store of its own.
    root.write("/copy.db", image);
    EXPECT_EQ("a|X'31'\n", cli(root.dir() + "/copy.db", "SELECT Name, quote(Data) FROM Blocks;"));
}

TEST_F(VornStorageTest, AStoreThatCannotBeOpenedRefusesEverything)
{
    testing::internal::CaptureStderr();
    SQLiteDataBlockProvider store("/no/such/folder/config.db");
    store.addListener(&listener);
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.setBlockFromString("a", "1"));
    std::string text;
    EXPECT_FALSE(store.getBlockAsString("a", text));
    EXPECT_EQ(nullptr, store.requestDataBlockForReading("a"));
    EXPECT_EQ(nullptr, store.requestDataBlockForReading(""));
    std::unique_ptr<Vorn::DataBlock> up = upload(store, "x");
    EXPECT_TRUE(!up || up->hasFailed());
    up.reset();
    store.renameDataBlock("a", "b");
    store.deleteDataBlock("a");
    std::list<std::string> names{"stale"};
    store.listBlocks(names);
    EXPECT_THAT(names, IsEmpty());
    std::vector<unsigned char> bytes{7};
    EXPECT_FALSE(store.readWholeBlock("a", bytes));
    EXPECT_FALSE(store.writeWholeBlock("a", bytes));
    EXPECT_EQ(std::vector<unsigned char>{7}, bytes);
    EXPECT_THAT(listener.events, IsEmpty());
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, StartsWith("Can't open database: unable to open database file\n"));
    EXPECT_THAT(printed, HasSubstr("SQLiteDataBlockProvider::hasDataBlock : unable to open database file, errCode = 14\n"));
}

}

TEST_F(VornStorageTest, TransactionsStoreAllOrNothingAndNest)
{
    SQLiteDataBlockProvider store(path);
    store.setBlockFromString("kept", "K");
    {
        Vorn::BlockTransaction outer(store);
        store.setBlockFromString("a", "A");
        {
            Vorn::BlockTransaction inner(store);
            store.renameDataBlock("kept", "b");
            inner.commit();
        }
        // Nothing is stored until the outermost commit: another connection sees the old rows.
        EXPECT_EQ("kept|X'4B'\n", rows());
        outer.commit();
    }
    EXPECT_EQ("a|X'41'\nb|X'4B'\n", rows());

    // Left without a commit, everything since the begin is undone, and the listeners hear
    // that what they were told inside did not last: no upload replaced the store.
    store.addListener(&listener);
    {
        Vorn::BlockTransaction outer(store);
        store.setBlockFromString("c", "C");
        store.deleteDataBlock("a");
    }
    EXPECT_EQ("a|X'41'\nb|X'4B'\n", rows());
    EXPECT_THAT(listener.events, ElementsAre("write c", "delete a", "rollback"));

    // An upload inside a transaction is refused (the live database is in use), whatever
    // becomes of the transaction: only the rollback is told.
    const std::string image = download(store);
    listener.events.clear();
    {
        Vorn::BlockTransaction outer(store);
        testing::internal::CaptureStderr();
        std::unique_ptr<Vorn::DataBlock> up = upload(store, image);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(up);
        EXPECT_TRUE(up->hasFailed());
    }
    EXPECT_THAT(listener.events, ElementsAre("rollback"));
    EXPECT_EQ("a|X'41'\nb|X'4B'\n", rows());
    listener.events.clear();

    // An inner rollback makes the outer commit fail and undo the whole.
    {
        Vorn::BlockTransaction outer(store);
        store.setBlockFromString("d", "D");
        {
            Vorn::BlockTransaction inner(store);
            store.deleteDataBlock("b");
        }
        EXPECT_THROW(outer.commit(), Vorn::VornException);
    }
    EXPECT_EQ("a|X'41'\nb|X'4B'\n", rows());
    EXPECT_TRUE(store.setBlockFromString("e", "E"));
    EXPECT_EQ("a|X'41'\nb|X'4B'\ne|X'45'\n", rows());
}

// A whole block read or written in one statement answers as the block opened, read or
// written and closed does: the same result, bytes, rows and listener events, for stored,
// empty, missing, reserved and refused names, with the store locked and while another
// connection holds the database.
TEST_F(VornStorageTest, WholeBlocksInOneStatementAnswerAsTheirBlocksDo)
{
    SQLiteDataBlockProvider store(path);
    store.addListener(&listener);
    ASSERT_TRUE(store.setBlockFromString("full", "abc"));
    ASSERT_TRUE(store.setBlockFromString("*", "star"));
    ASSERT_TRUE(store.Vorn::DataBlockProvider::writeWholeBlock("empty", {}));
    listener.events.clear();
    const std::string withNul("full\0x", 6);
    const std::vector<std::string> names { "full", "empty", "missing", "*", "", withNul };

    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(host.c_str(), &other));
    enum class State { Open, Locked, Busy };
    for (State state : { State::Open, State::Locked, State::Busy }) {
        SCOPED_TRACE(static_cast<int>(state));
        if (state == State::Locked) {
            ASSERT_TRUE(store.lock());
        }
        if (state == State::Busy) {
            store.unlock();
            ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
        }
        testing::internal::CaptureStderr();
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            std::vector<unsigned char> fast { 9 };
            std::vector<unsigned char> slow { 9 };
            const bool fastRead = store.readWholeBlock(name, fast);
            EXPECT_EQ(store.Vorn::DataBlockProvider::readWholeBlock(name, slow), fastRead);
            EXPECT_EQ(slow, fast);
            if (state == State::Open && name == "full") {
                EXPECT_TRUE(fastRead && storagetest::bytesOf(fast) == "abc");
            }
            if (state == State::Open && name == "empty") {
                EXPECT_TRUE(fastRead && fast.empty());
            }
            if (name == "missing" || state == State::Busy) {
                EXPECT_TRUE(!fastRead && fast == std::vector<unsigned char> { 9 });
            }
        }
        testing::internal::GetCapturedStderr();

        // The whole database is written through its block, as before: not tried here.
        for (const std::string& name : { std::string("new"), std::string("full"), std::string("*"), withNul }) {
            SCOPED_TRACE(name);
            const std::vector<unsigned char> bytes { 'x', 0, 'y' };
            const std::string before = state == State::Busy ? std::string() : rows();
            testing::internal::CaptureStderr();
            listener.events.clear();
            const bool fastWrite = store.writeWholeBlock(name, bytes);
            const std::vector<std::string> fastEvents = listener.events;
            const std::string fastRows = state == State::Busy ? std::string() : rows();
            listener.events.clear();
            EXPECT_EQ(store.Vorn::DataBlockProvider::writeWholeBlock(name, bytes), fastWrite);
            EXPECT_EQ(listener.events, fastEvents);
            testing::internal::GetCapturedStderr();
            if (state != State::Busy) {
                EXPECT_EQ(rows(), fastRows);
            }
            const bool stored = state == State::Open && name != withNul;
            EXPECT_EQ(stored, fastWrite);
            EXPECT_EQ(stored ? std::vector<std::string> { "write " + name } : std::vector<std::string> {}, fastEvents);
            if (!stored && state != State::Busy) {
                EXPECT_EQ(before, fastRows);
            }
            if (stored) {
                EXPECT_THAT(fastRows, HasSubstr(name + "|X'780079'\n"));
            }
        }
    }
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr));
    sqlite3_close(other);
    EXPECT_THAT(rows(), HasSubstr("full|X'780079'\n"));
}

// A block stored again is rewritten where its row stands, in the pages it lies in: in a store
// of a thousand small blocks, one of them and one more block stored in a transaction write the
// first page and the two blocks' pages, in one journal; a big block stored again with one byte
// changed, the first page, its row's page and the one overflow page whose bytes changed. What
// is read back, and the rows, are as stored.
TEST_F(VornStorageTest, ABlockStoredAgainWritesOnlyThePagesItChanged)
{
    testsupport::StoreWrites::now();
    SQLiteDataBlockProvider store(path);
    auto entry = [](int slot, const std::string& text) {
        return "<Event Sequence=\"" + std::to_string(slot) + "\" Info=\"" + text + "\"/>";
    };
    {
        Vorn::BlockTransaction fill(store);
        for (int slot = 0; slot < 1000; ++slot)
            ASSERT_TRUE(store.setBlockFromString("Event." + std::to_string(slot), entry(slot, "System Boot")));
        ASSERT_TRUE(store.setBlockFromString("Last", "999"));
        fill.commit();
    }
    for (int slot : { 0, 317, 999 }) {
        SCOPED_TRACE(slot);
        const testsupport::StoreWrites before = testsupport::StoreWrites::now();
        {
            Vorn::BlockTransaction one(store);
            ASSERT_TRUE(store.setBlockFromString("Event." + std::to_string(slot), entry(slot, "Switch to Config 3")));
            ASSERT_TRUE(store.setBlockFromString("Last", std::to_string(slot)));
            one.commit();
        }
        const testsupport::StoreWrites spent = testsupport::StoreWrites::now() - before;
        EXPECT_EQ(1, spent.journals);
        EXPECT_LE(spent.databasePages, 3);
        std::string text;
        EXPECT_TRUE(store.getBlockAsString("Event." + std::to_string(slot), text));
        EXPECT_EQ(entry(slot, "Switch to Config 3"), text);
    }

    std::vector<unsigned char> big(60000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 7);
    ASSERT_TRUE(store.writeWholeBlock("big", big));
    big[30000] ^= 1;
    const testsupport::StoreWrites before = testsupport::StoreWrites::now();
    ASSERT_TRUE(store.writeWholeBlock("big", big));
    const testsupport::StoreWrites spent = testsupport::StoreWrites::now() - before;
    EXPECT_EQ(1, spent.journals);
    EXPECT_LE(spent.databasePages, 3);
    std::vector<unsigned char> read;
    ASSERT_TRUE(store.readWholeBlock("big", read));
    EXPECT_EQ(big, read);
    EXPECT_EQ("1002\n", cli(host, "SELECT count(*) FROM Blocks;"));
}
