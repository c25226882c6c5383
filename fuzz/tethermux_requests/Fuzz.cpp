// Executes the requests of the USB link: the input is a run of frames as the host sends
// them (frame assembly has its own target), and each is handled by the connection
// (File, FileSystem and Property requests with the host's paths, names and counts) in a
// temporary root holding a few files and folders. Every frame the connection sends must
// be a whole frame whose header gives its length, and every request but a command gets an
// answer.
//
// The bridge gives the host the whole file system by design; so that no input can touch
// the machine running the target, a request naming a path that is not absolute or that
// has a ".." step is not executed, nor are process launches and the end-point disconnect
// (which starts the shutdown script).
#include "fuzz/Check.h"
#include "fuzz/TempRoot.h"
#include "platform/core/Paths.h"
#include "platform/usb/UsbCdcDriver.h"
#include "programs/tethermux/Connection.h"
#include "programs/tethermux/Console.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using fuzzcheck::check;

namespace {

class Network : public tethermux::NetworkAddressSource {
public:
    bool macAddress(unsigned char mac[6]) override
    {
        std::memcpy(mac, "\x00\x1a\x2b\x3c\x4d\x5e", 6);
        return true;
    }
    bool ipAddress(char text[16]) override
    {
        std::memcpy(text, "10.0.0.5", 9);
        return true;
    }
};

// The link: checks and counts every frame the connection sends.
class Link : public platform::RilboxDriver {
public:
    int Start() override { return 0; }
    void Stop() override {}
    int Write(const unsigned char* data, unsigned long len) override
    {
        check(len >= tethermux::frameHeaderSize && len <= tethermux::frameSize, "a sent frame has a bad size");
        const unsigned long payload = data[2] | data[3] << 8 | data[4] << 16 | static_cast<unsigned long>(data[5]) << 24;
        check(payload == len - tethermux::frameHeaderSize, "a sent frame's header disagrees with its length");
        ++frames;
        return 0;
    }
    unsigned frames = 0;
};

bool safePath(const std::string& path)
{
    if (path.empty())
        return true;
    if (path[0] != '/')
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

// Whether the request may run here, decoded from a copy of the frame.
bool allowed(const tethermux::DecodedRequest& d)
{
    using namespace tethermux;
    if (d.status != DecodedRequest::Known)
        return true;
    if (d.type == ProcessLaunchRequestType || d.type == EndPointDisconnectRequestType)
        return false;
    const AmbervaultRequest* r = d.request.get();
    if (auto* move = dynamic_cast<const FileSystemEntryMoveRequest*>(r))
        if (!safePath(move->destination))
            return false;
    if (auto* entry = dynamic_cast<const FileSystemEntryRequest*>(r))
        return safePath(entry->path);
    if (auto* folder = dynamic_cast<const FolderContentsRequest*>(r))
        return safePath(folder->path);
    if (auto* open = dynamic_cast<const FileOpenRequest*>(r))
        return safePath(open->path);
    return true;
}

void write(const std::string& unitPath, const std::string& contents)
{
    const std::filesystem::path host = platform::hostPath(unitPath);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << contents;
}

// A fresh root: a few files and folders for the requests to find.
void prepareRoot()
{
    const std::string& dir = fuzzcheck::temporaryRoot();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(entry.path(), ec);
    write("/mnt/nandfs/usr/config.txt", "name=unit\n");
    write("/mnt/nandfs/usr/xml/a.xml", "<a/>");
    write("/mnt/sdfs/log/0.log", std::string(300, 'x'));
    std::filesystem::create_directories(platform::hostPath("/mnt/sdfs/empty"), ec);
}

struct Bridge {
    Bridge()
        : connection(std::make_shared<Network>())
    {
        tethermux::setConsoleSink([](const std::string&) {});
        connection.SetPort(&link);
        connection.SetIntProperty(1, 7, true);
        connection.SetStringProperty(tethermux::PropertyIDs::firstStringProperty, "Vantle", true);
    }
    Link link;
    tethermux::AmbervaultConnection connection;
};

// The handle field of a File read, write, seek or close request.
bool hasHandle(uint16_t type)
{
    using namespace tethermux;
    return type == FileReadRequestType || type == FileWriteRequestType || type == FileSeekRequestType
        || type == FileCloseRequestType;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tethermux;
    static Bridge* bridge = new Bridge;
    prepareRoot();
    // Descriptors of the files opened so far, in order: a handle below 16 in a request
    // names one of them, so that inputs reach open files whatever numbers they got.
    std::vector<int> opened;
    size_t at = 0;
    while (size - at >= frameHeaderSize) {
        const uint32_t payload = data[at + 2] | data[at + 3] << 8 | data[at + 4] << 16 | uint32_t(data[at + 5]) << 24;
        if (payload > maxPayloadSize || payload > size - at - frameHeaderSize)
            break;
        std::vector<unsigned char> bytes(data + at, data + at + frameHeaderSize + payload);
        at += bytes.size();
        const uint16_t type = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        if (hasHandle(type) && bytes.size() >= 18 && !opened.empty() && bytes[10] < 16
            && std::all_of(bytes.begin() + 11, bytes.begin() + 18, [](unsigned char c) { return c == 0; })) {
            const int fd = opened[bytes[10] % opened.size()];
            for (int i = 0; i < 4; ++i)
                bytes[10 + i] = static_cast<unsigned char>(fd >> (8 * i));
        }
        AmbervaultRxMessageStream frame;
        AmbervaultRxMessageStream copy;
        check(frame.write(bytes.data(), static_cast<unsigned>(bytes.size())) == bytes.size() && frame.IsValid(),
              "a whole frame was not taken");
        copy.write(bytes.data(), static_cast<unsigned>(bytes.size()));
        DecodedRequest d = decodeRequest(copy);
        if (!allowed(d))
            continue;
        const std::set<int> before = bridge->connection.openDescriptors();
        const unsigned sent = bridge->link.frames;
        bridge->connection.ProcessMessage(&frame);
        check(type == IssueCommandRequestType || bridge->link.frames > sent, "a request got no answer");
        for (int fd : bridge->connection.openDescriptors())
            if (!before.count(fd))
                opened.push_back(fd);
    }
    // The host goes away: every file opened for it is closed.
    bridge->connection.Reset();
    check(bridge->connection.openDescriptors().empty(), "a file of the host stayed open");
    return 0;
}
