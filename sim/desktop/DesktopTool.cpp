#include "sim/desktop/DesktopTool.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {
using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
}

FrameBuilder& FrameBuilder::u8(uint8_t v)
{
    data_.push_back(v);
    return *this;
}

FrameBuilder& FrameBuilder::u16(uint16_t v)
{
    u8(static_cast<uint8_t>(v));
    return u8(static_cast<uint8_t>(v >> 8));
}

FrameBuilder& FrameBuilder::u32(uint32_t v)
{
    u16(static_cast<uint16_t>(v));
    return u16(static_cast<uint16_t>(v >> 16));
}

FrameBuilder& FrameBuilder::u64(uint64_t v)
{
    u32(static_cast<uint32_t>(v));
    return u32(static_cast<uint32_t>(v >> 32));
}

FrameBuilder& FrameBuilder::string(const std::string& s)
{
    u32(static_cast<uint32_t>(s.size()));
    return bytes(s.data(), s.size());
}

FrameBuilder& FrameBuilder::path(const std::vector<uint16_t>& elements)
{
    u8(static_cast<uint8_t>(elements.size()));
    for (uint16_t e : elements)
        u16(e);
    return *this;
}

FrameBuilder& FrameBuilder::bytes(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    data_.insert(data_.end(), p, p + size);
    return *this;
}

uint8_t FrameReader::u8()
{
    if (pos_ >= data_->size()) {
        failed_ = true;
        return 0;
    }
    return (*data_)[pos_++];
}

uint16_t FrameReader::u16()
{
    uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
}

uint32_t FrameReader::u32()
{
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
}

uint64_t FrameReader::u64()
{
    uint64_t lo = u32();
    return lo | (static_cast<uint64_t>(u32()) << 32);
}

std::string FrameReader::string()
{
    int32_t count = i32();
    if (count <= 0)
        return {};
    return bytes(static_cast<size_t>(count));
}

std::string FrameReader::bytes(size_t n)
{
    if (n > remaining()) {
        failed_ = true;
        pos_ = data_->size();
        return {};
    }
    std::string s(reinterpret_cast<const char*>(data_->data() + pos_), n);
    pos_ += n;
    return s;
}

std::string Reply::failure() const
{
    if (frame.type != msg::FailureResponse)
        return {};
    return fields().string();
}

DesktopTool::~DesktopTool()
{
    disconnect();
}

bool DesktopTool::connect(const std::string& hostSocketPath, int timeoutMs)
{
    disconnect();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (hostSocketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, hostSocketPath.c_str(), hostSocketPath.size() + 1);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            fd_ = fd;
            received_.clear();
            notifications_.clear();
            replies_.clear();
            return true;
        }
        ::close(fd);
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void DesktopTool::disconnect()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool DesktopTool::sendBytes(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        if (fd_ < 0)
            return false;
        ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool DesktopTool::sendFrame(uint16_t type, const std::vector<uint8_t>& payload)
{
    FrameBuilder frame;
    frame.u16(type).u32(static_cast<uint32_t>(payload.size())).bytes(payload.data(), payload.size());
    return sendBytes(frame.data().data(), frame.data().size());
}

bool DesktopTool::fillBuffer(int timeoutMs)
{
    if (fd_ < 0)
        return false;
    pollfd p { fd_, POLLIN, 0 };
    int r = ::poll(&p, 1, timeoutMs);
    if (r <= 0)
        return false;
    uint8_t chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    received_.insert(received_.end(), chunk, chunk + n);
    return true;
}

std::optional<Frame> DesktopTool::takeFrame()
{
    if (received_.size() < 6)
        return std::nullopt;
    FrameReader header(received_);
    Frame frame;
    frame.type = header.u16();
    uint32_t length = header.u32();
    if (received_.size() < 6 + static_cast<size_t>(length))
        return std::nullopt;
    frame.payload.assign(received_.begin() + 6, received_.begin() + 6 + length);
    received_.erase(received_.begin(), received_.begin() + 6 + length);
    return frame;
}

std::optional<Frame> DesktopTool::receiveFrame(int timeoutMs)
{
    if (!replies_.empty()) {
        Frame f = replies_.front();
        replies_.pop_front();
        return f;
    }
    if (!notifications_.empty()) {
        Frame f = notifications_.front();
        notifications_.pop_front();
        return f;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (auto f = takeFrame())
            return f;
        if (!fillBuffer(remainingMs(deadline)))
            return std::nullopt;
    }
}

uint32_t DesktopTool::post(uint16_t type, const FrameBuilder& fields)
{
    uint32_t id = nextRequestId_++;
    FrameBuilder payload;
    payload.u32(id).bytes(fields.data().data(), fields.data().size());
    sendFrame(type, payload.data());
    return id;
}

std::optional<Reply> DesktopTool::awaitReply(uint32_t requestId, int timeoutMs)
{
    auto matches = [requestId](const Frame& f) {
        return f.type < 0x8000 && f.payload.size() >= 4 && FrameReader(f.payload).u32() == requestId;
    };
    for (auto it = replies_.begin(); it != replies_.end(); ++it) {
        if (matches(*it)) {
            Reply r { *it, requestId };
            replies_.erase(it);
            return r;
        }
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (auto f = takeFrame()) {
            if (matches(*f))
                return Reply { *f, requestId };
            if (f->type >= 0x8000)
                notifications_.push_back(*f);
            else
                replies_.push_back(*f);
        }
        if (!fillBuffer(remainingMs(deadline)))
            return std::nullopt;
    }
}

std::optional<Reply> DesktopTool::request(uint16_t type, const FrameBuilder& fields, int timeoutMs)
{
    return awaitReply(post(type, fields), timeoutMs);
}

std::optional<Frame> DesktopTool::nextNotification(int timeoutMs)
{
    if (!notifications_.empty()) {
        Frame f = notifications_.front();
        notifications_.pop_front();
        return f;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (auto f = takeFrame()) {
            if (f->type >= 0x8000)
                return f;
            replies_.push_back(*f);
        }
        if (!fillBuffer(remainingMs(deadline)))
            return std::nullopt;
    }
}

std::optional<Reply> DesktopTool::entryInfo(const std::string& path, bool isFolder)
{
    return request(msg::EntryInfoRequest, FrameBuilder().boolean(isFolder).string(path));
}

std::optional<Reply> DesktopTool::createEntry(const std::string& path, bool isFolder, bool overwrite)
{
    return request(msg::EntryCreateRequest, FrameBuilder().boolean(isFolder).string(path).boolean(overwrite));
}

std::optional<Reply> DesktopTool::moveEntry(const std::string& from, const std::string& to, bool isFolder, bool copy,
                                            bool overwrite)
{
    return request(msg::EntryMoveRequest,
                   FrameBuilder().boolean(isFolder).string(from).string(to).boolean(copy).boolean(overwrite));
}

std::optional<Reply> DesktopTool::deleteEntry(const std::string& path, bool isFolder, bool recursive)
{
    return request(msg::EntryDeleteRequest,
                   FrameBuilder().boolean(isFolder).string(path).boolean(recursive).boolean(false));
}

std::optional<Reply> DesktopTool::folderContents(const std::string& path)
{
    return request(msg::FolderContentsRequest, FrameBuilder().string(path));
}

std::optional<Reply> DesktopTool::openFile(const std::string& path, bool read, int8_t mode)
{
    return request(msg::FileOpenRequest,
                   FrameBuilder().string(path).u8(read ? 1 : 0).u8(static_cast<uint8_t>(mode)));
}

std::optional<Reply> DesktopTool::readFile(int64_t handle, uint32_t count)
{
    return request(msg::FileReadRequest, FrameBuilder().u64(static_cast<uint64_t>(handle)).u32(count));
}

std::optional<Reply> DesktopTool::writeFile(int64_t handle, const std::string& data)
{
    return request(msg::FileWriteRequest, FrameBuilder()
                                              .u64(static_cast<uint64_t>(handle))
                                              .u32(static_cast<uint32_t>(data.size()))
                                              .bytes(data.data(), data.size()));
}

std::optional<Reply> DesktopTool::seekFile(int64_t handle, int64_t offset, int8_t origin)
{
    return request(msg::FileSeekRequest, FrameBuilder()
                                             .u64(static_cast<uint64_t>(handle))
                                             .u64(static_cast<uint64_t>(offset))
                                             .u8(static_cast<uint8_t>(origin)));
}

std::optional<Reply> DesktopTool::closeFile(int64_t handle)
{
    return request(msg::FileCloseRequest, FrameBuilder().u64(static_cast<uint64_t>(handle)));
}

std::optional<Reply> DesktopTool::getProperties(const std::vector<uint16_t>& path)
{
    return request(msg::GetPropertiesRequest, FrameBuilder().path(path));
}

std::optional<Reply> DesktopTool::getProperty(uint16_t id, const std::vector<uint16_t>& path)
{
    return request(msg::GetPropertyRequest, FrameBuilder().path(path).u16(id));
}

std::optional<Reply> DesktopTool::launch(const std::string& program, const std::vector<std::string>& arguments)
{
    FrameBuilder fields;
    fields.string(program).u32(static_cast<uint32_t>(arguments.size()));
    for (const auto& a : arguments)
        fields.string(a);
    fields.boolean(false);
    return request(msg::ProcessLaunchRequest, fields);
}

FolderListing DesktopTool::listing(const Reply& reply)
{
    FolderListing result;
    FrameReader r = reply.fields();
    uint32_t files = r.u32();
    for (uint32_t i = 0; i < files && !r.failed(); ++i)
        result.files.push_back(r.string());
    uint32_t folders = r.u32();
    for (uint32_t i = 0; i < folders && !r.failed(); ++i)
        result.folders.push_back(r.string());
    return result;
}

}
