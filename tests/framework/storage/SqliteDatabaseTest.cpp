#include "framework/storage/SqliteDatabase.h"

#include "platform/core/Paths.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace VornStorage;

namespace {

class SqliteDatabaseTest : public ::testing::Test {
protected:
    testsupport::TempRoot root;
    std::string path = root.prepare("/mnt/nandfs/usr/test.db");

    void openStore(SqliteConnection& db)
    {
        std::string message;
        ASSERT_EQ(SQLITE_OK, db.open(path, message)) << message;
        ASSERT_EQ(SQLITE_OK, db.exec("CREATE TABLE Blocks (Name TEXT PRIMARY KEY, Data BLOB);", message)) << message;
    }
};

TEST_F(SqliteDatabaseTest, TextKeepsEveryByteAndEmptyBlobIsNotNull)
{
    SqliteConnection db;
    openStore(db);
    const std::string name("a\0b", 3);
    {
        SqliteStatement insert(db.handle(), "INSERT INTO Blocks (Name, Data) VALUES (?, ?)");
        ASSERT_TRUE(insert.isPrepared());
        ASSERT_EQ(SQLITE_OK, insert.bindText(1, name));
        ASSERT_EQ(SQLITE_OK, insert.bindBlob(2, nullptr, 0));
        EXPECT_EQ(SQLITE_DONE, insert.step());
    }
    SqliteStatement select(db.handle(), "SELECT Name, typeof(Data), length(Data) FROM Blocks");
    ASSERT_EQ(SQLITE_ROW, select.step());
    EXPECT_EQ(name, select.columnText(0));
    EXPECT_EQ("blob", select.columnText(1));
    EXPECT_EQ("0", select.columnText(2));
    EXPECT_EQ(SQLITE_DONE, select.step());
}

TEST_F(SqliteDatabaseTest, FailuresComeBackAsResultCodes)
{
    SqliteConnection db;
    openStore(db);
    SqliteStatement bad(db.handle(), "SELECT Nope FROM Blocks");
    EXPECT_FALSE(bad.isPrepared());
    EXPECT_EQ(SQLITE_ERROR, bad.prepareResult());
    EXPECT_EQ(SQLITE_MISUSE, bad.step());

    SqliteStatement closed(nullptr, "SELECT 1");
    EXPECT_EQ(SQLITE_CANTOPEN, closed.prepareResult());

    {
        SqliteStatement insert(db.handle(), "INSERT INTO Blocks (Name, Data) VALUES ('a', x'01')");
        EXPECT_EQ(SQLITE_DONE, insert.step());
    }
    SqliteStatement again(db.handle(), "INSERT INTO Blocks (Name, Data) VALUES ('a', x'02')");
    EXPECT_EQ(SQLITE_CONSTRAINT, again.step());
    EXPECT_EQ(SQLITE_CONSTRAINT_PRIMARYKEY, db.extendedErrorCode());

    SqliteConnection missing;
    std::string message;
    EXPECT_NE(SQLITE_OK, missing.open(platform::hostPath("/no/such/folder/x.db"), message));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(message.empty());
}

TEST_F(SqliteDatabaseTest, BackupCopiesAStoreAndRefusesOtherFiles)
{
    SqliteConnection source;
    openStore(source);
    std::string message;
    ASSERT_EQ(SQLITE_OK, source.exec("INSERT INTO Blocks VALUES ('k', x'0102')", message));
    EXPECT_EQ(SQLITE_OK, checkBlockStore(source.handle()));

    SqliteConnection copy;
    ASSERT_EQ(SQLITE_OK, copy.open(root.prepare("/copy.db"), message));
    EXPECT_EQ(SQLITE_MISMATCH, checkBlockStore(copy.handle())); // empty: no table yet
    ASSERT_EQ(SQLITE_OK, backupDatabase(copy.handle(), source.handle()));
    EXPECT_EQ(SQLITE_OK, checkBlockStore(copy.handle()));
    SqliteStatement read(copy.handle(), "SELECT hex(Data) FROM Blocks WHERE Name='k'");
    ASSERT_EQ(SQLITE_ROW, read.step());
    EXPECT_EQ("0102", read.columnText(0));

    root.write("/junk.db", std::string(4096, 'x'));
    SqliteConnection junk;
    ASSERT_EQ(SQLITE_OK, junk.open(platform::hostPath("/junk.db"), message));
    EXPECT_EQ(SQLITE_NOTADB, checkBlockStore(junk.handle()));
    EXPECT_NE(SQLITE_OK, backupDatabase(source.handle(), junk.handle()));
    SqliteStatement still(source.handle(), "SELECT count(*) FROM Blocks");
    ASSERT_EQ(SQLITE_ROW, still.step());
    EXPECT_EQ("1", still.columnText(0));

    SqliteConnection other;
    ASSERT_EQ(SQLITE_OK, other.open(root.prepare("/other.db"), message));
    ASSERT_EQ(SQLITE_OK, other.exec("CREATE TABLE Blocks (Name TEXT, Data BLOB);", message));
    EXPECT_EQ(SQLITE_MISMATCH, checkBlockStore(other.handle())); // no key on Name
}

}
