#include "programs/tethermux/Messages.h"

#include "platform/core/Paths.h"
#include "platform/net/Ethernet.h"
#include "programs/tethermux/Console.h"
#include "programs/tethermux/File.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tethermux {

std::string AmbervaultRequest::readString(AmbervaultRxMessageStream& stream)
{
    int32_t count = stream.readInt();
    if (count <= 0)
        return {};
    const unsigned char* bytes = stream.GetRawData(static_cast<unsigned>(count));
    if (!bytes)
        return {};
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

namespace {

PropertyPath readPath(AmbervaultRxMessageStream& s)
{
    // The count is one unsigned byte; the elements must all be in the frame.
    unsigned count = static_cast<uint8_t>(s.readByte());
    PropertyPath path;
    for (unsigned i = 0; i < count && !s.overrun(); ++i)
        path.push_back(static_cast<uint16_t>(s.readShort()));
    return path;
}

template <typename T>
T* make(DecodedRequest& d)
{
    auto* r = new T;
    d.request.reset(r);
    return r;
}

void readEntry(FileSystemEntryRequest& r, AmbervaultRxMessageStream& s)
{
    r.isFolder = s.readBool();
    r.path = AmbervaultRequest::readString(s);
}

// Reads the fields after the request id; false for a type that is no request.
bool readFields(DecodedRequest& d, AmbervaultRxMessageStream& s)
{
    switch (d.type) {
    case WhoAmIRequestType:
        make<WhoAmIRequest>(d);
        return true;
    case FileSystemEntryInfoRequestType:
        readEntry(*make<FileSystemEntryInfoRequest>(d), s);
        return true;
    case FileSystemEntryCreateRequestType: {
        auto* r = make<FileSystemEntryCreateRequest>(d);
        readEntry(*r, s);
        r->overwrite = s.readBool();
        return true;
    }
    case FileSystemEntryMoveRequestType: {
        auto* r = make<FileSystemEntryMoveRequest>(d);
        readEntry(*r, s);
        r->destination = AmbervaultRequest::readString(s);
        r->copy = s.readBool();
        r->overwrite = s.readBool();
        return true;
    }
    case FileSystemEntryDeleteRequestType: {
        auto* r = make<FileSystemEntryDeleteRequest>(d);
        readEntry(*r, s);
        r->recursive = s.readBool();
        r->unused = s.readBool();
        return true;
    }
    case FileOpenRequestType: {
        auto* r = make<FileOpenRequest>(d);
        r->path = AmbervaultRequest::readString(s);
        r->read = static_cast<uint8_t>(s.readByte()) == 1;
        r->mode = s.readByte();
        return true;
    }
    case FileReadRequestType: {
        auto* r = make<FileReadRequest>(d);
        r->handle = s.readInt64();
        r->count = static_cast<uint32_t>(s.readInt());
        return true;
    }
    case FileWriteRequestType: {
        auto* r = make<FileWriteRequest>(d);
        r->handle = s.readInt64();
        r->count = static_cast<uint32_t>(s.readInt());
        r->data = s.GetRawData(r->count);
        return true;
    }
    case FileSeekRequestType: {
        auto* r = make<FileSeekRequest>(d);
        r->handle = s.readInt64();
        r->offset = s.readInt64();
        r->origin = s.readByte();
        return true;
    }
    case FileCloseRequestType:
        make<FileCloseRequest>(d)->handle = s.readInt64();
        return true;
    case FolderContentsRequestType:
        make<FolderContentsRequest>(d)->path = AmbervaultRequest::readString(s);
        return true;
    case GetPropertiesRequestType:
        make<GetPropertiesRequest>(d)->path = readPath(s);
        return true;
    case SetPropertyRequestType: {
        auto* r = make<SetPropertyRequest>(d);
        r->path = readPath(s);
        r->id = static_cast<uint16_t>(s.readShort());
        if (PropertyIDs::isStringProperty(r->id))
            r->stringValue = AmbervaultRequest::readString(s);
        else
            r->intValue = s.readInt();
        return true;
    }
    case IssueCommandRequestType: {
        auto* r = make<IssueCommandRequest>(d);
        r->command = s.readShort();
        r->argument = s.readInt64();
        return true;
    }
    case ProcessLaunchRequestType: {
        auto* r = make<ProcessLaunchRequest>(d);
        r->path = AmbervaultRequest::readString(s);
        int32_t count = s.readInt();
        // Every argument takes at least its 4 count bytes, so the frame bounds the loop.
        for (int32_t i = 0; i < count && !s.overrun(); ++i)
            r->arguments.push_back(AmbervaultRequest::readString(s));
        r->unused = s.readBool();
        return true;
    }
    case EndPointDisconnectRequestType:
        make<EndPointDisconnectRequest>(d);
        return true;
    case GetPropertyRequestType: {
        auto* r = make<GetPropertyRequest>(d);
        r->path = readPath(s);
        r->id = static_cast<uint16_t>(s.readShort());
        return true;
    }
    case GetMacAddressRequestType:
        make<GetMacAddressRequest>(d);
        return true;
    case GetIPAddressRequestType:
        make<GetIPAddressRequest>(d);
        return true;
    default:
        return false;
    }
}

}

DecodedRequest decodeRequest(AmbervaultRxMessageStream& s)
{
    DecodedRequest d;
    d.type = static_cast<uint16_t>(s.readShort());
    s.readInt(); // payload length, already checked by the stream
    d.requestId = s.readInt();
    bool idRead = !s.overrun();
    if (!readFields(d, s)) {
        d.status = DecodedRequest::Unknown;
        if (!idRead)
            d.requestId = 0;
        return d;
    }
    if (s.overrun()) {
        d.status = DecodedRequest::Malformed;
        d.request.reset();
        if (!idRead)
            d.requestId = 0;
        return d;
    }
    d.request->requestId = d.requestId;
    d.status = DecodedRequest::Known;
    return d;
}

// ---- Serialisation ----

int AmbervaultResponse::serializePayload(AmbervaultTxMessageStream& stream) const
{
    stream.writeInt(requestId);
    return serializeResponsePayload(stream);
}

int WhoAmIResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    stream.writeShort(static_cast<int16_t>(productId));
    stream.writeShort(static_cast<int16_t>(productVersion));
    stream.writeShort(1);
    stream.writeShort(4096);
    stream.writeString("No GUIDs for Quillfarth");
    stream.writeString("Quillfarth");
    return 0;
}

int FailureResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    stream.writeString(message);
    return 0;
}

namespace {
void writeTime(AmbervaultTxMessageStream& stream, const Time& t)
{
    stream.writeShort(static_cast<int16_t>(t.getYear()));
    stream.writeByte(static_cast<char>(t.getMonth()));
    stream.writeByte(static_cast<char>(t.getDayOfMonth()));
    stream.writeByte(static_cast<char>(t.getHours()));
    stream.writeByte(static_cast<char>(t.getMinutes()));
}
}

int FileSystemEntryInfoResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    File f(path);
    stream.writeBool(isFolder);
    stream.writeString(path);
    stream.writeBool(f.exists());
    stream.writeInt64(f.getSize());
    stream.writeBool(!f.hasWriteAccess());
    stream.writeBool(false);
    writeTime(stream, f.getCreationTime());
    writeTime(stream, f.getLastModificationTime());
    writeTime(stream, f.getLastAccessTime());
    return 0;
}

int FolderContentsResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    DIR* dir = ::opendir(platform::hostPath(path).c_str());
    if (!dir)
        return errno;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                int error = errno;
                ::closedir(dir);
                return error;
            }
            break;
        }
        std::string name = entry->d_name;
        File child(path + File::separatorString + name);
        if (!child.exists()) {
            int error = errno != 0 ? errno : EIO;
            ::closedir(dir);
            return error;
        }
        if (!child.isDirectory())
            files.push_back(name);
        else if (name != "." && name != "..")
            folders.push_back(name);
    }
    if (::closedir(dir) != 0) {
        consolePrint("closedir(dir) failed\n");
        return errno;
    }
    stream.writeInt(static_cast<int32_t>(files.size()));
    for (const auto& name : files)
        stream.writeString(name);
    stream.writeInt(static_cast<int32_t>(folders.size()));
    for (const auto& name : folders)
        stream.writeString(name);
    return 0;
}

int FileOpenResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    stream.writeInt64(handle);
    stream.writeInt64(size);
    return 0;
}

int FileReadResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0)
        return errno;
    int64_t left = static_cast<int64_t>(st.st_size) - static_cast<int64_t>(position);
    int64_t wanted = std::min<int64_t>(count, std::max<int64_t>(left, 0));
    // The count is clamped to what the frame holds before anything is read, so the file
    // position moves by exactly the bytes sent.
    int64_t room = static_cast<int64_t>(stream.freeSpace()) - 12;
    uint32_t sent = static_cast<uint32_t>(std::max<int64_t>(0, std::min(wanted, room)));
    stream.writeInt64(fd);
    stream.writeInt(static_cast<int32_t>(sent));
    uint32_t got = 0;
    while (got < sent) {
        int n = stream.writeFromFile(fd, sent - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        got += static_cast<uint32_t>(n);
    }
    return 0;
}

int GetPropertiesResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    stream.writeShort(static_cast<int16_t>(intProperties.size()));
    for (const auto& [id, value] : intProperties) {
        stream.writeShort(static_cast<int16_t>(id));
        stream.writeInt(value);
    }
    stream.writeShort(static_cast<int16_t>(stringProperties.size()));
    for (const auto& [id, value] : stringProperties) {
        stream.writeShort(static_cast<int16_t>(id));
        stream.writeString(value);
    }
    return 0;
}

int GetIntPropertyResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    stream.writeShort(static_cast<int16_t>(id));
    stream.writeInt(value);
    return 0;
}

int GetStringPropertyResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    stream.writeShort(static_cast<int16_t>(id));
    stream.writeString(value);
    return 0;
}

int ProcessLaunchResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    stream.writeInt64(pid);
    return 0;
}

bool EthernetAddressSource::macAddress(unsigned char mac[6])
{
    return ethernet_macaddr(mac) == 1;
}

bool EthernetAddressSource::ipAddress(char text[16])
{
    return ethernet_ipaddr(text) == 1;
}

int GetMacAddressResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    unsigned char mac[6] = {};
    if (!source.macAddress(mac))
        return 1;
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    stream.write(text, sizeof text);
    return 0;
}

int GetIPAddressResponse::serializeResponsePayload(AmbervaultTxMessageStream& stream) const
{
    char text[16];
    if (!source.ipAddress(text))
        return 1;
    stream.write(text, sizeof text);
    return 0;
}

int ProcessTerminatedNotification::serializePayload(AmbervaultTxMessageStream& stream) const
{
    stream.writeInt64(pid);
    stream.writeInt(exitStatus);
    return 0;
}

int EventNotification::serializePayload(AmbervaultTxMessageStream& stream) const
{
    stream.writeInt(id);
    stream.writeInt64(static_cast<int64_t>(value));
    return 0;
}

void PropertyChangedNotification::serializeHead(AmbervaultTxMessageStream& stream) const
{
    stream.writeByte(static_cast<char>(path.size()));
    for (int16_t element : path)
        stream.writeShort(element);
    stream.writeShort(static_cast<int16_t>(id));
}

int IntPropertyChangedNotification::serializePayload(AmbervaultTxMessageStream& stream) const
{
    if (id < 0 || id > PropertyIDs::lastIntProperty)
        return -1;
    serializeHead(stream);
    stream.writeInt(value);
    return 0;
}

int StringPropertyChangedNotification::serializePayload(AmbervaultTxMessageStream& stream) const
{
    if (!PropertyIDs::isStringProperty(static_cast<unsigned>(id)))
        return -1;
    serializeHead(stream);
    stream.writeString(value);
    return 0;
}

}
