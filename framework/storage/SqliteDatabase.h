#pragma once
// A thin layer over the SQLite C interface used by the block store: one owned
// connection, one prepared statement at a time, and the online backup. Every
// call hands back SQLite's result code so that the caller can check each step.
//
// Paths given here are host paths: the caller maps unit paths first.
#include <cstddef>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace VornStorage {

// An SQLite connection, closed when this object goes.
class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens (read and write, created when missing) the database at a host path.
    // On failure the connection is closed again, `message` holds SQLite's text
    // for the connection and the result code is returned.
    int open(const std::string& hostPath, std::string& message);
    void close();

    bool isOpen() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    // Runs one or more statements without parameters. On failure `message`
    // holds SQLite's error text.
    int exec(const char* sql, std::string& message);

    // The extended result code of the last call on this connection.
    int extendedErrorCode() const;

private:
    sqlite3* db_ = nullptr;
};

// A statement prepared from its whole text, finalised when this object goes.
// Bound values are not copied: they must outlive the statement.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // The result code of preparing (SQLITE_OK when the statement is usable).
    int prepareResult() const { return prepared_; }
    bool isPrepared() const { return stmt_ != nullptr; }

    // Binds the bytes of `text` (all of them, with their exact length) as text.
    int bindText(int index, const std::string& text);
    // Binds `size` bytes as a blob; a size of 0 binds an empty blob, not NULL.
    int bindBlob(int index, const void* data, std::size_t size);

    // Steps once: SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Makes the statement ready to run again: its read or write is ended (no lock is
    // left held) and its bindings are cleared.
    void reset();

    // Columns of the current row.
    std::string columnText(int column);
    const void* columnBlob(int column);
    std::size_t columnBytes(int column);

private:
    sqlite3_stmt* stmt_ = nullptr;
    int prepared_;
};

// Copies the "main" database of `source` into the "main" database of
// `destination` in one step over all pages. Returns SQLITE_OK when the whole
// copy was made, else the first failing result code; a failed copy leaves the
// destination as it was.
int backupDatabase(sqlite3* destination, sqlite3* source);

// Checks that a connection holds an intact block store and nothing else: the
// file is a sound SQLite database in UTF-8 (the text encoding of every store's
// connection), its only table is Blocks with its Name key and its Data, it has no
// view or trigger, and a block write goes through (tried and undone). Returns
// SQLITE_OK, or a result code saying why not (SQLITE_CORRUPT or SQLITE_NOTADB for a
// damaged file, SQLITE_MISMATCH for another encoding or schema); `why`, when given,
// receives a description where the code alone says too little.
int checkBlockStore(sqlite3* db, std::string* why = nullptr);

// SQLite's English text for a result code.
const char* resultText(int code);

}
