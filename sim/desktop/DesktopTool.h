#pragma once
// A simulated desktop management tool: the host at the far end of the USB link.
//
// It connects to the link's socket, builds request frames (little-endian, a 6-byte header
// of type and payload length), numbers its requests, and picks the reply that carries a
// request's id out of the frames that come back; notifications that arrive meanwhile are
// kept in arrival order for nextNotification().
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Message types of the management protocol.
namespace msg {
enum : uint16_t {
    WhoAmIRequest = 0,
    WhoAmIResponse = 1,
    SuccessResponse = 2,
    FailureResponse = 3,
    EntryInfoRequest = 4,
    EntryInfoResponse = 5,
    EntryCreateRequest = 7,
    EntryMoveRequest = 8,
    EntryDeleteRequest = 9,
    FileOpenRequest = 10,
    FileOpenResponse = 11,
    FileReadRequest = 12,
    FileReadResponse = 13,
    FileWriteRequest = 14,
    FileSeekRequest = 15,
    FileCloseRequest = 16,
    FolderContentsRequest = 17,
    FolderContentsResponse = 18,
    GetPropertiesRequest = 19,
    GetPropertiesResponse = 20,
    SetPropertyRequest = 21,
    IssueCommandRequest = 22,
    ProcessLaunchRequest = 23,
    ProcessLaunchResponse = 24,
    EndPointDisconnectRequest = 25,
    GetPropertyRequest = 26,
    GetPropertyResponse = 27,
    GetMacAddressRequest = 28,
    GetMacAddressResponse = 29,
    GetIPAddressRequest = 30,
    GetIPAddressResponse = 31,
    ProcessTerminatedNotification = 0x8000,
    EventNotification = 0x8002,
    PropertyChangedNotification = 0x8006,
};
}

struct Frame {
    uint16_t type = 0;
    std::vector<uint8_t> payload;
};

// Appends little-endian fields.
class FrameBuilder {
public:
    FrameBuilder& u8(uint8_t v);
    FrameBuilder& u16(uint16_t v);
    FrameBuilder& u32(uint32_t v);
    FrameBuilder& u64(uint64_t v);
    FrameBuilder& boolean(bool v) { return u8(v ? 1 : 0); }
    FrameBuilder& string(const std::string& s);
    FrameBuilder& path(const std::vector<uint16_t>& elements);
    FrameBuilder& bytes(const void* data, size_t size);
    const std::vector<uint8_t>& data() const { return data_; }

private:
    std::vector<uint8_t> data_;
};

// Reads little-endian fields; reading past the end sets failed() and yields zeros.
class FrameReader {
public:
    explicit FrameReader(const std::vector<uint8_t>& payload, size_t offset = 0)
        : data_(&payload)
        , pos_(offset)
    {
    }
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    int64_t i64() { return static_cast<int64_t>(u64()); }
    bool boolean() { return u8() != 0; }
    std::string string();
    std::string bytes(size_t n);
    size_t remaining() const { return pos_ <= data_->size() ? data_->size() - pos_ : 0; }
    bool failed() const { return failed_; }

private:
    const std::vector<uint8_t>* data_;
    size_t pos_;
    bool failed_ = false;
};

// One reply: its type, the request id it carries and a reader placed after that id.
struct Reply {
    Frame frame;
    uint32_t requestId = 0;
    uint16_t type() const { return frame.type; }
    FrameReader fields() const { return FrameReader(frame.payload, 4); }
    // The text of a FailureResponse ("" for any other reply).
    std::string failure() const;
    bool isSuccess() const { return frame.type == msg::SuccessResponse; }
};

struct FolderListing {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

class DesktopTool {
public:
    DesktopTool() = default;
    ~DesktopTool();
    DesktopTool(const DesktopTool&) = delete;
    DesktopTool& operator=(const DesktopTool&) = delete;

    // Connects to the link's socket (a host path), retrying until it exists.
    bool connect(const std::string& hostSocketPath, int timeoutMs = 3000);
    // Leaves the link: the unit sees the host suspend the device.
    void disconnect();
    bool connected() const { return fd_ >= 0; }

    // Raw access, for frames cut at odd places.
    bool sendBytes(const void* data, size_t size);
    bool sendFrame(uint16_t type, const std::vector<uint8_t>& payload);
    // The next frame from the unit, notifications included (none within the time).
    std::optional<Frame> receiveFrame(int timeoutMs = 3000);

    // Sends a request with the next request id in front of `fields` and waits for its reply.
    std::optional<Reply> request(uint16_t type, const FrameBuilder& fields = FrameBuilder(), int timeoutMs = 5000);
    // Sends a request without waiting; returns its id.
    uint32_t post(uint16_t type, const FrameBuilder& fields = FrameBuilder());
    // Waits for the reply carrying `requestId`.
    std::optional<Reply> awaitReply(uint32_t requestId, int timeoutMs = 5000);
    // The next notification (type 0x8000 and above).
    std::optional<Frame> nextNotification(int timeoutMs = 3000);

    // Request helpers.
    std::optional<Reply> whoAmI() { return request(msg::WhoAmIRequest); }
    std::optional<Reply> entryInfo(const std::string& path, bool isFolder);
    std::optional<Reply> createEntry(const std::string& path, bool isFolder, bool overwrite);
    std::optional<Reply> moveEntry(const std::string& from, const std::string& to, bool isFolder, bool copy,
                                   bool overwrite);
    std::optional<Reply> deleteEntry(const std::string& path, bool isFolder, bool recursive);
    std::optional<Reply> folderContents(const std::string& path);
    std::optional<Reply> openFile(const std::string& path, bool read, int8_t mode);
    std::optional<Reply> readFile(int64_t handle, uint32_t count);
    std::optional<Reply> writeFile(int64_t handle, const std::string& data);
    std::optional<Reply> seekFile(int64_t handle, int64_t offset, int8_t origin);
    std::optional<Reply> closeFile(int64_t handle);
    std::optional<Reply> getProperties(const std::vector<uint16_t>& path = {});
    std::optional<Reply> getProperty(uint16_t id, const std::vector<uint16_t>& path = {});
    std::optional<Reply> launch(const std::string& program, const std::vector<std::string>& arguments);

    // Decoders of replies.
    static FolderListing listing(const Reply& reply);

private:
    bool fillBuffer(int timeoutMs);
    std::optional<Frame> takeFrame();

    int fd_ = -1;
    uint32_t nextRequestId_ = 1;
    std::vector<uint8_t> received_;
    std::deque<Frame> notifications_;
    std::deque<Frame> replies_;
};

}
