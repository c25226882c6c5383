#include "platform/spi/Spi.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREAD_SANITIZER 1
#endif
#endif

namespace spi = platform::spi;

namespace {

struct Recorder : spi::Device {
    std::vector<unsigned> words;
    std::vector<std::uint8_t> bytes;
    bool refuseConfig = false;

    bool configure(const spi::Config&) override { return !refuseConfig; }
    int write(unsigned word, const std::uint8_t* data, std::size_t length) override
    {
        words.push_back(word);
        bytes.insert(bytes.end(), data, data + length);
        return static_cast<int>(length);
    }
    int read(unsigned word, std::uint8_t* data, std::size_t capacity) override
    {
        words.push_back(word);
        for (std::size_t i = 0; i < capacity && i < 3; ++i)
            data[i] = static_cast<std::uint8_t>(0xA0 + i);
        return capacity < 3 ? static_cast<int>(capacity) : 3;
    }
};

}

TEST(Spi, OpensOnlyTheUnitBuses)
{
    errno = 0;
    EXPECT_EQ(spi::open("/dev/spi7"), -1);
    EXPECT_EQ(errno, ENOENT);
    spi::setPresent("/dev/spi1", false);
    EXPECT_EQ(spi::open("/dev/spi1"), -1);
    EXPECT_EQ(errno, ENODEV);
    spi::setPresent("/dev/spi1", true);
    int h = spi::open("/dev/spi1");
    EXPECT_GT(h, 0);
    EXPECT_EQ(spi::close(h), 0);
    EXPECT_EQ(spi::close(h), -1);
}

TEST(Spi, RoutesEachDeviceWordToItsPeer)
{
    Recorder three, zero;
    spi::connect(spi::kBus1, 3, &three);
    spi::connect(spi::kBus1, 0, &zero);
    int h = spi::open(spi::kBus1);

    spi::Config config;
    config.mode = 0x1008;
    config.clockRate = 50000000;
    EXPECT_EQ(spi::setConfig(h, 3, config), 0);
    EXPECT_EQ(spi::configOf(spi::kBus1, 3).clockRate, 50000000u);
    const std::uint8_t frame[] = {1, 2};
    EXPECT_EQ(spi::write(h, 3 | 0x2000, frame, 2), 2);
    std::uint8_t in[128];
    EXPECT_EQ(spi::read(h, 0 | 0x1000, in, sizeof in), 3);
    EXPECT_EQ(in[0], 0xA0);
    EXPECT_EQ(three.words, std::vector<unsigned> {0x2003});
    EXPECT_EQ(zero.words, std::vector<unsigned> {0x1000});

    // A device without a peer, a refused configuration and a bad handle fail.
    EXPECT_EQ(spi::write(h, 1, frame, 2), -1);
    EXPECT_EQ(errno, ENODEV);
    three.refuseConfig = true;
    EXPECT_EQ(spi::setConfig(h, 3, config), -1);
    EXPECT_EQ(spi::write(12345, 3, frame, 2), -1);
    EXPECT_EQ(spi::commandRead(h, 3, frame, 1, in, 4), -1);   // the default peer refuses

    spi::disconnect(spi::kBus1, 3);
    spi::disconnect(spi::kBus1, 0);
    EXPECT_EQ(spi::write(h, 3, frame, 2), -1);
    spi::close(h);
}

TEST(Spi, AHandleIsNeverGivenTwiceAndOpenHandlesAreBounded)
{
    Recorder peer;
    spi::connect(spi::kBus0, 2, &peer);
    const std::uint8_t frame[] = {7};

    int first = spi::open(spi::kBus0);
    ASSERT_GT(first, 0);
    ASSERT_EQ(spi::close(first), 0);
    // Every later handle is another number: the closed one stays closed.
    std::vector<int> open;
    for (int i = 0; i < 1024; ++i) {
        int h = spi::open(spi::kBus0);
        ASSERT_GT(h, 0);
        ASSERT_NE(h, first);
        open.push_back(h);
    }
    EXPECT_EQ(spi::open(spi::kBus0), -1);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(spi::write(first, 2, frame, 1), -1);
    EXPECT_EQ(errno, EBADF);
    for (int h : open)
        ASSERT_EQ(spi::write(h, 2, frame, 1), 1);

    // A freed slot is taken again under a new number.
    ASSERT_EQ(spi::close(open[5]), 0);
    int again = spi::open(spi::kBus0);
    ASSERT_GT(again, 0);
    EXPECT_NE(again, open[5]);
    EXPECT_EQ(spi::write(open[5], 2, frame, 1), -1);
    EXPECT_EQ(spi::write(again, 2, frame, 1), 1);

    open[5] = again;
    for (int h : open)
        spi::close(h);
    spi::disconnect(spi::kBus0, 2);
}

#ifdef THREAD_SANITIZER
namespace {

// A peer that takes a lock of the test's own while the bus is held for its transfer.
struct Locking : spi::Device {
    std::mutex& held;
    explicit Locking(std::mutex& m) : held(m) {}
    int write(unsigned, const std::uint8_t*, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(held);
        return static_cast<int>(length);
    }
};

// The bus's lock taken before the test's lock on one thread and after it on another:
// never at the same time, so nothing deadlocks, but the order is inverted.
void invertTheBusLockOrder()
{
    std::mutex mine;
    Locking locking(mine);
    Recorder plain;
    spi::connect(spi::kBus1, 4, &locking);
    spi::connect(spi::kBus1, 5, &plain);
    const int h = spi::open(spi::kBus1);
    const std::uint8_t frame[] = {1};
    std::thread([&] { spi::write(h, 4, frame, 1); }).join();
    std::thread([&] {
        std::lock_guard<std::mutex> lock(mine);
        spi::write(h, 5, frame, 1);
    }).join();
    std::exit(0);
}

}

// ThreadSanitizer sees the simulated hardware's locks: it checks the order they are taken in
// beside the program's own.
TEST(Spi, ThreadSanitizerChecksTheOrderOfTheBusLock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(invertTheBusLockOrder(), "lock-order-inversion");
}
#endif
