#pragma once
// The messages of the management protocol: the requests the host sends, decoded from a
// received frame, and the replies and notifications the unit sends, each writing its own
// payload into the transmit stream.
#include "programs/tethermux/MessageStreams.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tethermux {

// Message types.
enum MessageType : uint16_t {
    WhoAmIRequestType = 0,
    WhoAmIResponseType = 1,
    SuccessResponseType = 2,
    FailureResponseType = 3,
    FileSystemEntryInfoRequestType = 4,
    FileSystemEntryInfoResponseType = 5,
    FileSystemEntryCreateRequestType = 7,
    FileSystemEntryMoveRequestType = 8,
    FileSystemEntryDeleteRequestType = 9,
    FileOpenRequestType = 10,
    FileOpenResponseType = 11,
    FileReadRequestType = 12,
    FileReadResponseType = 13,
    FileWriteRequestType = 14,
    FileSeekRequestType = 15,
    FileCloseRequestType = 16,
    FolderContentsRequestType = 17,
    FolderContentsResponseType = 18,
    GetPropertiesRequestType = 19,
    GetPropertiesResponseType = 20,
    SetPropertyRequestType = 21,
    IssueCommandRequestType = 22,
    ProcessLaunchRequestType = 23,
    ProcessLaunchResponseType = 24,
    EndPointDisconnectRequestType = 25,
    GetPropertyRequestType = 26,
    GetPropertyResponseType = 27,
    GetMacAddressRequestType = 28,
    GetMacAddressResponseType = 29,
    GetIPAddressRequestType = 30,
    GetIPAddressResponseType = 31,
    ProcessTerminatedNotificationType = 0x8000,
    EventNotificationType = 0x8002,
    PropertyChangedNotificationType = 0x8006,
};

namespace PropertyIDs {
using PropertyID = uint16_t;
constexpr PropertyID lastIntProperty = 17;
constexpr PropertyID firstStringProperty = 0x8000;
constexpr PropertyID lastStringProperty = 0x8018;
inline bool isStringProperty(unsigned id) { return id >= firstStringProperty && id <= lastStringProperty; }
}

using PropertyPath = std::vector<uint16_t>;

// ---- Requests ----

struct AmbervaultRequest {
    int32_t requestId = 0;
    virtual ~AmbervaultRequest() = default;
    // A string field: int32 count and that many bytes; a count of 0 or less is "".
    static std::string readString(AmbervaultRxMessageStream& stream);
};

struct WhoAmIRequest : AmbervaultRequest {
};

struct FileSystemEntryRequest : AmbervaultRequest {
    bool isFolder = false;
    std::string path;
};

struct FileSystemEntryInfoRequest : FileSystemEntryRequest {
};

struct FileSystemEntryCreateRequest : FileSystemEntryRequest {
    bool overwrite = false;
};

struct FileSystemEntryMoveRequest : FileSystemEntryRequest {
    std::string destination;
    bool copy = false;
    bool overwrite = false;
};

struct FileSystemEntryDeleteRequest : FileSystemEntryRequest {
    bool recursive = false;
    bool unused = false;
};

// Reached by no message type; kept for the set-info operation.
struct FileSystemEntrySetInfoRequest : FileSystemEntryRequest {
    bool readOnly = false;
    bool recursive = false;
};

struct FolderContentsRequest : AmbervaultRequest {
    std::string path;
};

struct FileOpenRequest : AmbervaultRequest {
    std::string path;
    bool read = false;
    int mode = 0;
};

struct FileReadRequest : AmbervaultRequest {
    int64_t handle = 0;
    uint32_t count = 0;
};

struct FileWriteRequest : AmbervaultRequest {
    int64_t handle = 0;
    uint32_t count = 0;
    // The `count` data bytes, inside the received frame.
    const unsigned char* data = nullptr;
};

struct FileSeekRequest : AmbervaultRequest {
    int64_t handle = 0;
    int64_t offset = 0;
    int origin = 0;
};

struct FileCloseRequest : AmbervaultRequest {
    int64_t handle = 0;
};

struct GetPropertiesRequest : AmbervaultRequest {
    PropertyPath path;
};

struct GetPropertyRequest : AmbervaultRequest {
    PropertyPath path;
    PropertyIDs::PropertyID id = 0;
};

struct SetPropertyRequest : AmbervaultRequest {
    PropertyPath path;
    PropertyIDs::PropertyID id = 0;
    int32_t intValue = 0;
    std::string stringValue;
};

struct IssueCommandRequest : AmbervaultRequest {
    int16_t command = 0;
    int64_t argument = 0;
};

struct ProcessLaunchRequest : AmbervaultRequest {
    std::string path;
    std::vector<std::string> arguments;
    bool unused = false;
};

struct EndPointDisconnectRequest : AmbervaultRequest {
};

struct GetMacAddressRequest : AmbervaultRequest {
};

struct GetIPAddressRequest : AmbervaultRequest {
};

struct DecodedRequest {
    enum Status {
        Known, // `request` holds the decoded request
        Unknown, // no such request type; `requestId` from the payload (0 when missing)
        Malformed, // the fields run past the end of the frame; `requestId` as far as read
    };
    Status status = Unknown;
    uint16_t type = 0;
    int32_t requestId = 0;
    std::unique_ptr<AmbervaultRequest> request;
};

// Reads the header and the request of a complete frame from its start.
DecodedRequest decodeRequest(AmbervaultRxMessageStream& stream);

// ---- Replies and notifications ----

class AmbervaultOutputMessage {
public:
    explicit AmbervaultOutputMessage(int type)
        : type(type)
    {
    }
    virtual ~AmbervaultOutputMessage() = default;
    virtual unsigned getPreferredBufferSize() const = 0;
    // 0 when the payload was written; any other value is an error and nothing is sent.
    virtual int serializePayload(AmbervaultTxMessageStream& stream) const = 0;

    int type;
};

class AmbervaultResponse : public AmbervaultOutputMessage {
public:
    AmbervaultResponse(int type, int32_t requestId)
        : AmbervaultOutputMessage(type)
        , requestId(requestId)
    {
    }
    int serializePayload(AmbervaultTxMessageStream& stream) const override;
    virtual int serializeResponsePayload(AmbervaultTxMessageStream& stream) const = 0;

    int32_t requestId;
};

class WhoAmIResponse : public AmbervaultResponse {
public:
    explicit WhoAmIResponse(int32_t requestId)
        : AmbervaultResponse(WhoAmIResponseType, requestId)
    {
    }
    unsigned getPreferredBufferSize() const override { return 512; }
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    uint16_t productId = 93;
    uint16_t productVersion = 3;
};

class SuccessResponse : public AmbervaultResponse {
public:
    explicit SuccessResponse(int32_t requestId)
        : AmbervaultResponse(SuccessResponseType, requestId)
    {
    }
    unsigned getPreferredBufferSize() const override { return 16; }
    int serializeResponsePayload(AmbervaultTxMessageStream&) const override { return 0; }
};

class FailureResponse : public AmbervaultResponse {
public:
    FailureResponse(int32_t requestId, std::string message)
        : AmbervaultResponse(FailureResponseType, requestId)
        , message(std::move(message))
    {
    }
    unsigned getPreferredBufferSize() const override { return 256; }
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    std::string message;
};

class FileSystemEntryInfoResponse : public AmbervaultResponse {
public:
    FileSystemEntryInfoResponse(int32_t requestId, bool isFolder, std::string path)
        : AmbervaultResponse(FileSystemEntryInfoResponseType, requestId)
        , isFolder(isFolder)
        , path(std::move(path))
    {
    }
    unsigned getPreferredBufferSize() const override { return 512; }
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    bool isFolder;
    std::string path;
};

class FolderContentsResponse : public AmbervaultResponse {
public:
    FolderContentsResponse(int32_t requestId, std::string path)
        : AmbervaultResponse(FolderContentsResponseType, requestId)
        , path(std::move(path))
    {
    }
    unsigned getPreferredBufferSize() const override { return 4096; }
    // Lists the folder; returns a system error number when an entry cannot be read.
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    std::string path;
};

class FileOpenResponse : public AmbervaultResponse {
public:
    FileOpenResponse(int32_t requestId, int64_t handle, int64_t size)
        : AmbervaultResponse(FileOpenResponseType, requestId)
        , handle(handle)
        , size(size)
    {
    }
    unsigned getPreferredBufferSize() const override { return 512; }
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    int64_t handle;
    int64_t size;
};

class FileReadResponse : public AmbervaultResponse {
public:
    FileReadResponse(int32_t requestId, int fd, uint32_t count)
        : AmbervaultResponse(FileReadResponseType, requestId)
        , fd(fd)
        , count(count)
    {
    }
    unsigned getPreferredBufferSize() const override { return 8192; }
    // Reads the data from the file's position, never more than the frame holds; returns
    // a system error number when the read fails, 5 when it delivers too little.
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    int fd;
    uint32_t count;
};

class GetPropertiesResponse : public AmbervaultResponse {
public:
    explicit GetPropertiesResponse(int32_t requestId)
        : AmbervaultResponse(GetPropertiesResponseType, requestId)
    {
    }
    unsigned getPreferredBufferSize() const override { return 4096; }
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    std::map<uint16_t, int32_t> intProperties;
    std::map<uint16_t, std::string> stringProperties;
};

class GetIntPropertyResponse : public AmbervaultResponse {
public:
    GetIntPropertyResponse(int32_t requestId, uint16_t id, int32_t value)
        : AmbervaultResponse(GetPropertyResponseType, requestId)
        , id(id)
        , value(value)
    {
    }
    unsigned getPreferredBufferSize() const override { return 4096; }
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    uint16_t id;
    int32_t value;
};

class GetStringPropertyResponse : public AmbervaultResponse {
public:
    GetStringPropertyResponse(int32_t requestId, uint16_t id, std::string value)
        : AmbervaultResponse(GetPropertyResponseType, requestId)
        , id(id)
        , value(std::move(value))
    {
    }
    unsigned getPreferredBufferSize() const override { return 4096; }
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    uint16_t id;
    std::string value;
};

class ProcessLaunchResponse : public AmbervaultResponse {
public:
    ProcessLaunchResponse(int32_t requestId, int32_t pid)
        : AmbervaultResponse(ProcessLaunchResponseType, requestId)
        , pid(pid)
    {
    }
    unsigned getPreferredBufferSize() const override { return 16; }
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    int32_t pid;
};

// Where the unit's Ethernet addresses come from.
class NetworkAddressSource {
public:
    virtual ~NetworkAddressSource() = default;
    // The 6-byte hardware address; false when it cannot be read.
    virtual bool macAddress(unsigned char mac[6]) = 0;
    // The 16-byte address text buffer; false when no address with an active link is known.
    virtual bool ipAddress(char text[16]) = 0;
};

// The unit's own adapter, through the Ethernet address helpers.
class EthernetAddressSource : public NetworkAddressSource {
public:
    bool macAddress(unsigned char mac[6]) override;
    bool ipAddress(char text[16]) override;
};

class GetMacAddressResponse : public AmbervaultResponse {
public:
    GetMacAddressResponse(int32_t requestId, NetworkAddressSource& source)
        : AmbervaultResponse(GetMacAddressResponseType, requestId)
        , source(source)
    {
    }
    unsigned getPreferredBufferSize() const override { return 128; }
    // 1 when the address cannot be read.
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    NetworkAddressSource& source;
};

class GetIPAddressResponse : public AmbervaultResponse {
public:
    GetIPAddressResponse(int32_t requestId, NetworkAddressSource& source)
        : AmbervaultResponse(GetIPAddressResponseType, requestId)
        , source(source)
    {
    }
    unsigned getPreferredBufferSize() const override { return 128; }
    // 1 when the address cannot be read.
    int serializeResponsePayload(AmbervaultTxMessageStream& stream) const override;

    NetworkAddressSource& source;
};

class ProcessTerminatedNotification : public AmbervaultOutputMessage {
public:
    ProcessTerminatedNotification(int32_t pid, int32_t exitStatus)
        : AmbervaultOutputMessage(ProcessTerminatedNotificationType)
        , pid(pid)
        , exitStatus(exitStatus)
    {
    }
    unsigned getPreferredBufferSize() const override { return 16; }
    int serializePayload(AmbervaultTxMessageStream& stream) const override;

    int32_t pid;
    // 0 to 255 for a program that exited; minus the signal number for one that a signal ended.
    int32_t exitStatus;
};

class EventNotification : public AmbervaultOutputMessage {
public:
    enum EventID : int32_t {};
    EventNotification(EventID id, uint64_t value)
        : AmbervaultOutputMessage(EventNotificationType)
        , id(id)
        , value(value)
    {
    }
    unsigned getPreferredBufferSize() const override { return 512; }
    int serializePayload(AmbervaultTxMessageStream& stream) const override;

    EventID id;
    uint64_t value;
};

class PropertyChangedNotification : public AmbervaultOutputMessage {
public:
    explicit PropertyChangedNotification(int id)
        : AmbervaultOutputMessage(PropertyChangedNotificationType)
        , id(id)
    {
    }
    unsigned getPreferredBufferSize() const override { return 512; }

protected:
    void serializeHead(AmbervaultTxMessageStream& stream) const;

public:
    int id;
    std::vector<int16_t> path;
};

class IntPropertyChangedNotification : public PropertyChangedNotification {
public:
    IntPropertyChangedNotification(int id, int32_t value)
        : PropertyChangedNotification(id)
        , value(value)
    {
    }
    int serializePayload(AmbervaultTxMessageStream& stream) const override;

    int32_t value;
};

class StringPropertyChangedNotification : public PropertyChangedNotification {
public:
    StringPropertyChangedNotification(int id, std::string value)
        : PropertyChangedNotification(id)
        , value(std::move(value))
    {
    }
    int serializePayload(AmbervaultTxMessageStream& stream) const override;

    std::string value;
};

}
