#include "programs/fabkindler/Loader.h"
#include "platform/core/Paths.h"
#include "platform/serial/SerialDevice.h"
#include "sim/digboard/DigBoardSim.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fabkindler {
namespace {

using Board = sim::DigBoardSim;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.prepare("/mnt/nandfs/usr/x");
        board.start("/dev/ser5");
    }

    // The program itself, with its real settings. A run that has not ended after
    // `limit` is killed and reported with status -2.
    Outcome runProgram(std::chrono::seconds limit = std::chrono::seconds(240))
    {
        std::string outFile = root.dir() + "/stdout.txt";
        std::string errFile = root.dir() + "/stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string exe = FABKINDLER_EXE;
        std::string rootArg = root.dir();
        char* argv[] = {exe.data(), const_cast<char*>("-root"), rootArg.data(), nullptr};
        pid_t pid = 0;
        Outcome run;
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) == 0) {
            std::future<int> ended = std::async(std::launch::async, [pid] {
                int wstatus = 0;
                waitpid(pid, &wstatus, 0);
                return wstatus;
            });
            const bool inTime = ended.wait_for(limit) == std::future_status::ready;
            if (!inTime)
                kill(pid, SIGKILL);
            const int wstatus = ended.get();
            run.status = !inTime ? -2 : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        run.out = readHostFile(outFile);
        run.err = readHostFile(errFile);
        return run;
    }

    // The loader in this process, with shortened bounds.
    Outcome runHere(const LoaderSettings& settings)
    {
        std::ostringstream out;
        std::ostringstream err;
        Outcome run;
        run.status = runLoader(settings, out, err);
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    static LoaderSettings quick()
    {
        LoaderSettings s;
        s.timing.emptyReadWait = std::chrono::microseconds(20);
        s.restartAttempts = 1;
        return s;
    }

    std::string versionFile() { return root.read(kVersionFile); }

    testsupport::TempRoot root;
    Board board;
};

std::vector<unsigned char> testImage(std::size_t size)
{
    std::vector<unsigned char> image(size);
    unsigned x = 12345;
    for (auto& b : image) {
        x = x * 1103515245 + 12345;
        b = static_cast<unsigned char>(x >> 16);
    }
    if (size >= 4) {
        image[0] = 0x01;
        image[1] = 0x02;
        image[2] = 0x03;
        image[3] = 0x04;
    }
    return image;
}

void writeImage(testsupport::TempRoot& root, const std::vector<unsigned char>& image)
{
    root.write(kImageFile, std::string(image.begin(), image.end()));
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(LoaderTest, UpToDateBoardExitsWithoutTouchingFlash)
{
    root.write(kVersionFile, "12\n");
    board.setAppVersion(12);
    writeImage(root, testImage(600));

    Outcome run = runProgram();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Digital Board Updater Version 1\n");
    EXPECT_EQ(run.err, "Current Digital Board Version 12\n");
    EXPECT_EQ(board.updateRequests(), 0);
    EXPECT_EQ(board.pageWrites(), 0);
    EXPECT_TRUE(board.monitorCommands().empty());
    EXPECT_EQ(versionFile(), "12\n");
}

TEST_F(LoaderTest, ProgramsVerifiesAndRecordsA600ByteImage)
{
    // No version file: the update runs and the file is created.
    std::vector<unsigned char> image = testImage(600);
    writeImage(root, image);
    board.setAppVersion(3);
    board.setVersionAfterReset(4);
    board.setBusyPolls(2);
    board.fillFlash(0x00);

    Outcome run = runProgram();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "Didn't find /mnt/nandfs/usr/DigBoardVersion.txt\n"));
    EXPECT_TRUE(has(run.err, "Current Digital Board Version 3\nDigital Board File Version 255\n"
                             "!!!!!!!!!!!Need to erase the fDigital Board micro\n"));
    EXPECT_TRUE(has(run.err, "Ready to Program\n"));
    EXPECT_TRUE(has(run.err, "\n0\n1\n2\nProgram done\n"));
    EXPECT_TRUE(has(run.err, "Validating Digital Board Programming - Passed.\n"));
    EXPECT_TRUE(has(run.err, "Digital Board Program Done\n"));

    std::vector<unsigned char> flash = board.flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    // The rest of the last page is erased flash, not stale write-buffer contents.
    EXPECT_TRUE(std::all_of(flash.begin() + 600, flash.begin() + 768, [](unsigned char b) { return b == 0xFF; }));
    EXPECT_EQ(flash[768], 0x00);
    EXPECT_EQ(board.pageWrites(), 3);
    EXPECT_TRUE(board.bootsFromFlash());
    EXPECT_EQ(board.resets(), 1);
    EXPECT_EQ(board.mode(), Board::Mode::Application);

    std::vector<std::string> commands = board.monitorCommands();
    auto find = [&](const std::string& c) { return std::find(commands.begin(), commands.end(), c) - commands.begin(); };
    EXPECT_LT(find("W400000,04030201"), find("W400e0a04,5a000003"));
    EXPECT_LT(find("W400e0a04,5a000003"), find("W400e0a04,5a000103"));
    EXPECT_LT(find("W400e0a04,5a000103"), find("W400e0a04,5a000203"));
    EXPECT_LT(find("W400e0a04,5a000203"), static_cast<long>(commands.size()));
    long reads = std::count_if(commands.begin(), commands.end(),
                               [](const std::string& c) { return c.rfind("w4", 0) == 0 && c != "w400e0a08,"; });
    EXPECT_EQ(reads, 150);

    EXPECT_EQ(versionFile(), "4\n");
    EXPECT_FALSE(std::filesystem::exists(platform::hostPath(kVersionFile) + ".tmp"));
}

TEST_F(LoaderTest, BoardThatNeverAnswersExitsOne)
{
    board.setSilent(true);
    root.write(kVersionFile, "7\n");
    writeImage(root, testImage(600));

    // Nothing ever comes, so the waits need no pacing here.
    LoaderSettings s = quick();
    s.timing.emptyReadWait = std::chrono::microseconds(0);
    Outcome run = runHere(s);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.err, "Digital Board Dead\nDigital Board Update Required\n"));
    EXPECT_TRUE(has(run.err, "Digital Board not responding\n"));
    EXPECT_EQ(versionFile(), "7\n");
}

// Any frame end ends the alive check, even a stray byte: the board then counts as
// needing the update, and no update request is sent to its application.
TEST_F(LoaderTest, StrayAliveReplyGoesStraightToTheMonitor)
{
    root.write(kVersionFile, "1\n");
    board.setStrayAliveReply(true);
    writeImage(root, testImage(600));

    Outcome run = runHere(quick());
    EXPECT_EQ(board.aliveQueries(), 1);
    EXPECT_EQ(board.versionQueries(), 0);
    EXPECT_EQ(board.updateRequests(), 0);
    EXPECT_TRUE(has(run.err, "Digital Board Update Required\n"));
    EXPECT_FALSE(has(run.err, "Digital Board Dead"));
    // The application does not answer the monitor's wake-up.
    EXPECT_EQ(run.status, 1);
}

TEST_F(LoaderTest, BoardWithoutApplicationIsProgrammedThroughItsMonitor)
{
    board.setMode(Board::Mode::Monitor);
    board.setVersionAfterReset(5);
    std::vector<unsigned char> image = testImage(9);
    writeImage(root, image);

    LoaderSettings s = quick();
    s.timing = SerialTiming {};   // waits that succeed keep their full length
    s.contactAttempts = 1;
    Outcome run = runHere(s);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "Digital Board Dead\nDigital Board Update Required\n"));
    EXPECT_EQ(board.updateRequests(), 0);
    std::vector<unsigned char> flash = board.flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    EXPECT_EQ(flash[9], 0xFF);
    EXPECT_EQ(versionFile(), "5\n");
}

TEST_F(LoaderTest, FailedVerificationSetsNoBootBitAndExitsNonZero)
{
    root.write(kVersionFile, "1\n");
    board.setAppVersion(2);
    board.setFaultyByte(300);
    writeImage(root, testImage(600));

    LoaderSettings s = quick();
    s.timing = SerialTiming {};
    Outcome run = runHere(s);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(has(run.err, "Validating Digital Board Programming - Failed\n"));
    EXPECT_TRUE(has(run.err, "!!!DigBoard: Failure loading Digital Board Program\n"));
    EXPECT_TRUE(has(run.err, "Digital Board did not restart\n"));
    EXPECT_FALSE(board.bootsFromFlash());
    EXPECT_EQ(board.resets(), 0);
    EXPECT_EQ(versionFile(), "1\n");
}

TEST_F(LoaderTest, MissingOrOversizedImageProgramsNothingAndExitsNonZero)
{
    struct Case {
        const char* what;
        long size;   // -1: no image file
        const char* message;
    };
    const Case cases[] = {
        {"missing", -1, "!!!fabkindler: Couldn't open Digital Board Update file!!!\n"},
        {"over 256 pages", 65537, "!!!fabkindler: Digital Board Update file is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(platform::hostPath(kImageFile));
        if (c.size >= 0)
            writeImage(root, testImage(static_cast<std::size_t>(c.size)));
        root.write(kVersionFile, "1\n");
        board.setMode(Board::Mode::Application);
        board.setAppVersion(2);

        LoaderSettings s = quick();
        s.timing = SerialTiming {};
        Outcome run = runHere(s);
        EXPECT_NE(run.status, 0);
        EXPECT_TRUE(has(run.err, c.message)) << run.err;
        EXPECT_EQ(board.pageWrites(), 0);
        EXPECT_EQ(versionFile(), "1\n");
    }
}

TEST_F(LoaderTest, UnacknowledgedUpdateRequestIsRepeatedOnlyAFewTimes)
{
    root.write(kVersionFile, "1\n");
    board.setAppVersion(2);
    board.setIgnoreUpdateRequest(true);
    writeImage(root, testImage(600));

    LoaderSettings s = quick();
    s.updateRequestLimit = 3;
    Outcome run = runHere(s);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(board.updateRequests(), 3);
    EXPECT_TRUE(has(run.err, "Digital Board did not acknowledge the update request\n"));
    EXPECT_TRUE(has(run.err, "Digital Board not responding\n"));
}

TEST_F(LoaderTest, FlashThatNeverReadsReadyIsPolledABoundedNumberOfTimes)
{
    board.setMode(Board::Mode::Monitor);
    board.setFlashNeverReady(true);
    board.setVersionAfterReset(6);
    writeImage(root, testImage(8));

    LoaderSettings s;
    // An answer later than a wait's empty reads would shift every answer after it and fail the
    // verification: on a loaded host the simulated board may answer some 100 ms late, so each
    // wait here gives it half a second (the waits that end in silence take as long).
    s.timing.emptyReadWait = std::chrono::milliseconds(2);
    s.contactAttempts = 1;
    s.statusPollLimit = 4;
    Outcome run = runHere(s);
    // One page and the boot bit: two bounded polls; the image still verifies.
    EXPECT_EQ(board.statusPolls(), 8);
    EXPECT_TRUE(has(run.err, "Digital Board flash did not report ready\n"));
    EXPECT_TRUE(has(run.err, "Validating Digital Board Programming - Passed.\n"));
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(LoaderTest, MonitorThatStopsAnsweringEndsTheRun)
{
    root.write(kVersionFile, "1\n");
    board.setAppVersion(2);
    board.setSilentAfterMonitorCommands(40);
    writeImage(root, testImage(600));

    Outcome run = runHere(quick());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.err, "Digital Board not responding\n"));
    EXPECT_FALSE(has(run.err, "Validating"));
    EXPECT_LE(board.monitorCommands().size(), 40u + 4u);
    EXPECT_EQ(versionFile(), "1\n");
}

TEST_F(LoaderTest, VersionFileIsWrittenOnlyFromAValidReply)
{
    root.write(kVersionFile, "9\n");
    board.setAppVersion(9);
    board.setVersionAfterReset(9);
    board.setBadVersionChecksum(true);
    writeImage(root, testImage(16));

    LoaderSettings s;
    Outcome run = runHere(s);
    // The stale version is not taken for the board's: the update runs, and the
    // restarted board's unreadable version is not recorded.
    EXPECT_TRUE(has(run.out, "Error in checksum:"));
    const std::size_t shown = run.err.find("Current Digital Board Version ");
    ASSERT_NE(shown, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Digital Board File Version 9\n"), run.err.find('\n', shown) + 1) << run.err;
    EXPECT_TRUE(has(run.err, "Digital Board Version not received\n"));
    EXPECT_EQ(board.pageWrites(), 1);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(versionFile(), "9\n");
    EXPECT_FALSE(std::filesystem::exists(platform::hostPath(kVersionFile) + ".tmp"));
}

// Another program holding the board's port open reads what it can of the board's answers,
// as the main program's board driver does when both run: whatever it takes, the loader
// ends within the bounds of its waits instead of waiting out every word of the image.
TEST_F(LoaderTest, SecondReaderOnThePortCannotHoldTheRun)
{
    root.write(kVersionFile, "1\n");
    board.setAppVersion(2);
    board.setVersionAfterReset(3);
    writeImage(root, testImage(4096));

    const int fd = platform::openSerialDevice(kSerialDevice, O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop {false};
    std::atomic<unsigned long> stolen {0};
    // Once the image is read back it takes one byte now and then, so that most words
    // still reach the loader, some of them short.
    std::thread reader([&] {
        const auto validating = [&] {
            const std::vector<std::string> commands = board.monitorCommands();
            return std::find(commands.begin(), commands.end(), "N") != commands.end();
        };
        while (!stop && !validating())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!stop) {
            pollfd p {fd, POLLIN, 0};
            unsigned char byte = 0;
            if (poll(&p, 1, 20) > 0 && read(fd, &byte, 1) == 1) {
                ++stolen;
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        }
    });
    Outcome run = runProgram();
    stop = true;
    reader.join();
    close(fd);

    ASSERT_NE(run.status, -2) << "still running; it had printed:\n" << run.err;
    EXPECT_GT(stolen.load(), 0u);
    // Either the run got through, or it gave up on the line; it never reports success
    // without a verified image and the restarted board's version.
    if (run.status == 0) {
        EXPECT_TRUE(has(run.err, "Validating Digital Board Programming - Passed.\n")) << run.err;
        EXPECT_EQ(versionFile(), "3\n");
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(has(run.err, "Digital Board not responding\n") || has(run.err, "Digital Board did not restart\n")
                    || has(run.err, "Digital Board Version not received\n"))
            << run.err;
    }
}

}
}
