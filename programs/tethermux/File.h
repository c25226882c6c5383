#pragma once
// A file or folder of the unit, named by its unit path, through which the bridge carries
// out every file and folder request. The path is kept as given (no normalisation); the
// file system is asked afresh on every call, through the platform root. No operation
// throws for a file-system condition: each reports false, 0 or Time 0.
#include "programs/tethermux/Time.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tethermux {

class File {
public:
    static const char separator;
    static const std::string separatorString;

    File() = default;
    File(const std::string& path)
        : path(path)
    {
    }

    // Path operations (no file-system access).
    std::string getFullPathName() const { return path; }
    std::string getFileName() const;
    std::string getPathUpToLastSlash() const;
    File getParentDirectory() const { return File(getPathUpToLastSlash()); }
    File getChildFile(std::string childPath) const;
    bool operator==(const File& other) const { return path == other.path; }
    bool operator!=(const File& other) const { return path != other.path; }

    // Queries.
    bool exists() const;
    bool isDirectory() const;
    int64_t getSize() const;
    bool hasWriteAccess() const;
    Time getLastAccessTime() const;
    Time getLastModificationTime() const;
    Time getCreationTime() const;

    // Changes; true on success.
    bool deleteFile();
    bool deleteRecursively();
    bool create();
    bool createDirectory();
    bool copyFileTo(File dest) const;
    bool moveFileTo(File dest);
    bool copyDirectoryTo(File destDir) const;
    bool setReadOnly(bool readOnly, bool recursive);
    bool setLastAccessTime(const Time& t);
    bool setLastModificationTime(const Time& t);
    bool setCreationTime(const Time& t);

    // Appends the entries of this folder (not "." and "..") and returns how many.
    int findChildFiles(std::vector<File>& results) const;

    // Primitives on the unit paths they are given.
    bool native_copyFile(const std::string& src, const std::string& dst) const;
    bool native_moveFile(std::string src, const std::string& dst);
    bool native_fileExists(const std::string& p, bool excludeDirectories) const;
    bool native_isDirectory(const std::string& p) const;
    int64_t native_getFileSize(const std::string& p) const;
    void native_getFileTimes(const std::string& p, int64_t& modification, int64_t& access, int64_t& creation) const;
    bool native_setFileTimes(const std::string& p, int64_t modification, int64_t access, int64_t creation);
    bool native_setFileReadOnly(const std::string& p, bool readOnly);
    bool native_canWriteToFile(const std::string& p) const;
    std::FILE* native_fileOpen(const std::string& p, bool write);
    void native_fileClose(void* handle);
    void native_createDirectory(const std::string& p) const;

private:
    std::string path;
};

}
