#pragma once
// The SQLite block store: one database file per store, one table of named blocks
//
//     Blocks (Name TEXT PRIMARY KEY, Data BLOB)
//
// in it. Besides single blocks the store offers the whole database as one block
// under the empty name: reading it gives a consistent copy of the database file,
// writing it uploads a complete database that replaces the live content when the
// block is closed. Both go through the temporary file named as the database path
// followed by ".tmp" and SQLite's online backup.
//
// The store reports trouble with one line on the standard error stream and throws
// nothing of its own. Every statement binds its values and every step result is
// checked: a write that SQLite refuses stores nothing, tells nobody and shows in
// the block's hasFailed(); what was stored before is kept.
#include "framework/storage/SqliteDatabase.h"
#include "framework/storage/Storage.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace VornStorage {

class SQLiteDataBlockProvider;

// One block, held in memory while it is open and stored whole when flushed.
class SQLiteDataBlock : public Vorn::MemDataBlock {
public:
    // Reads the stored bytes of the block; a block for writing then starts empty.
    SQLiteDataBlock(SQLiteDataBlockProvider* provider, const std::string& name, bool writing);
    // Flushes.
    ~SQLiteDataBlock() override;

    // Appends, as the memory block does, and marks the block written.
    void writeData(const unsigned char* buffer, unsigned int length) override;
    // Stores a written block in one statement and tells onBlockWrite; a block with
    // nothing new written stores nothing and tells nobody.
    void flush() override;
    bool hasFailed() const override { return failed_; }

    // Whether reading the stored bytes failed (a missing row is not a failure).
    bool readFailed() const { return readFailed_; }

private:
    std::vector<unsigned char> bytes_;
    SQLiteDataBlockProvider* sqlProvider_;
    std::string blockName_;
    int written_ = 0;
    bool readFailed_ = false;
    bool failed_ = false;
};

// The whole database as one block, through the temporary file.
class SQLiteProviderBlock : public Vorn::DataBlock {
public:
    // For reading: copies the live database into the temporary file. For writing:
    // creates the temporary file empty.
    SQLiteProviderBlock(SQLiteDataBlockProvider* provider, bool writing);
    // Flushes, then deletes the temporary file.
    ~SQLiteProviderBlock() override;

    // Those of the temporary file; 0 once flushed.
    unsigned int getSize() override;
    unsigned int readData(unsigned char* buffer, unsigned int length) override;
    // Appends to the temporary file of an upload; does nothing for a download.
    void writeData(const unsigned char* buffer, unsigned int length) override;
    // Closes the temporary file. For an upload, checks that the bytes form a block
    // store and copies them into the live database; only then are the listeners
    // told onProviderWrite. A refused upload leaves the live database as it was.
    void flush() override;
    bool hasFailed() const override { return failed_; }

private:
    std::string tempPath_;
    SQLiteDataBlockProvider* provider_;
    std::unique_ptr<Vorn::FileDataBlock> inner_;
    int writing_;
    bool failed_ = false;
};

class SQLiteDataBlockProvider : public Vorn::DataBlockProvider {
public:
    // Opens or creates the database at a unit path and creates its table.
    explicit SQLiteDataBlockProvider(const std::string& path);
    // Closes the connection; every block of the store must be gone by then.
    ~SQLiteDataBlockProvider() override;

    // The empty name is the whole database; "*" for reading is the listing. Names
    // with a NUL byte are refused, as are requests while the store is locked or
    // whose data cannot be read.
    Vorn::DataBlock* requestDataBlockForWriting(const std::string& name) override;
    Vorn::DataBlock* requestDataBlockForReading(const std::string& name) override;
    // Tell their listeners only when SQLite carried the statement out.
    void deleteDataBlock(const std::string& name) override;
    void renameDataBlock(const std::string& from, const std::string& to) override;
    bool hasDataBlock(const std::string& name) override;
    void listBlocks(std::list<std::string>& names) override;
    bool isTransactional() override;
    // A single block in one statement: read without asking first whether it is there, and
    // stored without opening a block (which would read the stored bytes only to drop them).
    // The whole database and the listing go through their blocks.
    bool readWholeBlock(const std::string& name, std::vector<unsigned char>& bytes) override;
    bool writeWholeBlock(const std::string& name, const std::vector<unsigned char>& bytes) override;
    // BEGIN IMMEDIATE / COMMIT / ROLLBACK on the connection, counted for nesting. A
    // rollback (a failed COMMIT included) tells the listeners onProviderRollback: what they
    // were told inside the transaction did not last. An upload of the whole database is
    // refused while a transaction is open.
    bool beginTransaction() override;
    bool commitTransaction() override;
    void rollbackTransaction() override;

    // The unit path of the database.
    const std::string& getPath() const { return path_; }
    // Whether the database was opened.
    bool isOpen() const { return db_.isOpen(); }
    // SQLITE_OK when the file is an intact block store (checkBlockStore), else why not.
    int checkStore() const;

private:
    friend class SQLiteDataBlock;
    friend class SQLiteProviderBlock;

    // Result codes: SQLITE_ROW when a row was read, `bytes` then holding its bytes alone;
    // SQLITE_DONE when there is none, else the failure (already reported), `bytes` then left
    // as it was.
    int readBlock(const std::string& name, std::vector<unsigned char>& bytes);
    // SQLITE_DONE when stored, else the failure (already reported).
    int storeBlock(const std::string& name, const std::vector<unsigned char>& bytes);
    // Stores the block and, when it was stored, tells onBlockWrite; true when stored.
    bool storeAndTell(const std::string& name, const std::vector<unsigned char>& bytes);
    // Prints one line: the format gets SQLite's text for `code` and the
    // connection's extended result code.
    void report(const char* format, int code) const;

    // Ends the open transaction: COMMIT when `commit`, else ROLLBACK.
    bool endTransaction(bool commit);

    // The statements run for every block (read, store, exists), prepared once and kept;
    // one that failed to prepare is prepared again at its next use.
    class KeptStatement {
    public:
        explicit KeptStatement(const char* sql) : sql_(sql) {}
        // The prepared statement, reset after each use by its Use.
        SqliteStatement& get(sqlite3* db);

    private:
        const char* sql_;
        std::unique_ptr<SqliteStatement> statement_;
    };
    // One use of a kept statement: reset when it ends, so that no read stays open.
    class Use {
    public:
        Use(KeptStatement& kept, sqlite3* db) : statement(kept.get(db)) {}
        ~Use() { statement.reset(); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        SqliteStatement& statement;
    };

    SqliteConnection db_;
    std::string path_;
    int transactionDepth_ = 0;
    bool rollbackOnly_ = false;
    // After the connection, so that they are finalised before it closes.
    KeptStatement read_;
    KeptStatement store_;
    KeptStatement exists_;
};

}
