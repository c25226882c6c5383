#include "platform/core/Paths.h"
#include "platform/serial/PtyPeer.h"
#include "platform/serial/SerialDevice.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Collects what the peer receives, for the test thread to wait on.
struct Collector {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<unsigned char> bytes;

    void add(const unsigned char* data, std::size_t length)
    {
        std::lock_guard<std::mutex> lock(mutex);
        bytes.insert(bytes.end(), data, data + length);
        changed.notify_all();
    }
    std::vector<unsigned char> waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, 5s, [&] { return bytes.size() >= count; });
        return bytes;
    }
};

std::vector<unsigned char> readAtLeast(int fd, std::size_t count)
{
    std::vector<unsigned char> got;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        unsigned char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.insert(got.end(), buffer, buffer + n);
        else
            platform::waitReadable(fd, 10ms);
    }
    return got;
}

TEST(SerialDevice, PeerIsPublishedUnderTheUnitNameAndRemovedOnClose)
{
    testsupport::TempRoot root;
    std::string link = root.dir() + "/dev/ser5";
    {
        platform::PtyPeer peer;
        peer.open("/dev/ser5");
        EXPECT_EQ(peer.linkPath(), link);
        EXPECT_EQ(platform::serialDevicePath("/dev/ser5"), link);
        EXPECT_EQ(std::filesystem::read_symlink(link), peer.terminalPath());
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

// A link left behind by a process that ended names a terminal number the system hands
// out again: it is never opened. Only a link to the terminal it was made for is.
TEST(SerialDevice, StaleOrForeignLinksAreNotOpened)
{
    testsupport::TempRoot root;
    platform::PtyPeer peer;
    peer.open("/dev/ser5");
    const int fresh = platform::openSerialDevice("/dev/ser5", O_RDWR | O_NONBLOCK);
    EXPECT_GE(fresh, 0) << "the peer's own link";
    if (fresh >= 0)
        ::close(fresh);

    // The same terminal behind a link older than the terminal: its number was reused.
    std::filesystem::create_directories(root.dir() + "/dev");
    const std::string older = root.dir() + "/dev/ser3";
    std::filesystem::create_symlink(peer.terminalPath(), older);
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, older.c_str(), longAgo, AT_SYMLINK_NOFOLLOW));
    root.write("/dev/file", "not a terminal");
    std::filesystem::create_symlink(root.dir() + "/dev/file", root.dir() + "/dev/ser4");
    std::filesystem::create_symlink("/dev/pts/999999", root.dir() + "/dev/ser6");
    for (const char* device : {"/dev/ser3", "/dev/ser4", "/dev/ser6"}) {
        errno = 0;
        const int fd = platform::openSerialDevice(device, O_RDWR | O_NONBLOCK);
        EXPECT_EQ(fd, -1) << device;
        EXPECT_EQ(errno, ENXIO) << device;
        if (fd >= 0)
            ::close(fd);
    }
}

TEST(SerialDevice, PeerRefusesToWorkWithoutARoot)
{
    std::string before = platform::root();
    platform::setRoot("");
    platform::PtyPeer peer;
    EXPECT_THROW(peer.open("/dev/ser5"), std::runtime_error);
    platform::setRoot(before);
}

// Every byte value crosses the link unchanged in both directions, without waiting
// for a line end: carriage returns, control characters, XON/XOFF, DEL and 0xFF included.
TEST(SerialDevice, RawModePassesEveryByteBothWays)
{
    testsupport::TempRoot root;
    platform::PtyPeer peer;
    Collector received;
    peer.open("/dev/ser5");
    peer.start([&](const unsigned char* d, std::size_t n) { received.add(d, n); });

    int fd = platform::openSerialDevice("/dev/ser5", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    std::vector<unsigned char> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<unsigned char>(i);

    ASSERT_TRUE(peer.send(all.data(), all.size()));
    EXPECT_EQ(readAtLeast(fd, all.size()), all);

    ASSERT_EQ(::write(fd, all.data(), all.size()), 256);
    EXPECT_EQ(received.waitFor(all.size()), all);
    ::close(fd);
}

TEST(SerialDevice, MissingDeviceFailsToOpen)
{
    testsupport::TempRoot root;
    EXPECT_EQ(platform::openSerialDevice("/dev/ser3", O_RDWR | O_NONBLOCK), -1);
}

TEST(SerialDevice, WaitReadableReturnsOnInputAndOtherwiseSpendsTheTimeout)
{
    testsupport::TempRoot root;
    platform::PtyPeer peer;
    peer.open("/dev/ser5");
    int fd = platform::openSerialDevice("/dev/ser5", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    // A closed port still paces the caller.
    auto start = std::chrono::steady_clock::now();
    platform::waitReadable(-1, 20ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);

    // Waiting input ends the wait long before a generous timeout.
    ASSERT_TRUE(peer.send("x"));
    start = std::chrono::steady_clock::now();
    platform::waitReadable(fd, 30s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    char c = 0;
    EXPECT_EQ(::read(fd, &c, 1), 1);
    EXPECT_EQ(c, 'x');

    // A line whose far end hung up is readable at once, and a read finds nothing: a
    // wait that missed it would outlast the test's time limit.
    peer.close();
    platform::waitReadable(fd, std::chrono::hours(1));
    EXPECT_LE(::read(fd, &c, 1), 0);
    ::close(fd);
}

}
