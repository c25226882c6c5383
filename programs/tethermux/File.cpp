#include "programs/tethermux/File.h"

#include "platform/core/Paths.h"
#include "programs/tethermux/Console.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace tethermux {

const char File::separator = '/';
const std::string File::separatorString = "/";

namespace {

// A path with a NUL byte names nothing: cut at the NUL it would name one of its parent
// folders (the root for "/\0..."), so every call on it fails instead.
std::string host(const std::string& unitPath)
{
    if (unitPath.find('\0') != std::string::npos)
        return std::string();
    return platform::hostPath(unitPath);
}

bool statPath(const std::string& unitPath, struct stat& st)
{
    return !unitPath.empty() && ::stat(host(unitPath).c_str(), &st) == 0;
}

bool accessible(const std::string& unitPath, int mode)
{
    return !unitPath.empty() && ::access(host(unitPath).c_str(), mode) == 0;
}

bool setTimes(const std::string& unitPath, int64_t accessMs, int64_t modificationMs)
{
    utimbuf times {};
    times.actime = static_cast<time_t>(accessMs / 1000);
    times.modtime = static_cast<time_t>(modificationMs / 1000);
    return ::utime(host(unitPath).c_str(), &times) == 0;
}

// Whether `inner` is `outer` itself or lies below it, by their unit paths.
bool within(const std::string& inner, const std::string& outer)
{
    std::string base = outer;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (inner.compare(0, base.size(), base) != 0)
        return false;
    return inner.size() == base.size() || inner[base.size()] == '/' || base == "/";
}

// The host path a unit path resolves to, however it is spelt ("//", "/./", links): the
// nearest existing folder resolved, the part that does not exist yet appended as given.
std::string resolved(const std::string& unitPath)
{
    std::string path = host(unitPath);
    std::string rest;
    for (;;) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real) {
            std::string result(real);
            std::free(real);
            return result + rest;
        }
        const std::string::size_type slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return host(unitPath);
        rest = path.substr(slash) + rest;
        path.erase(slash);
    }
}

}

std::string File::getFileName() const
{
    auto slash = path.rfind(separator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string File::getPathUpToLastSlash() const
{
    auto slash = path.rfind(separator);
    if (slash == std::string::npos)
        return path;
    if (slash == 0)
        return separatorString;
    return path.substr(0, slash);
}

File File::getChildFile(std::string childPath) const
{
    if (!childPath.empty() && (childPath[0] == '/' || childPath[0] == '~'))
        return File(childPath);
    std::string result = path;
    if (result.empty() || result.back() != separator)
        result += separator;
    return File(result + childPath);
}

bool File::exists() const
{
    return accessible(path, F_OK);
}

bool File::isDirectory() const
{
    return native_isDirectory(path);
}

int64_t File::getSize() const
{
    return native_getFileSize(path);
}

bool File::hasWriteAccess() const
{
    if (exists())
        return accessible(path, W_OK);
    if (!isDirectory() && path.find(separator) != std::string::npos) {
        File parent = getParentDirectory();
        if (parent != *this)
            return parent.hasWriteAccess();
    }
    return false;
}

Time File::getLastAccessTime() const
{
    struct stat st {};
    return statPath(path, st) ? Time(static_cast<int64_t>(st.st_atime) * 1000) : Time();
}

Time File::getLastModificationTime() const
{
    struct stat st {};
    return statPath(path, st) ? Time(static_cast<int64_t>(st.st_mtime) * 1000) : Time();
}

Time File::getCreationTime() const
{
    struct stat st {};
    return statPath(path, st) ? Time(static_cast<int64_t>(st.st_ctime) * 1000) : Time();
}

bool File::deleteFile()
{
    if (path.empty() || !accessible(path, F_OK))
        return true;
    if (isDirectory())
        return ::rmdir(host(path).c_str()) == 0;
    return ::remove(host(path).c_str()) == 0;
}

bool File::deleteRecursively()
{
    bool ok = true;
    if (isDirectory()) {
        std::vector<File> children;
        findChildFiles(children);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (!it->deleteRecursively())
                ok = false;
    }
    if (!deleteFile())
        ok = false;
    return ok;
}

bool File::create()
{
    if (native_fileExists(path, false))
        return true;
    File parent = getParentDirectory();
    if (parent == *this || !parent.createDirectory())
        return false;
    std::FILE* f = native_fileOpen(path, true);
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool File::createDirectory()
{
    if (isDirectory())
        return true;
    File parent = getParentDirectory();
    if (parent == *this || !parent.createDirectory())
        return false;
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == separator)
        trimmed.pop_back();
    ::mkdir(host(trimmed).c_str(), 0777);
    return isDirectory();
}

bool File::copyFileTo(File dest) const
{
    if (dest == *this)
        return true;
    if (!dest.deleteFile())
        return false;
    return native_copyFile(path, dest.path);
}

bool File::moveFileTo(File dest)
{
    if (dest == *this)
        return true;
    if (!dest.deleteFile())
        return false;
    if (isDirectory() && !dest.createDirectory())
        return false;
    return native_moveFile(path, dest.path);
}

bool File::copyDirectoryTo(File destDir) const
{
    if (!isDirectory())
        return false;
    // A folder copied into itself would grow without end, whatever the spelling of the paths.
    if (within(destDir.path, path) || within(resolved(destDir.path), resolved(path)))
        return false;
    if (!destDir.createDirectory())
        return false;
    std::vector<File> children;
    findChildFiles(children);
    for (const File& child : children) {
        File target = destDir.getChildFile(child.getFileName());
        bool ok = child.isDirectory() ? child.copyDirectoryTo(target) : child.copyFileTo(target);
        if (!ok)
            return false;
    }
    return true;
}

bool File::setReadOnly(bool readOnly, bool recursive)
{
    bool ok = true;
    if (recursive && isDirectory()) {
        std::vector<File> children;
        findChildFiles(children);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (!it->setReadOnly(readOnly, true))
                ok = false;
    }
    if (!native_setFileReadOnly(path, readOnly))
        ok = false;
    return ok;
}

bool File::setLastAccessTime(const Time& t)
{
    return setTimes(path, t.toMilliseconds(), 0);
}

bool File::setLastModificationTime(const Time& t)
{
    return setTimes(path, 0, t.toMilliseconds());
}

bool File::setCreationTime(const Time&)
{
    return setTimes(path, 0, 0);
}

int File::findChildFiles(std::vector<File>& results) const
{
    if (path.empty())
        return 0;
    DIR* dir = ::opendir(host(path).c_str());
    if (!dir)
        return 0;
    int count = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        std::string child = path + separatorString + name;
        if (!accessible(child, F_OK))
            break;
        if (name == "." || name == "..")
            continue;
        results.emplace_back(child);
        ++count;
    }
    ::closedir(dir);
    return count;
}

bool File::native_copyFile(const std::string& src, const std::string& dst) const
{
    int in = ::open(host(src).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        consolePrint("copy: failed to open source file\n");
        return false;
    }
    if (!File(dst).deleteFile()) {
        ::close(in);
        return false;
    }
    int out = ::open(host(dst).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        consolePrint("copy: failed to open destination file %s\n", dst.c_str());
        ::close(in);
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) == 0)
        ::fchmod(out, st.st_mode & 07777);

    bool ok = true;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A read error is no end of file: the copy is incomplete.
            consolePrint("copy: failed to read source file\n");
            ok = false;
            break;
        }
        ssize_t written = ::write(out, buffer, static_cast<size_t>(n));
        if (written != n) {
            consolePrint("copy: could not copy all bytes\n");
            ok = false;
            break;
        }
    }
    ::close(in);
    ::close(out);
    return ok;
}

bool File::native_moveFile(std::string src, const std::string& dst)
{
    if (::rename(host(src).c_str(), host(dst).c_str()) == 0)
        return true;
    int renameError = errno;
    if (!native_canWriteToFile(src))
        return false;
    File source(src);
    File target(dst);
    if (source.isDirectory()) {
        // A folder on another file system moves as a copy of its tree; the source goes
        // only once the whole copy is there, and the copy stays if the source cannot go.
        if (renameError != EXDEV || !source.copyDirectoryTo(target))
            return false;
        return source.deleteRecursively();
    }
    if (!native_copyFile(src, dst))
        return false;
    if (source.deleteFile())
        return true;
    target.deleteFile();
    return false;
}

bool File::native_fileExists(const std::string& p, bool excludeDirectories) const
{
    if (!accessible(p, F_OK))
        return false;
    return !excludeDirectories || !native_isDirectory(p);
}

bool File::native_isDirectory(const std::string& p) const
{
    if (p.empty())
        return true;
    struct stat st {};
    return statPath(p, st) && (st.st_mode & 040000) != 0;
}

int64_t File::native_getFileSize(const std::string& p) const
{
    struct stat st {};
    return statPath(p, st) ? static_cast<int64_t>(st.st_size) : 0;
}

void File::native_getFileTimes(const std::string& p, int64_t& modification, int64_t& access, int64_t& creation) const
{
    modification = access = creation = 0;
    struct stat st {};
    if (!statPath(p, st))
        return;
    modification = static_cast<int64_t>(st.st_mtime) * 1000;
    access = static_cast<int64_t>(st.st_atime) * 1000;
    creation = static_cast<int64_t>(st.st_ctime) * 1000;
}

bool File::native_setFileTimes(const std::string& p, int64_t modification, int64_t access, int64_t)
{
    return setTimes(p, access, modification);
}

bool File::native_setFileReadOnly(const std::string& p, bool readOnly)
{
    struct stat st {};
    if (!statPath(p, st))
        return false;
    mode_t mode = readOnly ? (st.st_mode & 0555) : ((st.st_mode & 0777) | 0222);
    return ::chmod(host(p).c_str(), mode) == 0;
}

bool File::native_canWriteToFile(const std::string& p) const
{
    return accessible(p, W_OK);
}

std::FILE* File::native_fileOpen(const std::string& p, bool write)
{
    std::string h = host(p);
    if (!write)
        return std::fopen(h.c_str(), "rb");
    if (accessible(p, F_OK)) {
        std::FILE* f = std::fopen(h.c_str(), "r+b");
        if (f)
            std::fseek(f, 0, SEEK_END);
        return f;
    }
    return std::fopen(h.c_str(), "w+b");
}

void File::native_fileClose(void* handle)
{
    if (handle)
        std::fclose(static_cast<std::FILE*>(handle));
}

void File::native_createDirectory(const std::string& p) const
{
    ::mkdir(host(p).c_str(), 0777);
}

}
