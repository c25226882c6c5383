// Uploads arbitrary bytes as the whole database of a block store. Whatever the
// bytes, the store must stay usable; an upload that is refused must leave the
// stored blocks as they were.
//
// So that the time goes into the checks of the upload rather than into the disk, the
// files are never synchronised (SQLite's own file layer with a synchronisation that does
// nothing), and the store is made anew only after an upload replaced it.
#include "framework/storage/VornStorage.h"
#include "fuzz/Check.h"
#include "fuzz/TempRoot.h"
#include "platform/core/Paths.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>

using fuzzcheck::check;

namespace {

const char* const STORE = "/fuzz/store.db";

// The default file layer with a synchronisation that does nothing: each opened file keeps
// its own methods but for xSync, and deletions do not synchronise their folder.
sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs noSyncVfs;

int noSync(sqlite3_file*, int) { return SQLITE_OK; }

int noSyncOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    static std::map<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>> copies;
    int rc = realVfs->xOpen(realVfs, name, file, flags, outFlags);
    if (file->pMethods) {
        std::unique_ptr<sqlite3_io_methods>& copy = copies[file->pMethods];
        if (!copy) {
            copy = std::make_unique<sqlite3_io_methods>(*file->pMethods);
            copy->xSync = noSync;
        }
        file->pMethods = copy.get();
    }
    return rc;
}

int noSyncDelete(sqlite3_vfs*, const char* name, int) { return realVfs->xDelete(realVfs, name, 0); }

void installNoSyncVfs()
{
    realVfs = sqlite3_vfs_find(nullptr);
    noSyncVfs = *realVfs;
    noSyncVfs.zName = "nosync";
    noSyncVfs.xOpen = noSyncOpen;
    noSyncVfs.xDelete = noSyncDelete;
    sqlite3_vfs_register(&noSyncVfs, 1);
}

void prepareRoot()
{
    static bool done = false;
    if (done)
        return;
    std::filesystem::create_directories(fuzzcheck::temporaryRoot() + "/fuzz");
    installNoSyncVfs();
    done = true;
}

// The store with its one block "keep"; made anew when an upload replaced its content.
VornStorage::SQLiteDataBlockProvider* freshStore()
{
    const std::string host = platform::hostPath(STORE);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::remove((host + suffix).c_str());
    auto* store = new VornStorage::SQLiteDataBlockProvider(STORE);
    check(store->setBlockFromString("keep", "value"), "the first write failed");
    return store;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    prepareRoot();
    static VornStorage::SQLiteDataBlockProvider* store = freshStore();
    bool accepted;
    {
        std::unique_ptr<Vorn::DataBlock> upload(store->requestDataBlockForWriting(""));
        check(upload != nullptr, "the upload was refused at once");
        upload->writeData(data, static_cast<unsigned int>(size));
        upload->flush();
        accepted = !upload->hasFailed();
    }
    std::string text;
    if (!accepted) {
        check(store->getBlockAsString("keep", text) && text == "value", "a refused upload changed the store");
    }
    // Accepted or not, the store takes writes, lists and downloads.
    check(store->setBlockFromString("after", "x"), "the store takes no write after the upload");
    check(store->getBlockAsString("after", text) && text == "x", "a write after the upload was lost");
    std::list<std::string> names;
    store->listBlocks(names);
    check(!names.empty(), "the listing lost the block just written");
    {
        std::unique_ptr<Vorn::DataBlock> download(store->requestDataBlockForReading(""));
        check(download != nullptr && download->getSize() > 0, "the store cannot be downloaded");
    }
    if (accepted) {
        delete store;
        store = freshStore();
    } else {
        store->deleteDataBlock("after");
    }
    return 0;
}
