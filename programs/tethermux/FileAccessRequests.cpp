// File access requests: open, read, write, seek and close of files held by the host
// through their descriptors. The clean-up on suspend takes the same lock, so it never
// closes a descriptor in the middle of a request.
#include "platform/core/Paths.h"
#include "programs/tethermux/Connection.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tethermux {

namespace {
int descriptorOf(int64_t handle)
{
    return static_cast<int32_t>(static_cast<uint64_t>(handle) & 0xFFFFFFFFu);
}
}

void AmbervaultConnection::handleFileOpenRequest(const FileOpenRequest& request)
{
    int flags = (request.read ? O_RDONLY : O_WRONLY) | O_CLOEXEC;
    if (request.mode == 0)
        flags |= O_CREAT | O_TRUNC;
    else if (request.mode != 1) {
        SendFailureResponse(request, "Bad File Mode.");
        return;
    }
    std::lock_guard<std::mutex> lock(filesMutex);
    int fd = ::open(platform::hostPath(request.path).c_str(), flags, 0777);
    if (fd < 0) {
        SendFailureResponse(request, errorText(errno, "unrecognized error."));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        SendFailureResponse(request, "Failed to stat file.");
        return;
    }
    openFiles.insert(fd);
    sendMessage(FileOpenResponse(request.requestId, fd, static_cast<int64_t>(st.st_size)));
}

void AmbervaultConnection::handleFileReadRequest(const FileReadRequest& request)
{
    std::lock_guard<std::mutex> lock(filesMutex);
    int fd = descriptorOf(request.handle);
    if (!openFiles.count(fd)) {
        SendFailureResponse(request, "Invalid file descriptor.");
        return;
    }
    sendReply(request, FileReadResponse(request.requestId, fd, request.count), "Failed to serialize data from file.",
              true);
}

void AmbervaultConnection::handleFileWriteRequest(const FileWriteRequest& request)
{
    std::lock_guard<std::mutex> lock(filesMutex);
    int fd = descriptorOf(request.handle);
    if (!openFiles.count(fd)) {
        SendFailureResponse(request, "Invalid file descriptor.");
        return;
    }
    ssize_t written = ::write(fd, request.data, request.count);
    if (written < 0) {
        SendFailureResponse(request, errorText(errno, "unrecognized error writing to file."));
        return;
    }
    if (static_cast<uint64_t>(written) < request.count) {
        SendFailureResponse(request, "couldn't write all requested bytes.");
        return;
    }
    SendSuccessResponse(request);
}

void AmbervaultConnection::handleFileSeekRequest(const FileSeekRequest& request)
{
    std::lock_guard<std::mutex> lock(filesMutex);
    int fd = descriptorOf(request.handle);
    if (!openFiles.count(fd)) {
        SendFailureResponse(request, "Invalid file descriptor.");
        return;
    }
    int whence = request.origin == 1 ? SEEK_CUR : request.origin == 2 ? SEEK_END : SEEK_SET;
    // The host's offset is a signed 32-bit number in the low half of the field.
    const auto offset = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(request.offset)));
    if (::lseek(fd, static_cast<off_t>(offset), whence) < 0) {
        SendFailureResponse(request, "Unable to seek file.");
        return;
    }
    SendSuccessResponse(request);
}

void AmbervaultConnection::handleFileCloseRequest(const FileCloseRequest& request)
{
    std::lock_guard<std::mutex> lock(filesMutex);
    int fd = descriptorOf(request.handle);
    if (!openFiles.count(fd)) {
        SendFailureResponse(request, "Invalid file descriptor.");
        return;
    }
    ::close(fd);
    openFiles.erase(fd);
    SendSuccessResponse(request);
}

}
