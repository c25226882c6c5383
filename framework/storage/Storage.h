#pragma once
// Named-block storage: byte blocks kept under names in stores called providers.
//
// A request returns a new block object that the caller owns; the caller reads or
// writes it and destroys it, which closes the block. Closing is what makes a write
// final and what tells the provider's listeners. Block names are byte strings
// compared byte for byte; "*" asked for reading is the provider's listing (every
// name followed by a line feed) and the empty name gives no block here (the SQLite
// store uses it for the whole database).
//
// Providers, their blocks and the storage manager are used by one thread at a time;
// listeners are told synchronously, inside the operation, first added first.
#include "framework/core/ZynString.h"

#include <atomic>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {

// Receiver of a provider's notices. Every operation does nothing here, so a
// listener overrides only what it needs. Providers never destroy their listeners.
class StorageListener {
public:
    virtual ~StorageListener();
    // The whole store was replaced (an upload of it was stored).
    virtual void onProviderWrite();
    // A transaction of the store was rolled back: the writes, renames and deletes told inside
    // it did not last, and the store is as it was before it began.
    virtual void onProviderRollback();
    virtual void onBlockWrite(const std::string& name);
    virtual void onBlockRename(const std::string& from, const std::string& to);
    virtual void onBlockDelete(const std::string& name);
};

// An open named block; destroying it closes it.
class DataBlock {
public:
    virtual ~DataBlock();
    virtual unsigned int getSize() = 0;
    virtual unsigned int readData(unsigned char* buffer, unsigned int length) = 0;
    virtual void writeData(const unsigned char* buffer, unsigned int length) = 0;
    virtual void flush() = 0;

    // True once a write or a flush of this block did not take effect (the store
    // refused it, the file could not be written): what was stored before is then
    // still there, and nobody was told of a write.
    virtual bool hasFailed() const { return false; }
};

// A block over a byte array that it does not own. Reads start at the read position;
// writes always append at the end.
class MemDataBlock : public DataBlock {
public:
    MemDataBlock(class DataBlockProvider* provider, const ZynString& name, std::vector<unsigned char>* data,
                 bool tellOnClose);
    // Over bytes it shares with their store: a block deleted from the store while open
    // stays whole for the one who has it open.
    MemDataBlock(class DataBlockProvider* provider, const ZynString& name,
                 std::shared_ptr<std::vector<unsigned char>> data, bool tellOnClose);
    // Tells onBlockWrite to the provider's listeners when made to tell on close.
    ~MemDataBlock() override;

    unsigned int getSize() override;
    // Throws VornException "End of block" when nothing can be read.
    unsigned int readData(unsigned char* buffer, unsigned int length) override;
    void writeData(const unsigned char* buffer, unsigned int length) override;
    void flush() override;
    // Throws VornException "End of block" for a position beyond the size.
    virtual void seek(unsigned int position);

protected:
    unsigned int position_ = 0;
    DataBlockProvider* provider_;
    ZynString name_;
    std::shared_ptr<std::vector<unsigned char>> owner_;
    std::vector<unsigned char>* data_;
    bool tellOnClose_;
};

// A block over one file, named by its unit path. Opened for writing, the file is
// created or emptied at once.
class FileDataBlock : public DataBlock {
public:
    FileDataBlock(DataBlockProvider* provider, const ZynString& name, const std::string& path, bool writing);
    // Flushes and closes the file; a block opened for writing then tells
    // onBlockWrite to the provider's listeners, unless its writes failed.
    ~FileDataBlock() override;

    // 0 when the file is not open.
    unsigned int getSize() override;
    // Returns how many bytes were read: fewer at the end of the file, then 0.
    // Throws VornException "End of block" when the file is not open.
    unsigned int readData(unsigned char* buffer, unsigned int length) override;
    void writeData(const unsigned char* buffer, unsigned int length) override;
    void flush() override;
    bool hasFailed() const override { return failed_; }

private:
    DataBlockProvider* provider_;
    ZynString name_;
    std::string path_;
    std::unique_ptr<std::fstream> file_;
    bool writing_;
    bool failed_ = false;
};

// Base of every store: listeners, the lock flag, the listing and the whole-block
// text helpers.
class DataBlockProvider {
public:
    DataBlockProvider();
    virtual ~DataBlockProvider();
    DataBlockProvider(const DataBlockProvider&) = delete;
    DataBlockProvider& operator=(const DataBlockProvider&) = delete;

    // New block, owned by the caller, or null when refused.
    virtual DataBlock* requestDataBlockForWriting(const std::string& name) = 0;
    virtual DataBlock* requestDataBlockForReading(const std::string& name) = 0;
    virtual void deleteDataBlock(const std::string& name) = 0;
    virtual void renameDataBlock(const std::string& from, const std::string& to) = 0;
    virtual bool hasDataBlock(const std::string& name) = 0;
    // Replaces the list's content with the store's names.
    virtual void listBlocks(std::list<std::string>& names) = 0;
    virtual bool isTransactional();
    // Groups the operations that follow, up to the matching commit, into one change of
    // the store that a crash or a rollback undoes whole (on a transactional store; the
    // others carry each operation out at once and these do nothing). Transactions nest:
    // only the outermost commit stores, and a rollback at any depth makes the outermost
    // commit fail and undo everything. False when the store could not begin or commit.
    virtual bool beginTransaction();
    virtual bool commitTransaction();
    virtual void rollbackTransaction();
    // A block holding every name followed by a line feed. It reads the provider's
    // listing buffer, which the next listing rewrites.
    virtual DataBlock* requestListingBlock();
    // The whole stored block into `bytes`; false, with `bytes` unchanged, when the block is
    // missing, refused or cannot be read. Here it asks whether the block is there, opens it
    // and reads it; a store that can do this in one step does.
    virtual bool readWholeBlock(const std::string& name, std::vector<unsigned char>& bytes);
    // Stores `bytes` as the whole block, telling the listeners what closing a written block
    // tells them; false when the block was refused or the write did not take effect (what
    // was stored before is then kept). Here through a block opened for writing.
    virtual bool writeWholeBlock(const std::string& name, const std::vector<unsigned char>& bytes);

    // Sets the flag and returns true when unlocked; returns false when locked.
    // While locked, requests give null and deletes and renames do nothing.
    bool lock();
    void unlock();
    bool isLocked() const;

    // Moves the listener to the end of the list (it is in the list once).
    void addListener(StorageListener* listener);
    void removeListener(StorageListener* listener);

    void fireProviderWrite();
    void fireProviderRollback();
    void fireBlockWrite(const std::string& name);
    void fireBlockRename(const std::string& from, const std::string& to);
    void fireBlockDelete(const std::string& name);
    // How many block deletes and block writes were told so far: a caller sees whether its
    // delete took effect although a listener wrote the block anew in answer to it.
    unsigned long getDeletesTold() const { return deletesTold_.load(); }
    unsigned long getWritesTold() const { return writesTold_.load(); }

    // Writes the text's bytes as the whole block. False when the block was refused
    // or the write did not take effect.
    bool setBlockFromString(const std::string& name, const std::string& text);
    // Reads the whole block into the text. False, with the text unchanged, when the
    // block is missing, refused or empty.
    bool getBlockAsString(const std::string& name, std::string& text);

protected:
    int locked_ = 0;
    std::vector<unsigned char> listing_;
    std::list<StorageListener*> listeners_;

private:
    std::atomic<unsigned long> deletesTold_ { 0 };
    std::atomic<unsigned long> writesTold_ { 0 };

    template <typename Call>
    void tellListeners(Call call);
};

// Keeps each block as a file in one folder. Names that are not plain file names
// ("/", "\\" or a NUL byte in them, ".", "..") are refused, so that no name can
// reach outside the folder, and so is "*", the name of the listing. It lists no names.
class FileDataBlockProvider : public DataBlockProvider {
public:
    explicit FileDataBlockProvider(const std::string& directory);

    DataBlock* requestDataBlockForWriting(const std::string& name) override;
    DataBlock* requestDataBlockForReading(const std::string& name) override;
    void deleteDataBlock(const std::string& name) override;
    void renameDataBlock(const std::string& from, const std::string& to) override;
    bool hasDataBlock(const std::string& name) override;
    void listBlocks(std::list<std::string>& names) override;
    bool isTransactional() override;

    // The unit path of a block's file: the folder, a "/" when it needs one, the
    // name. Empty for a refused name.
    std::string getFilePath(const std::string& name) const;
    // Whether the name is a plain file name that this provider accepts.
    static bool isAcceptedName(const std::string& name);

private:
    std::string directory_;
};

// Keeps blocks in memory.
class MemDataBlockProvider : public DataBlockProvider {
public:
    MemDataBlockProvider() = default;
    ~MemDataBlockProvider() override;

    // Throws VornException "Resource not found" for an unknown name.
    DataBlock* requestDataBlockForReading(const std::string& name) override;
    DataBlock* requestDataBlockForWriting(const std::string& name) override;
    void deleteDataBlock(const std::string& name) override;
    void renameDataBlock(const std::string& from, const std::string& to) override;
    bool hasDataBlock(const std::string& name) override;
    void listBlocks(std::list<std::string>& names) override;
    bool isTransactional() override;

    // Puts an array made by the caller under the name; the provider owns it from
    // then on and frees an array it held under that name before. Tells nobody.
    void addBlock(const ZynString& name, std::vector<unsigned char>* data);

private:
    std::map<ZynString, std::shared_ptr<std::vector<unsigned char>>> blocks_;
};

// One transaction of a provider for the life of the object: begun by the constructor
// (VornException "Cannot begin a transaction" when refused), rolled back by the
// destructor unless commit() ran.
class BlockTransaction {
public:
    explicit BlockTransaction(DataBlockProvider& provider);
    ~BlockTransaction();
    BlockTransaction(const BlockTransaction&) = delete;
    BlockTransaction& operator=(const BlockTransaction&) = delete;

    // VornException "Cannot commit a transaction" when the store refused it.
    void commit();

private:
    DataBlockProvider& provider_;
    bool open_ = true;
};

// The registry of providers by name. It never destroys a provider.
class StorageManager {
public:
    StorageManager() = default;
    virtual ~StorageManager();

    // Throws VornException "Provider already exists" when the name is taken.
    void addDataProvider(const ZynString& name, DataBlockProvider* provider);
    // Throws VornException "Data provider does not exist : " and the name.
    DataBlockProvider* getDataProvider(const ZynString& name) const;
    bool hasDataProvider(const ZynString& name) const;
    // Does nothing for an unknown name.
    void removeDataProvider(const ZynString& name);

private:
    std::map<ZynString, DataBlockProvider*> providers_;
};

}
