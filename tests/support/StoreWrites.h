#pragma once
// What SQLite writes to the files of the stores, counted under its default file layer: from
// the first call on, every connection opened afterwards goes through a layer that forwards
// each call and counts the writes and syncs of database files and their rollback journals.
// A test takes `StoreWrites::now()` before and after the work it measures.
#include <sqlite3.h>

#include <cstring>

namespace testsupport {

struct StoreWrites {
    long long journals = 0;       // rollback journals opened: write transactions
    long long databasePages = 0;  // page writes to database files
    long long databaseBytes = 0;
    long long journalBytes = 0;
    long long syncs = 0;          // of databases, journals and folders

    StoreWrites operator-(const StoreWrites& before) const
    {
        return { journals - before.journals, databasePages - before.databasePages,
                 databaseBytes - before.databaseBytes, journalBytes - before.journalBytes, syncs - before.syncs };
    }

    // The counts so far (the layer is installed at the first call).
    static StoreWrites now() { return counted(); }

private:
    struct File {
        sqlite3_file base;
        int flags;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static StoreWrites& totals()
    {
        static StoreWrites counts;
        return counts;
    }
    static sqlite3_vfs*& inner()
    {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real(); }

    static int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
    static int read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
    static int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
    {
        const int flags = reinterpret_cast<File*>(f)->flags;
        if (flags & SQLITE_OPEN_MAIN_DB) {
            ++totals().databasePages;
            totals().databaseBytes += n;
        } else if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
            totals().journalBytes += n;
        }
        return real(f)->pMethods->xWrite(real(f), b, n, o);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
    static int sync(sqlite3_file* f, int flags)
    {
        ++totals().syncs;
        return real(f)->pMethods->xSync(real(f), flags);
    }
    static int fileSize(sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); }
    static int lock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
    static int unlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
    static int reserved(sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
    static int control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int device(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out)
    {
        static const sqlite3_io_methods methods = [] {
            sqlite3_io_methods m;
            std::memset(&m, 0, sizeof m);
            m.iVersion = 1;
            m.xClose = close;
            m.xRead = read;
            m.xWrite = write;
            m.xTruncate = truncate;
            m.xSync = sync;
            m.xFileSize = fileSize;
            m.xLock = lock;
            m.xUnlock = unlock;
            m.xCheckReservedLock = reserved;
            m.xFileControl = control;
            m.xSectorSize = sectorSize;
            m.xDeviceCharacteristics = device;
            return m;
        }();
        File* file = reinterpret_cast<File*>(f);
        file->base.pMethods = nullptr;
        file->flags = flags;
        const int rc = inner()->xOpen(inner(), name, file->real(), flags, out);
        if (file->real()->pMethods)
            file->base.pMethods = &methods;
        if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_JOURNAL))
            ++totals().journals;
        return rc;
    }
    static int remove(sqlite3_vfs*, const char* name, int dirSync)
    {
        if (dirSync)
            ++totals().syncs;
        return inner()->xDelete(inner(), name, dirSync);
    }
    static int access(sqlite3_vfs*, const char* n, int f, int* r) { return inner()->xAccess(inner(), n, f, r); }
    static int fullPath(sqlite3_vfs*, const char* n, int s, char* o) { return inner()->xFullPathname(inner(), n, s, o); }
    static int randomness(sqlite3_vfs*, int n, char* o) { return inner()->xRandomness(inner(), n, o); }
    static int sleep(sqlite3_vfs*, int us) { return inner()->xSleep(inner(), us); }
    static int currentTime(sqlite3_vfs*, double* t) { return inner()->xCurrentTime(inner(), t); }
    static int lastError(sqlite3_vfs*, int n, char* o) { return inner()->xGetLastError(inner(), n, o); }
    static int currentTime64(sqlite3_vfs*, sqlite3_int64* t) { return inner()->xCurrentTimeInt64(inner(), t); }

    static StoreWrites& counted()
    {
        static const bool installed = [] {
            sqlite3_initialize();
            inner() = sqlite3_vfs_find(nullptr);
            static sqlite3_vfs vfs;
            std::memset(&vfs, 0, sizeof vfs);
            vfs.iVersion = 2;
            vfs.szOsFile = static_cast<int>(sizeof(File)) + inner()->szOsFile;
            vfs.mxPathname = inner()->mxPathname;
            vfs.zName = "counting";
            vfs.xOpen = open;
            vfs.xDelete = remove;
            vfs.xAccess = access;
            vfs.xFullPathname = fullPath;
            vfs.xRandomness = randomness;
            vfs.xSleep = sleep;
            vfs.xCurrentTime = currentTime;
            vfs.xGetLastError = lastError;
            vfs.xCurrentTimeInt64 = currentTime64;
            return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
        }();
        (void)installed;
        return totals();
    }
};

}
