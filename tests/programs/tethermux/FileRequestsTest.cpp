// File-system entry, folder and file access requests through the simulated desktop tool.
#include "tests/programs/tethermux/BridgeFixture.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using sim::FrameBuilder;
using tethermuxtest::Bridge;
namespace msg = sim::msg;
namespace fs = std::filesystem;

bool isDir(const std::string& unitPath)
{
    return fs::is_directory(platform::hostPath(unitPath));
}

bool exists(const std::string& unitPath)
{
    return fs::exists(fs::symlink_status(platform::hostPath(unitPath)));
}

TEST_F(Bridge, FolderListingNamesFilesAndFoldersApart)
{
    root_.write("/mnt/nandfs/usr/a.txt", "a");
    root_.write("/mnt/nandfs/usr/b.db", "bb");
    root_.write("/mnt/nandfs/usr/xml/c.xml", "c");
    auto reply = tool_.folderContents("/mnt/nandfs/usr");
    ASSERT_TRUE(reply);
    ASSERT_EQ(msg::FolderContentsResponse, reply->type());
    auto listing = sim::DesktopTool::listing(*reply);
    std::sort(listing.files.begin(), listing.files.end());
    EXPECT_EQ((std::vector<std::string> { "a.txt", "b.db" }), listing.files);
    EXPECT_EQ((std::vector<std::string> { "xml" }), listing.folders);

    EXPECT_EQ("The folder does not exist.", failureOf(tool_.folderContents("/mnt/nandfs/usr/a.txt")));
    EXPECT_EQ("The folder does not exist.", failureOf(tool_.folderContents("/mnt/nowhere")));
}

TEST_F(Bridge, AListingThatDoesNotFitAFrameIsRefused)
{
    // 60 names of 150 bytes take more than one frame.
    for (int i = 0; i < 60; ++i)
        root_.write("/mnt/sdfs/big/" + std::to_string(100 + i) + std::string(147, 'n'), "");
    EXPECT_EQ("The reply does not fit in one message.", failureOf(tool_.folderContents("/mnt/sdfs/big")));
    EXPECT_EQ(std::string::npos, console_.text().find("Buffer full")); // nothing sent cut short
}

TEST_F(Bridge, AFolderWithADanglingLinkCannotBeListed)
{
    root_.write("/mnt/sdfs/d/file", "x");
    fs::create_symlink(root_.dir() + "/nowhere", platform::hostPath("/mnt/sdfs/d/broken"));
    EXPECT_EQ("No such file or directory", failureOf(tool_.folderContents("/mnt/sdfs/d")));
}

TEST_F(Bridge, EntryInformation)
{
    setenv("TZ", "UTC", 1);
    tzset();
    root_.write("/mnt/sdfs/f.bin", std::string(1234, 'q'));
    auto info = tool_.entryInfo("/mnt/sdfs/f.bin", false);
    ASSERT_TRUE(info);
    ASSERT_EQ(msg::EntryInfoResponse, info->type());
    auto r = info->fields();
    EXPECT_FALSE(r.boolean());
    EXPECT_EQ("/mnt/sdfs/f.bin", r.string());
    EXPECT_TRUE(r.boolean());
    EXPECT_EQ(1234, r.i64());
    EXPECT_FALSE(r.boolean()); // writable
    EXPECT_FALSE(r.boolean());
    EXPECT_GE(r.u16(), 2020); // creation year
    EXPECT_EQ(16u, r.remaining());

    auto missing = tool_.entryInfo("/mnt/sdfs/none", true);
    ASSERT_TRUE(missing);
    ASSERT_EQ(msg::EntryInfoResponse, missing->type());
    auto m = missing->fields();
    EXPECT_TRUE(m.boolean());
    EXPECT_EQ("/mnt/sdfs/none", m.string());
    EXPECT_FALSE(m.boolean());
    EXPECT_EQ(0, m.i64());
    m.boolean();
    m.boolean();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1970, m.u16());
        EXPECT_EQ(0, m.u8());
        EXPECT_EQ(1, m.u8());
        EXPECT_EQ(0, m.u8());
        EXPECT_EQ(0, m.u8());
    }

    EXPECT_EQ("Entry type does not match request type", failureOf(tool_.entryInfo("/mnt/sdfs", false)));
    EXPECT_EQ("Entry type does not match request type", failureOf(tool_.entryInfo("/mnt/sdfs/f.bin", true)));
    // A path too long for the reply is refused instead of sent cut short.
    EXPECT_EQ("The reply does not fit in one message.",
              failureOf(tool_.entryInfo("/mnt/" + std::string(8160, 'p'), false)));
}

TEST_F(Bridge, CreateEntries)
{
    root_.write("/mnt/sdfs/keep.txt", "kept");
    EXPECT_TRUE(tool_.createEntry("/mnt/sdfs/keep.txt", false, false)->isSuccess());
    EXPECT_EQ("kept", root_.read("/mnt/sdfs/keep.txt"));
    EXPECT_TRUE(tool_.createEntry("/mnt/sdfs/keep.txt", false, true)->isSuccess());
    EXPECT_EQ("", root_.read("/mnt/sdfs/keep.txt"));

    EXPECT_TRUE(tool_.createEntry("/mnt/sdfs/new/deep/file", false, false)->isSuccess());
    EXPECT_TRUE(exists("/mnt/sdfs/new/deep/file"));
    EXPECT_TRUE(tool_.createEntry("/mnt/sdfs/a/b/c", true, false)->isSuccess());
    EXPECT_TRUE(isDir("/mnt/sdfs/a/b/c"));

    EXPECT_EQ("The folder could not be created. Please check your permissions.",
              failureOf(tool_.createEntry("/mnt/sdfs/keep.txt", true, false)));

    root_.write("/mnt/sdfs/full/x", "x");
    EXPECT_TRUE(tool_.createEntry("/mnt/sdfs/full", true, true)->isSuccess());
    EXPECT_TRUE(isDir("/mnt/sdfs/full"));
    EXPECT_FALSE(exists("/mnt/sdfs/full/x"));
}

TEST_F(Bridge, CreateOverAnEntryThatCannotGoAnswersOnce)
{
    // A socket counts as a folder by its type bit, and rmdir cannot remove it.
    fs::create_directories(platform::hostPath("/mnt/sdfs"));
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string socketPath = platform::hostPath("/mnt/sdfs/sock");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    EXPECT_EQ("The folder already exists and cannot be overwritten.",
              failureOf(tool_.createEntry("/mnt/sdfs/sock", false, true)));
    EXPECT_FALSE(tool_.receiveFrame(100));
    ::close(fd);

    if (::geteuid() == 0)
        return; // permissions do not bind root
    root_.write("/mnt/sdfs/locked/f", "x");
    ::chmod(platform::hostPath("/mnt/sdfs/locked").c_str(), 0555);
    EXPECT_EQ("The file already exists and cannot be overwritten.",
              failureOf(tool_.createEntry("/mnt/sdfs/locked/f", false, true)));
    EXPECT_FALSE(tool_.receiveFrame(100));
    ::chmod(platform::hostPath("/mnt/sdfs/locked").c_str(), 0755);
}

TEST_F(Bridge, MoveAndCopyEntries)
{
    root_.write("/mnt/sdfs/src.txt", "payload");
    fs::create_directories(platform::hostPath("/mnt/nandfs"));
    EXPECT_TRUE(tool_.moveEntry("/mnt/sdfs/src.txt", "/mnt/sdfs/copy.txt", false, true, false)->isSuccess());
    EXPECT_EQ("payload", root_.read("/mnt/sdfs/src.txt"));
    EXPECT_EQ("payload", root_.read("/mnt/sdfs/copy.txt"));

    EXPECT_TRUE(tool_.moveEntry("/mnt/sdfs/src.txt", "/mnt/nandfs/moved.txt", false, false, false)->isSuccess());
    EXPECT_FALSE(exists("/mnt/sdfs/src.txt"));
    EXPECT_EQ("payload", root_.read("/mnt/nandfs/moved.txt"));

    root_.write("/mnt/sdfs/tree/a", "A");
    root_.write("/mnt/sdfs/tree/sub/b", "B");
    EXPECT_TRUE(tool_.moveEntry("/mnt/sdfs/tree", "/mnt/sdfs/tree2", true, true, false)->isSuccess());
    EXPECT_EQ("B", root_.read("/mnt/sdfs/tree2/sub/b"));
    EXPECT_TRUE(tool_.moveEntry("/mnt/sdfs/tree", "/mnt/nandfs/tree", true, false, false)->isSuccess());
    EXPECT_EQ("A", root_.read("/mnt/nandfs/tree/a"));
    EXPECT_FALSE(exists("/mnt/sdfs/tree"));

    EXPECT_EQ("The file or folder does not exist.",
              failureOf(tool_.moveEntry("/mnt/sdfs/none", "/mnt/sdfs/x", false, false, false)));
    EXPECT_EQ("The path is not a folder.",
              failureOf(tool_.moveEntry("/mnt/sdfs/copy.txt", "/mnt/sdfs/x", true, false, false)));
    EXPECT_EQ("The path is not a file.",
              failureOf(tool_.moveEntry("/mnt/sdfs/tree2", "/mnt/sdfs/x", false, false, false)));
    // A non-empty folder blocks a file moved onto it.
    EXPECT_EQ("The file could not be copied.",
              failureOf(tool_.moveEntry("/mnt/sdfs/copy.txt", "/mnt/sdfs/tree2", false, false, false)));
    EXPECT_EQ("payload", root_.read("/mnt/sdfs/copy.txt"));
    EXPECT_EQ("The folder could not be copied.",
              failureOf(tool_.moveEntry("/mnt/sdfs/tree2", "/mnt/sdfs/tree2/inside", true, true, false)));
}

TEST_F(Bridge, DeleteEntries)
{
    root_.write("/mnt/sdfs/f", "x");
    root_.write("/mnt/sdfs/d/inner", "y");
    EXPECT_EQ("The file does not exist.", failureOf(tool_.deleteEntry("/mnt/sdfs/none", false, false)));
    EXPECT_EQ("The folder does not exist.", failureOf(tool_.deleteEntry("/mnt/sdfs/none", true, false)));
    EXPECT_EQ("The folder could not be deleted.", failureOf(tool_.deleteEntry("/mnt/sdfs/d", true, false)));
    EXPECT_TRUE(exists("/mnt/sdfs/d/inner"));
    EXPECT_TRUE(tool_.deleteEntry("/mnt/sdfs/d", true, true)->isSuccess());
    EXPECT_FALSE(exists("/mnt/sdfs/d"));
    EXPECT_TRUE(tool_.deleteEntry("/mnt/sdfs/f", false, false)->isSuccess());
    EXPECT_FALSE(exists("/mnt/sdfs/f"));
}

TEST_F(Bridge, WriteAFileAndReadItBack)
{
    fs::create_directories(platform::hostPath("/mnt/sdfs"));
    int64_t w = open("/mnt/sdfs/data.bin", false, 0);
    ASSERT_GE(w, 0);
    EXPECT_TRUE(tool_.writeFile(w, "0123456789")->isSuccess());
    EXPECT_TRUE(tool_.writeFile(w, "abcdef")->isSuccess());
    EXPECT_TRUE(tool_.closeFile(w)->isSuccess());
    EXPECT_EQ("0123456789abcdef", root_.read("/mnt/sdfs/data.bin"));

    auto opened = tool_.openFile("/mnt/sdfs/data.bin", true, 1);
    ASSERT_TRUE(opened);
    ASSERT_EQ(msg::FileOpenResponse, opened->type());
    auto o = opened->fields();
    int64_t r = o.i64();
    EXPECT_EQ(16, o.i64());
    EXPECT_EQ("0123", read(r, 4));
    EXPECT_EQ("456789abcdef", read(r, 100)); // clamped to what is left
    EXPECT_EQ("", read(r, 100)); // at the end
    EXPECT_TRUE(tool_.seekFile(r, -3, 2)->isSuccess());
    EXPECT_EQ("def", read(r, 10));
    EXPECT_TRUE(tool_.seekFile(r, 2, 7)->isSuccess()); // any other origin is the start
    EXPECT_EQ("23", read(r, 2));
    EXPECT_TRUE(tool_.seekFile(r, 1, 1)->isSuccess());
    EXPECT_EQ("5", read(r, 1));
    EXPECT_EQ("Unable to seek file.", failureOf(tool_.seekFile(r, -100, 0)));
    // Only the low 32 bits of the offset count, as a signed number.
    EXPECT_TRUE(tool_.seekFile(r, (int64_t(7) << 32) | 4, 0)->isSuccess());
    EXPECT_EQ("4", read(r, 1));
    EXPECT_TRUE(tool_.seekFile(r, int64_t(0xFFFFFFFE), 1)->isSuccess()); // -2 from here
    EXPECT_EQ("345", read(r, 3));
    // The high 32 bits of a handle are not looked at.
    EXPECT_EQ("67", read(r | (int64_t(1) << 40), 2));
    EXPECT_TRUE(tool_.closeFile(r)->isSuccess());
    EXPECT_EQ("Invalid file descriptor.", failureOf(tool_.closeFile(r)));
    EXPECT_EQ("<Invalid file descriptor.>", read(r, 1));
    EXPECT_EQ("Invalid file descriptor.", failureOf(tool_.writeFile(r, "x")));
    EXPECT_EQ("Invalid file descriptor.", failureOf(tool_.seekFile(r, 0, 0)));
    // Descriptors the host did not open are refused.
    EXPECT_EQ("<Invalid file descriptor.>", read(0, 1));
}

TEST_F(Bridge, OpenModes)
{
    root_.write("/mnt/sdfs/old.txt", "old contents");
    EXPECT_EQ("Bad File Mode.", failureOf(tool_.openFile("/mnt/sdfs/old.txt", true, 2)));
    EXPECT_TRUE(connection_->openDescriptors().empty());
    EXPECT_EQ("No such file or directory", failureOf(tool_.openFile("/mnt/sdfs/missing", true, 1)));

    // Mode 0 truncates, even for reading.
    int64_t h = open("/mnt/sdfs/old.txt", true, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ("", root_.read("/mnt/sdfs/old.txt"));
    EXPECT_EQ("Bad file descriptor", failureOf(tool_.writeFile(h, "x")));
    int64_t created = open("/mnt/sdfs/created.txt", true, 0);
    EXPECT_GE(created, 0);
    EXPECT_TRUE(exists("/mnt/sdfs/created.txt"));
}

TEST_F(Bridge, AReadLargerThanAFrameIsClampedBeforeReading)
{
    std::string contents;
    for (int i = 0; i < 9000; ++i)
        contents += static_cast<char>('a' + i % 26);
    root_.write("/mnt/sdfs/large", contents);
    int64_t h = open("/mnt/sdfs/large", true, 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(contents.substr(0, 8170), read(h, 8171));
    // The position moved by exactly what was sent.
    EXPECT_EQ(contents.substr(8170), read(h, 8170));
}

TEST_F(Bridge, SizesAndOffsetsBeyondFourGigabytes)
{
    std::string host = root_.prepare("/mnt/sdfs/sparse");
    int fd = ::open(host.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const int64_t size = (int64_t(5) << 30) + 4;
    ASSERT_EQ(0, ::ftruncate(fd, size));
    ASSERT_EQ(4, ::pwrite(fd, "tail", 4, size - 4));
    ::close(fd);

    auto opened = tool_.openFile("/mnt/sdfs/sparse", true, 1);
    ASSERT_TRUE(opened);
    ASSERT_EQ(msg::FileOpenResponse, opened->type());
    auto o = opened->fields();
    int64_t h = o.i64();
    EXPECT_EQ(size, o.i64());
    // An offset is 32 bits: the far end is reached from the end.
    EXPECT_TRUE(tool_.seekFile(h, -4, 2)->isSuccess());
    EXPECT_EQ("tail", read(h, 100));

    auto info = tool_.entryInfo("/mnt/sdfs/sparse", false);
    ASSERT_TRUE(info);
    auto r = info->fields();
    r.boolean();
    r.string();
    r.boolean();
    EXPECT_EQ(size, r.i64());
}

TEST_F(Bridge, ASuspendClosesEveryFileOfTheHost)
{
    root_.write("/mnt/sdfs/f", "contents");
    int64_t a = open("/mnt/sdfs/f", true, 1);
    int64_t b = open("/mnt/sdfs/f", true, 1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(2u, connection_->openDescriptors().size());
    tool_.disconnect();
    ASSERT_TRUE(console_.waitFor("USB Removed\n"));
    EXPECT_TRUE(connection_->openDescriptors().empty());
    ASSERT_TRUE(tool_.connect(link_.hostSocketPath()));
    EXPECT_EQ("<Invalid file descriptor.>", read(a, 1));
    EXPECT_EQ("<Invalid file descriptor.>", read(b, 1));
}

}

namespace {

// A link that keeps every frame written to it.
class RecordingLink : public platform::RilboxDriver {
public:
    int Start() override { return 0; }
    void Stop() override {}
    int Write(const unsigned char* data, unsigned long len) override
    {
        frames.emplace_back(data, data + len);
        return 0;
    }
    // The failure text of the last frame, or "success".
    std::string lastOutcome() const
    {
        if (frames.empty())
            return "<none>";
        const auto& f = frames.back();
        if (f[0] == msg::SuccessResponse)
            return "success";
        std::vector<uint8_t> payload(f.begin() + 10, f.end());
        return sim::FrameReader(payload).string();
    }
    std::vector<std::vector<unsigned char>> frames;
};

// The read-only operation is reached by no message type; it is driven directly.
TEST(SetInfo, ReadOnlyAttributeOfFilesAndFolders)
{
    testsupport::TempRoot root;
    root.write("/mnt/sdfs/d/f", "x");
    RecordingLink link;
    tethermux::AmbervaultConnection connection;
    connection.SetPort(&link);
    auto setInfo = [&](const std::string& path, bool isFolder, bool readOnly, bool recursive) {
        tethermux::FileSystemEntrySetInfoRequest r;
        r.requestId = 1;
        r.path = path;
        r.isFolder = isFolder;
        r.readOnly = readOnly;
        r.recursive = recursive;
        connection.handleFileSystemEntrySetInfoRequest(r);
        return link.lastOutcome();
    };
    EXPECT_EQ("The file does not exist.", setInfo("/mnt/sdfs/d", false, true, false));
    EXPECT_EQ("The folder does not exist.", setInfo("/mnt/sdfs/d/f", true, true, false));
    EXPECT_EQ("success", setInfo("/mnt/sdfs/d", true, true, true));
    struct stat st {};
    ::stat(platform::hostPath("/mnt/sdfs/d/f").c_str(), &st);
    EXPECT_EQ(0u, st.st_mode & 0222);
    EXPECT_EQ("success", setInfo("/mnt/sdfs/d", true, false, true));
    EXPECT_EQ("The folder does not exist.", setInfo("/mnt/sdfs/none", true, true, false));
}

}
