#include "framework/storage/VornStorage.h"

#include "platform/core/Paths.h"

#include <cstdio>
#include <exception>
#include <sqlite3.h>

namespace VornStorage {

namespace {

const char* const CREATE_TABLE = "CREATE TABLE Blocks (Name TEXT PRIMARY KEY, Data BLOB);";
const char* const SELECT_NAME = "SELECT Name FROM Blocks WHERE Name=? ";
const char* const SELECT_DATA = "SELECT Data FROM Blocks WHERE Name=? ";
// A block stored again is rewritten where its row stands: INSERT OR REPLACE would delete the
// row and insert a new one at the table's end, writing the old row's page, the last page and
// the key's index page besides, where an update in place writes the row's page alone (and of a
// block of the same size, only the pages whose bytes changed).
const char* const STORE =
    "INSERT INTO Blocks (Name, Data) VALUES (?, ? ) ON CONFLICT (Name) DO UPDATE SET Data = excluded.Data; ";
const char* const RENAME = "UPDATE Blocks SET Name=? WHERE Name=? ";
const char* const DELETE = "DELETE FROM Blocks WHERE Name=? ";
const char* const LIST = "SELECT Name FROM Blocks";

const char* const CREATE_FAILED = "SQLiteDataBlock::SQLiteDataBlockProvider() : %s, errCode = %d\n";
const char* const EXISTS_FAILED = "SQLiteDataBlockProvider::hasDataBlock : %s, errCode = %d\n";
const char* const RENAME_FAILED = "SQLiteDataBlockProvider::renameDataBlock : %s, errCode = %d\n";
const char* const DELETE_FAILED = "SQLiteDataBlockProvider::deleteDataBlock() : %s, errCode = %d\n";
const char* const LIST_FAILED = "SQLiteDataBlockProvider::listBlocks() error: %s, errCode = %d\n";
const char* const READ_FAILED = "SQLiteDataBlock::SQLiteDataBlock() : %s, errCode = %d\n";
const char* const STORE_FAILED = "SQLiteDataBlock::flush() : %s, errCode = %d\n";
const char* const DOWNLOAD_FAILED = "SQLiteProviderBlock::SQLiteProviderBlock() : %s, errCode = %d\n";
const char* const TRANSACTION_FAILED = "SQLiteDataBlockProvider transaction : %s, errCode = %d\n";
const char* const UPLOAD_FAILED = "SQLiteProviderBlock::flush() : %s, errCode = %d\n";

// A block name reaches SQLite whole; a NUL byte in it would make two names one.
bool isAcceptedName(const std::string& name)
{
    return name.find('\0') == std::string::npos;
}

void printLine(const char* format, int code, int extended)
{
    std::fprintf(stderr, format, resultText(code), extended);
}

// Removes the temporary database with any journal SQLite left next to it, so that
// an old journal is never applied to a new copy.
void removeTemporaryFiles(const std::string& unitPath)
{
    const std::string host = platform::hostPath(unitPath);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::remove((host + suffix).c_str());
}

// Runs a flush from a destructor, where an escaping exception would end the process.
template <typename Flush>
void flushFromDestructor(Flush flush)
{
    try {
        flush();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Storage listener failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Storage listener failed\n");
    }
}

}

// --- SQLiteDataBlockProvider ---

SqliteStatement& SQLiteDataBlockProvider::KeptStatement::get(sqlite3* db)
{
    if (!statement_ || !statement_->isPrepared())
        statement_ = std::make_unique<SqliteStatement>(db, sql_);
    return *statement_;
}

SQLiteDataBlockProvider::SQLiteDataBlockProvider(const std::string& path)
    : path_(path)
    , read_(SELECT_DATA)
    , store_(STORE)
    , exists_(SELECT_NAME)
{
    std::string message;
    if (db_.open(platform::hostPath(path_), message) != SQLITE_OK) {
        std::fprintf(stderr, "Can't open database: %s\n", message.c_str());
        return;
    }
    // On an existing store this fails and the existing table is used.
    int rc = db_.exec(CREATE_TABLE, message);
    if (rc != SQLITE_OK)
        report(CREATE_FAILED, rc);
}

SQLiteDataBlockProvider::~SQLiteDataBlockProvider() = default;

int SQLiteDataBlockProvider::checkStore() const
{
    if (!db_.isOpen())
        return SQLITE_CANTOPEN;
    return checkBlockStore(db_.handle());
}

void SQLiteDataBlockProvider::report(const char* format, int code) const
{
    printLine(format, code, db_.extendedErrorCode());
}

int SQLiteDataBlockProvider::readBlock(const std::string& name, std::vector<unsigned char>& bytes)
{
    Use use(read_, db_.handle());
    SqliteStatement& read = use.statement;
    if (!read.isPrepared()) {
        report(READ_FAILED, read.prepareResult());
        return read.prepareResult();
    }
    read.bindText(1, name);
    int rc = read.step();
    if (rc == SQLITE_ROW) {
        const unsigned char* data = static_cast<const unsigned char*>(read.columnBlob(0));
        std::size_t size = read.columnBytes(0);
        if (data && size > 0)
            bytes.assign(data, data + size);
        else
            bytes.clear();
    } else if (rc != SQLITE_DONE) {
        report(READ_FAILED, rc);
    }
    return rc;
}

int SQLiteDataBlockProvider::storeBlock(const std::string& name, const std::vector<unsigned char>& bytes)
{
    Use use(store_, db_.handle());
    SqliteStatement& store = use.statement;
    if (!store.isPrepared()) {
        report(STORE_FAILED, store.prepareResult());
        return store.prepareResult();
    }
    store.bindText(1, name);
    store.bindBlob(2, bytes.data(), bytes.size());
    int rc = store.step();
    if (rc != SQLITE_DONE)
        report(STORE_FAILED, rc);
    return rc;
}

bool SQLiteDataBlockProvider::storeAndTell(const std::string& name, const std::vector<unsigned char>& bytes)
{
    if (storeBlock(name, bytes) != SQLITE_DONE)
        return false;
    fireBlockWrite(name);
    return true;
}

bool SQLiteDataBlockProvider::readWholeBlock(const std::string& name, std::vector<unsigned char>& bytes)
{
    if (name.empty() || name == "*")
        return DataBlockProvider::readWholeBlock(name, bytes);
    if (locked_ || !isAcceptedName(name))
        return false;
    return readBlock(name, bytes) == SQLITE_ROW;
}

bool SQLiteDataBlockProvider::writeWholeBlock(const std::string& name, const std::vector<unsigned char>& bytes)
{
    if (name.empty())
        return DataBlockProvider::writeWholeBlock(name, bytes);
    if (locked_ || !isAcceptedName(name))
        return false;
    return storeAndTell(name, bytes);
}

Vorn::DataBlock* SQLiteDataBlockProvider::requestDataBlockForReading(const std::string& name)
{
    if (locked_ || !isAcceptedName(name))
        return nullptr;
    if (name.empty()) {
        std::unique_ptr<SQLiteProviderBlock> block(new SQLiteProviderBlock(this, false));
        return block->hasFailed() ? nullptr : block.release();
    }
    if (name == "*")
        return requestListingBlock();
    std::unique_ptr<SQLiteDataBlock> block(new SQLiteDataBlock(this, name, false));
    // A block whose stored bytes could not be read must not look empty: written
    // and flushed, it would replace them.
    return block->readFailed() ? nullptr : block.release();
}

Vorn::DataBlock* SQLiteDataBlockProvider::requestDataBlockForWriting(const std::string& name)
{
    if (locked_ || !isAcceptedName(name))
        return nullptr;
    if (name.empty()) {
        std::unique_ptr<SQLiteProviderBlock> block(new SQLiteProviderBlock(this, true));
        return block->hasFailed() ? nullptr : block.release();
    }
    return new SQLiteDataBlock(this, name, true);
}

bool SQLiteDataBlockProvider::hasDataBlock(const std::string& name)
{
    if (!isAcceptedName(name))
        return false;
    Use use(exists_, db_.handle());
    SqliteStatement& exists = use.statement;
    if (!exists.isPrepared()) {
        report(EXISTS_FAILED, exists.prepareResult());
        return false;
    }
    exists.bindText(1, name);
    int rc = exists.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        report(EXISTS_FAILED, rc);
    return rc == SQLITE_ROW;
}

void SQLiteDataBlockProvider::renameDataBlock(const std::string& from, const std::string& to)
{
    if (locked_ || !isAcceptedName(from) || !isAcceptedName(to))
        return;
    SqliteStatement rename(db_.handle(), RENAME);
    if (!rename.isPrepared()) {
        report(RENAME_FAILED, rename.prepareResult());
        return;
    }
    rename.bindText(1, to);
    rename.bindText(2, from);
    int rc = rename.step();
    if (rc != SQLITE_DONE) {
        // Renaming onto an existing name breaks the key and changes nothing.
        report(RENAME_FAILED, rc);
        return;
    }
    fireBlockRename(from, to);
}

void SQLiteDataBlockProvider::deleteDataBlock(const std::string& name)
{
    if (locked_ || !isAcceptedName(name))
        return;
    SqliteStatement remove(db_.handle(), DELETE);
    if (!remove.isPrepared()) {
        report(DELETE_FAILED, remove.prepareResult());
        return;
    }
    remove.bindText(1, name);
    int rc = remove.step();
    if (rc != SQLITE_DONE) {
        report(DELETE_FAILED, rc);
        return;
    }
    fireBlockDelete(name);
}

void SQLiteDataBlockProvider::listBlocks(std::list<std::string>& names)
{
    names.clear();
    SqliteStatement list(db_.handle(), LIST);
    if (!list.isPrepared()) {
        report(LIST_FAILED, list.prepareResult());
        return;
    }
    int rc;
    while ((rc = list.step()) == SQLITE_ROW)
        names.push_back(list.columnText(0));
    if (rc != SQLITE_DONE) {
        report(LIST_FAILED, rc);
        names.clear();
    }
}

bool SQLiteDataBlockProvider::isTransactional()
{
    return true;
}

bool SQLiteDataBlockProvider::beginTransaction()
{
    if (transactionDepth_ > 0) {
        ++transactionDepth_;
        return true;
    }
    std::string message;
    int rc = db_.exec("BEGIN IMMEDIATE", message);
    if (rc != SQLITE_OK) {
        report(TRANSACTION_FAILED, rc);
        return false;
    }
    transactionDepth_ = 1;
    rollbackOnly_ = false;
    return true;
}

bool SQLiteDataBlockProvider::endTransaction(bool commit)
{
    transactionDepth_ = 0;
    std::string message;
    if (commit) {
        int rc = db_.exec("COMMIT", message);
        if (rc == SQLITE_OK)
            return true;
        report(TRANSACTION_FAILED, rc);
    }
    // A failed COMMIT may leave the transaction open.
    if (!sqlite3_get_autocommit(db_.handle()))
        db_.exec("ROLLBACK", message);
    fireProviderRollback();
    return false;
}

bool SQLiteDataBlockProvider::commitTransaction()
{
    if (transactionDepth_ == 0)
        return false;
    if (--transactionDepth_ > 0)
        return !rollbackOnly_;
    return endTransaction(!rollbackOnly_);
}

void SQLiteDataBlockProvider::rollbackTransaction()
{
    if (transactionDepth_ == 0)
        return;
    if (--transactionDepth_ > 0) {
        rollbackOnly_ = true;
        return;
    }
    endTransaction(false);
}

// --- SQLiteDataBlock ---

SQLiteDataBlock::SQLiteDataBlock(SQLiteDataBlockProvider* provider, const std::string& name, bool writing)
    : Vorn::MemDataBlock(nullptr, name, &bytes_, false)
    , sqlProvider_(provider)
    , blockName_(name)
{
    int rc = sqlProvider_->readBlock(blockName_, bytes_);
    readFailed_ = rc != SQLITE_ROW && rc != SQLITE_DONE;
    if (writing)
        std::vector<unsigned char>().swap(bytes_);
}

SQLiteDataBlock::~SQLiteDataBlock()
{
    flushFromDestructor([this] { flush(); });
}

void SQLiteDataBlock::writeData(const unsigned char* buffer, unsigned int length)
{
    Vorn::MemDataBlock::writeData(buffer, length);
    written_ = 1;
}

void SQLiteDataBlock::flush()
{
    if (!written_)
        return;
    written_ = 0;
    if (!sqlProvider_->storeAndTell(blockName_, bytes_))
        failed_ = true;
}

// --- SQLiteProviderBlock ---

SQLiteProviderBlock::SQLiteProviderBlock(SQLiteDataBlockProvider* provider, bool writing)
    : tempPath_(provider->getPath() + ".tmp")
    , provider_(provider)
    , writing_(writing ? 1 : 0)
{
    removeTemporaryFiles(tempPath_);
    if (!writing_) {
        int rc;
        {
            SqliteConnection copy;
            std::string message;
            rc = copy.open(platform::hostPath(tempPath_), message);
            if (rc == SQLITE_OK)
                rc = backupDatabase(copy.handle(), provider_->db_.handle());
        }
        if (rc != SQLITE_OK) {
            printLine(DOWNLOAD_FAILED, rc, rc);
            removeTemporaryFiles(tempPath_);
            failed_ = true;
            return;
        }
    }
    inner_ = std::make_unique<Vorn::FileDataBlock>(nullptr, Vorn::ZynString(), tempPath_, writing_ != 0);
    if (inner_->hasFailed()) {
        printLine(writing_ ? UPLOAD_FAILED : DOWNLOAD_FAILED, SQLITE_CANTOPEN, SQLITE_CANTOPEN);
        failed_ = true;
    }
}

SQLiteProviderBlock::~SQLiteProviderBlock()
{
    flushFromDestructor([this] { flush(); });
    removeTemporaryFiles(tempPath_);
}

unsigned int SQLiteProviderBlock::getSize()
{
    return inner_ ? inner_->getSize() : 0;
}

unsigned int SQLiteProviderBlock::readData(unsigned char* buffer, unsigned int length)
{
    return inner_ ? inner_->readData(buffer, length) : 0;
}

void SQLiteProviderBlock::writeData(const unsigned char* buffer, unsigned int length)
{
    if (inner_ && writing_)
        inner_->writeData(buffer, length);
}

void SQLiteProviderBlock::flush()
{
    if (!inner_)
        return;
    inner_->flush();
    bool written = !inner_->hasFailed();
    inner_.reset();
    if (!writing_)
        return;
    if (!written) {
        printLine(UPLOAD_FAILED, SQLITE_IOERR, SQLITE_IOERR);
        failed_ = true;
        return;
    }
    int rc;
    std::string why;
    {
        SqliteConnection upload;
        std::string message;
        rc = upload.open(platform::hostPath(tempPath_), message);
        // Only a sound database with the block table replaces the live one.
        if (rc == SQLITE_OK)
            rc = checkBlockStore(upload.handle(), &why);
        if (rc == SQLITE_OK)
            rc = backupDatabase(provider_->db_.handle(), upload.handle());
    }
    if (rc != SQLITE_OK) {
        if (why.empty())
            printLine(UPLOAD_FAILED, rc, rc);
        else
            std::fprintf(stderr, UPLOAD_FAILED, why.c_str(), rc);
        failed_ = true;
        return;
    }
    provider_->fireProviderWrite();
}

}
