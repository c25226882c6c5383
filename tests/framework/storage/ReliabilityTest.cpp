// A writer process killed in the middle of a stream of block writes must leave a
// store that opens and holds every block whose write had returned success.
#include "framework/storage/SqliteDatabase.h"
#include "framework/storage/VornStorage.h"

#include "platform/core/Paths.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const unsigned NAMES = 40;

std::string nameFor(unsigned i)
{
    return "block" + std::to_string(i % NAMES);
}

// Values differ in size so that writes touch varying numbers of pages.
std::string valueFor(unsigned i)
{
    return std::to_string(i) + ":" + std::string((i * 997) % 6000, static_cast<char>('a' + i % 26));
}

// Runs in the child: writes without end and reports each acknowledged write.
[[noreturn]] void writeForever(const std::string& path, int ackFd)
{
    VornStorage::SQLiteDataBlockProvider store(path);
    for (unsigned i = 0;; ++i) {
        if (store.setBlockFromString(nameFor(i), valueFor(i))) {
            std::string line = std::to_string(i) + "\n";
            if (write(ackFd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                _exit(2);
        }
    }
}

TEST(StoreReliabilityTest, AKilledWriterLosesNoAcknowledgedBlock)
{
    testsupport::TempRoot root;
    const std::string path = "/mnt/nandfs/usr/config.db";
    root.prepare(path);
    {
        VornStorage::SQLiteDataBlockProvider store(path);
        ASSERT_TRUE(store.setBlockFromString("seed", "before"));
    }

    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        writeForever(path, fds[1]);
    }
    close(fds[1]);

    // Let a good number of writes through, then kill the writer wherever it is.
    std::string acks;
    size_t lines = 0;
    char buffer[4096];
    while (lines < 300) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0)
            break;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        acks.append(buffer, static_cast<size_t>(n));
        lines = static_cast<size_t>(std::count(acks.begin(), acks.end(), '\n'));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    // Acknowledgements written before the kill count as well.
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        acks.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    ASSERT_GE(lines, 300u);

    std::map<std::string, unsigned> lastAcknowledged;
    for (size_t start = 0, end; (end = acks.find('\n', start)) != std::string::npos; start = end + 1) {
        unsigned i = static_cast<unsigned>(std::stoul(acks.substr(start, end - start)));
        lastAcknowledged[nameFor(i)] = i;
    }

    // The store opens, is intact and holds each block as last acknowledged, or
    // as written by a later write that finished before the kill.
    VornStorage::SQLiteDataBlockProvider store(path);
    ASSERT_TRUE(store.isOpen());
    sqlite3* check = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(platform::hostPath(path).c_str(), &check));
    EXPECT_EQ(SQLITE_OK, VornStorage::checkBlockStore(check));
    sqlite3_close(check);

    std::string text;
    ASSERT_TRUE(store.getBlockAsString("seed", text));
    EXPECT_EQ("before", text);
    for (const auto& [name, acknowledged] : lastAcknowledged) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(store.getBlockAsString(name, text));
        unsigned stored = static_cast<unsigned>(std::stoul(text.substr(0, text.find(':'))));
        EXPECT_EQ(valueFor(stored), text);
        EXPECT_EQ(name, nameFor(stored));
        EXPECT_GE(stored, acknowledged);
    }
}

}
