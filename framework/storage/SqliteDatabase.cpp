#include "framework/storage/SqliteDatabase.h"

#include <sqlite3.h>

namespace VornStorage {

SqliteConnection::~SqliteConnection()
{
    close();
}

int SqliteConnection::open(const std::string& hostPath, std::string& message)
{
    close();
    int rc = sqlite3_open_v2(hostPath.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        close();
    }
    return rc;
}

void SqliteConnection::close()
{
    if (db_) {
        // Statements and backups are finalised by their owners first; should one
        // still be open, the connection goes as soon as it is.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

int SqliteConnection::exec(const char* sql, std::string& message)
{
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    return rc;
}

int SqliteConnection::extendedErrorCode() const
{
    return db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
}

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql)
{
    if (!db) {
        prepared_ = SQLITE_CANTOPEN;
        return;
    }
    prepared_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    if (prepared_ == SQLITE_OK && !stmt_)
        prepared_ = SQLITE_MISUSE; // an empty statement text
    if (prepared_ != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(stmt_);
}

int SqliteStatement::bindText(int index, const std::string& text)
{
    if (!stmt_)
        return SQLITE_MISUSE;
    return sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

int SqliteStatement::bindBlob(int index, const void* data, std::size_t size)
{
    if (!stmt_)
        return SQLITE_MISUSE;
    if (size == 0)
        return sqlite3_bind_zeroblob(stmt_, index, 0);
    return sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_STATIC);
}

int SqliteStatement::step()
{
    if (!stmt_)
        return SQLITE_MISUSE;
    return sqlite3_step(stmt_);
}

void SqliteStatement::reset()
{
    if (!stmt_)
        return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::columnText(int column)
{
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    int bytes = sqlite3_column_bytes(stmt_, column);
    if (!text || bytes <= 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

const void* SqliteStatement::columnBlob(int column)
{
    return sqlite3_column_blob(stmt_, column);
}

std::size_t SqliteStatement::columnBytes(int column)
{
    int bytes = sqlite3_column_bytes(stmt_, column);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

int backupDatabase(sqlite3* destination, sqlite3* source)
{
    if (!destination || !source)
        return SQLITE_MISUSE;
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!backup)
        return sqlite3_errcode(destination);
    int stepped = sqlite3_backup_step(backup, -1);
    int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE)
        return stepped == SQLITE_OK ? SQLITE_INTERNAL : stepped;
    return finished;
}

int checkBlockStore(sqlite3* db, std::string* why)
{
    if (!db)
        return SQLITE_MISUSE;
    // The file comes from outside: nothing in its schema is trusted, and damaged
    // pages and indexes that disagree with their tables are looked for before anything
    // else reads it.
    sqlite3_exec(db, "PRAGMA trusted_schema=OFF; PRAGMA cell_size_check=ON;", nullptr, nullptr, nullptr);
    {
        SqliteStatement check(db, "PRAGMA integrity_check(1)");
        if (!check.isPrepared())
            return check.prepareResult();
        int rc = check.step();
        if (rc != SQLITE_ROW)
            return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
        if (check.columnText(0) != "ok")
            return SQLITE_CORRUPT;
    }
    {
        // Copied into a store, a database in another text encoding would make every
        // later statement of the store's connection fail.
        SqliteStatement encoding(db, "PRAGMA encoding");
        if (!encoding.isPrepared())
            return encoding.prepareResult();
        int rc = encoding.step();
        if (rc != SQLITE_ROW)
            return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
        const std::string text = encoding.columnText(0);
        if (text != "UTF-8") {
            if (why)
                *why = "text encoding " + text + ", not UTF-8";
            return SQLITE_MISMATCH;
        }
        // The header field itself must say UTF-8 (1), or nothing yet (0) in a file without
        // pages: a connection reading the file first takes any other value whose two low
        // bits are 0 for UTF-8, but once copied into a store whose connection has its
        // encoding, the value no longer matches it.
        sqlite3_file* file = nullptr;
        unsigned char header[60] = {};
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
            || !file->pMethods)
            return SQLITE_IOERR;
        const int read = file->pMethods->xRead(file, header, sizeof header, 0);
        if (read != SQLITE_OK && read != SQLITE_IOERR_SHORT_READ)
            return read;
        const unsigned long field = static_cast<unsigned long>(header[56]) << 24 | header[57] << 16 | header[58] << 8
            | header[59];
        if (field > 1) {
            if (why)
                *why = "text encoding field " + std::to_string(field) + ", not UTF-8 (1)";
            return SQLITE_MISMATCH;
        }
    }
    {
        // Nothing but the table and the index of its key: no other table, view or
        // trigger that would change what a block write does.
        SqliteStatement schema(db, "SELECT type, name FROM sqlite_master");
        if (!schema.isPrepared())
            return schema.prepareResult();
        int rc;
        while ((rc = schema.step()) == SQLITE_ROW) {
            std::string type = schema.columnText(0);
            std::string name = schema.columnText(1);
            bool blockTable = type == "table" && name == "Blocks";
            bool keyIndex = type == "index" && name.compare(0, 24, "sqlite_autoindex_Blocks_") == 0;
            if (!blockTable && !keyIndex)
                return SQLITE_MISMATCH;
        }
        if (rc != SQLITE_DONE)
            return rc;
    }
    {
        SqliteStatement columns(db, "PRAGMA table_info(Blocks)");
        if (!columns.isPrepared())
            return columns.prepareResult();
        bool nameIsKey = false;
        bool hasData = false;
        int count = 0;
        int keyColumns = 0;
        int rc;
        while ((rc = columns.step()) == SQLITE_ROW) {
            ++count;
            std::string name = columns.columnText(1);
            bool key = columns.columnText(5) != "0";
            if (key)
                ++keyColumns;
            if (name == "Name" && key)
                nameIsKey = true;
            if (name == "Data")
                hasData = true;
        }
        if (rc != SQLITE_DONE)
            return rc;
        if (!nameIsKey || !hasData || keyColumns != 1 || count != 2)
            return SQLITE_MISMATCH;
    }
    // A block write must go through (no constraint of the table refuses it); the
    // trial is undone at once.
    int rc = sqlite3_exec(db, "SAVEPOINT probe", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_exec(db, "INSERT OR REPLACE INTO Blocks (Name, Data) VALUES ('probe', x'00')", nullptr, nullptr,
                      nullptr);
    sqlite3_exec(db, "ROLLBACK TO probe; RELEASE probe", nullptr, nullptr, nullptr);
    return rc;
}

const char* resultText(int code)
{
    return sqlite3_errstr(code);
}

}
