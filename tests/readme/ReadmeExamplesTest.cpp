// The README's console examples, read from the README itself, run against `model` booted
// on the flash image as shipped (data/), with the shipped login: the README cannot show a
// path, a command or a login that the unit does not have. The test and the program share a
// network namespace of their own, where the test reaches the console ports as a user does.
#include "tests/framework/console/Peer.h"
#include "tests/readme/Readme.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using consoletest::TcpPeer;
using consoletest::UdpPeer;
using testsupport::ModelProcess;

namespace {

// The first line of a console command's reply starts with these words (its last line, for
// lists); an error reply starts with "error".
std::string replyEnd(const std::string& line)
{
    static const std::map<std::string, std::string> ends = {
        { "connect", "connect " }, { "get", "get " },     { "set", "setr " },   { "bump", "bumpr " },
        { "sub", "subr " },        { "subt", "subtr " },  { "unsub", "unsubr " }, { "cd", "cd " },
        { "ls", "endls" },         { "lc", "endlc" },     { "?", "end?" },      { "subs", "endsubs" },
        { "lock", "lock " },       { "unlock", "unlock " }, { "locks", "endlocks" },
    };
    const auto found = ends.find(line.substr(0, line.find(' ')));
    return found == ends.end() ? std::string() : found->second;
}

// A plain-text console client that waits as long as a configuration change may take.
class Console {
public:
    Console()
        : peer(19272)
    {
        greeting = peer.read(16);
    }

    // Sends one line and returns every line up to and including its reply's end; an
    // unknown command word or a reply that never ends gives "" .
    std::string run(const std::string& line)
    {
        const std::string end = replyEnd(line);
        if (end.empty())
            return std::string();
        peer.send(line + "\n");
        std::string lines;
        for (int silent = 0; silent < 12;) {
            const std::string next = peer.readUntil("\n");
            if (next.empty()) {
                ++silent;
                continue;
            }
            lines += next;
            if (next.rfind(end, 0) == 0 || next.rfind("error", 0) == 0)
                return lines;
        }
        return std::string();
    }

    TcpPeer peer;
    std::string greeting;
};

// A reply line that reports a failure.
bool failed(const std::string& reply)
{
    return reply.empty() || reply.rfind("error", 0) == 0 || reply.find("\nerror") != std::string::npos;
}

// `printf 'TEXT' | ...`: the text printf prints.
std::string printfText(const std::string& line)
{
    const size_t open = line.find("printf '");
    const size_t close = line.find('\'', open + 8);
    if (open == std::string::npos || close == std::string::npos)
        return std::string();
    std::string text;
    for (size_t i = open + 8; i < close; ++i) {
        if (line[i] == '\\' && i + 1 < close) {
            const char next = line[++i];
            text += next == 'n' ? '\n' : next;
        } else {
            text += line[i];
        }
    }
    return text;
}

struct ReadmeExamples : ::testing::Test {
    void boot(ModelProcess& unit)
    {
        unit.start({ "-eth", "lo" });
        ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();
    }
    // A new console reads a value without a login.
    static bool letsInWithoutLogin()
    {
        Console console;
        return console.run("get this\\Node\\SV\\Locate") == "get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n";
    }
    void stop(ModelProcess& unit)
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }
};

TEST_F(ReadmeExamples, EveryConsoleExampleRunsOnTheShippedUnit)
{
    const std::vector<readme::Example> blocks = readme::examplesOf("console");
    ASSERT_GE(blocks.size(), 3u);
    ModelProcess unit;
    boot(unit);

    Console console;
    EXPECT_EQ("Zynbus Console\r\n", console.greeting);
    // Before a login the unit answers as for paths that do not exist.
    EXPECT_EQ("error \"this\\Node\\SV\\Locate\"\n", console.run("get this\\Node\\SV\\Locate"));
    EXPECT_EQ("ls \"\\\\\"\n\tthis : \nendls\n", console.run("ls"));
    EXPECT_EQ("ls \"\\\\this\"\n\t.. : \nendls\n", console.run("ls this"));
    EXPECT_EQ("error could not connect as quelvorptanik\n", console.run("connect quelvorptanik wrong"));

    // The blocks run in the order the README gives them, on the unit as it boots for the
    // first time: a block may rely only on what the blocks before it did. The console blocks
    // are typed into one session, as a user reading on does; the first block logs it in.
    EXPECT_EQ("connect quelvorptanik quelvorptanik", blocks[0].lines.at(0));
    Console session;
    for (const readme::Example& block : readme::examples(readme::text())) {
        if (block.kind == "console") {
            for (const std::string& line : block.lines) {
                const std::string reply = session.run(line);
                EXPECT_FALSE(failed(reply)) << line << "\n" << reply;
            }
        } else if (block.kind == "udp") {
            ASSERT_EQ(1u, block.lines.size());
            UdpPeer sender;
            const std::string replies = sender.exchange(static_cast<unsigned short>(std::stoi(block.arguments)),
                                                        printfText(block.lines[0]));
            EXPECT_EQ(0u, replies.find("connect logged in as quelvorptanik\nget \"\\\\Node\\SV\\Locate\" ")) << replies;
        } else if (block.kind == "websocket") {
            // Run by the shell as it stands.
            std::string script;
            for (const std::string& line : block.lines)
                script += line + "\n";
            int status = -1;
            const std::string websocketReplies = readme::shell(script + " 2>&1", &status);
            EXPECT_EQ(0, status) << websocketReplies;
            EXPECT_EQ(0u, websocketReplies.find(
                              "connect logged in as quelvorptanik\nget \"\\\\this\\Node\\SV\\Locate\" \""))
                << websocketReplies;
        } else if (block.kind == "dsp") {
            // Each line with its return code.
            TcpPeer dsp(static_cast<unsigned short>(std::stoi(block.arguments)));
            EXPECT_EQ("Started Dspcmd processor\r\n", dsp.readUntil("\n"));
            for (const std::string& line : block.lines) {
                dsp.send(line + "\n");
                std::string reply;
                do
                    reply = dsp.readUntil("\r\n");
                while (!reply.empty() && !(reply.size() > 4 && reply.compare(2, 2, ": ") == 0));
                EXPECT_EQ(0u, reply.find("00: ")) << line << "\n" << reply;
            }
            // The file that data/ ships to echo, echoed as the README says.
            const std::string shipped =
                readme::shell(std::string("cat ") + VANTLE_SOURCE_DIR + "/data/mnt/nandfs/usr/dspcmd/echo.txt");
            const std::string count = "00: " + std::to_string(shipped.size());
            EXPECT_NE(std::string::npos, readme::text().find("(`" + count + "` with `-rc`)")) << count;
            EXPECT_NE(std::string::npos, readme::text().find("`-rc echofile echo.txt`"));
            dsp.send("-rc echofile echo.txt\n");
            EXPECT_EQ(count + "\r\n", dsp.readUntil("\r\n"));
            EXPECT_EQ(shipped + "\r\n", dsp.readUntil("\r\n"));
            // The failures answer in the shapes the README's table gives, line for line.
            const std::string tryLine = "Try: 'dspcmd --help' for more information.";
            const std::pair<std::string, std::vector<std::string>> failures[] = {
                { "module nosuch", { "unable to get id for module \"nosuch\"" } },
                { "bogus", { "error: unrecognized argument bogus", tryLine } },
                { "--timeout", { "error: --timeout requires 1 additional argument." } },
                { "set abc", { tryLine } },
                { "loadpreset nosuch", { "error: preset file not found", tryLine } },
                { "echofile nosuch.bin", { "echo file nosuch.bin", "couldn't open nosuch.bin", tryLine } },
            };
            for (const auto& failure : failures) {
                EXPECT_NE(std::string::npos, readme::text().find("(`" + failure.first + "`)")) << failure.first;
                // A line that answers after them shows where their answer ends.
                dsp.send(failure.first + "\n-rc echo 5\n");
                for (const std::string& expected : failure.second) {
                    EXPECT_EQ(expected + "\r\n", dsp.readUntil("\r\n")) << failure.first;
                    EXPECT_NE(std::string::npos, readme::text().find("`" + expected + "`")) << expected;
                }
                EXPECT_EQ(0u, dsp.readUntil("\r\n").find("00: ")) << failure.first;
            }
        }
    }
    // A path not found from the session's place answers as the README says.
    const std::string notFound = "error \"this\\Node\\SV\\Locate\"";
    EXPECT_NE(std::string::npos, readme::text().find("`" + notFound + "`"));
    EXPECT_EQ("cd \"\\\\this\\Node\"\n", session.run("cd this\\Node"));
    EXPECT_EQ(notFound + "\n", session.run("get this\\Node\\SV\\Locate"));
    EXPECT_EQ(0u, session.run("get SV\\Locate").find("get \"\\\\this\\Node\\SV\\Locate\" "));
    EXPECT_FALSE(readme::examplesOf("dsp").empty());
    EXPECT_EQ(1u, readme::examplesOf("udp").size());
    EXPECT_EQ(1u, readme::examplesOf("websocket").size());
    stop(unit);
}

// The README's way to change the login through the console takes effect at once; the
// console settings it writes take effect at the next start, as the README says.
TEST_F(ReadmeExamples, LoginAndSettingsChangeThroughTheConsole)
{
    const std::vector<std::string> login = readme::onlyExample("login");
    ASSERT_EQ(1u, login.size());
    int status = -1;
    const std::string lines = readme::shell(login[0], &status);
    ASSERT_EQ(0, status) << lines;
    const std::string newLogin = "connect admin 'my new password'";
    ASSERT_NE(std::string::npos, readme::text().find("`" + newLogin + "`"));

    ModelProcess unit;
    boot(unit);
    {
        Console console;
        EXPECT_EQ("connect logged in as quelvorptanik\n", console.run("connect quelvorptanik quelvorptanik"));
        console.peer.send(lines);
        EXPECT_EQ("writer OK\n", console.peer.readUntil("\n"));
        EXPECT_EQ("writer Received\n", console.peer.readUntil("\n"));
        // The session already in stays in.
        EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", console.run("get this\\Node\\SV\\Locate"));
        EXPECT_EQ("connect logged in as admin\n", console.run(newLogin));
        Console other;
        EXPECT_EQ("error could not connect as quelvorptanik\n", other.run("connect quelvorptanik quelvorptanik"));
        EXPECT_EQ("connect logged in as admin\n", other.run(newLogin));

        // ConsoleSecurity through the console: from the next start.
        console.peer.send("write settings\\ConsoleSecurity 4\noff\n");
        EXPECT_EQ("writer OK\n", console.peer.readUntil("\n"));
        EXPECT_EQ("writer Received\n", console.peer.readUntil("\n"));
        Console stranger;
        EXPECT_EQ("error \"this\\Node\\SV\\Locate\"\n", stranger.run("get this\\Node\\SV\\Locate"));
    }
    stop(unit);

    ModelProcess again(unit.root());
    boot(again);
    EXPECT_TRUE(letsInWithoutLogin());
    stop(again);
}

// Runs the shell lines of the README's one example of `kind` on the stopped `unit`, its root
// in place of the one `make run` uses.
void runOnStoppedUnit(const std::string& kind, ModelProcess& unit)
{
    std::string command;
    for (const std::string& line : readme::onlyExample(kind))
        command += line + "\n";
    const std::string runRoot = "build/run/root";
    const size_t at = command.find(runRoot);
    ASSERT_NE(std::string::npos, at) << kind << ":\n" << command;
    command.replace(at, runRoot.size(), unit.root());
    int status = -1;
    const std::string output = readme::shell(command + " 2>&1", &status);
    ASSERT_EQ(0, status) << command << "\n" << output;
}

// The README's sqlite3 line on a stopped unit, before its first start.
TEST_F(ReadmeExamples, SettingOfAStoppedUnitThroughSqlite3)
{
    ASSERT_EQ(1u, readme::onlyExample("stopped").size());
    ModelProcess unit;
    ASSERT_NO_FATAL_FAILURE(runOnStoppedUnit("stopped", unit));
    boot(unit);
    EXPECT_TRUE(letsInWithoutLogin());
    stop(unit);
}

// The README's sqlite3 lines that put a new login into the store of a stopped unit.
TEST_F(ReadmeExamples, LoginOfAStoppedUnitThroughSqlite3)
{
    ModelProcess unit;
    ASSERT_NO_FATAL_FAILURE(runOnStoppedUnit("stopped-login", unit));
    boot(unit);
    {
        Console console;
        EXPECT_EQ("error could not connect as quelvorptanik\n", console.run("connect quelvorptanik quelvorptanik"));
        EXPECT_EQ("connect logged in as admin\n", console.run("connect admin 'my new password'"));
    }
    stop(unit);
}

// The README's two-channel room calibration: its file as the room, its console lines in
// order, each given once the step before has ended, as the README says.
TEST_F(ReadmeExamples, TwoChannelRoomCalibrationRunsToTheEnd)
{
    const std::vector<std::string> room = readme::onlyExample("room");
    const std::vector<std::string> steps = readme::onlyExample("calibration");
    ASSERT_FALSE(room.empty());
    ASSERT_FALSE(steps.empty());
    std::string file;
    for (const std::string& line : room)
        file += line + "\n";
    ModelProcess unit;
    unit.write("/sim/room", file);
    boot(unit);

    Console console;
    ASSERT_EQ("connect logged in as quelvorptanik\n", console.run("connect quelvorptanik quelvorptanik"));
    // What ends each step in the unit's output.
    const std::vector<std::pair<std::string, std::string>> ends = {
        { "Configuration 1", "Config 1 now active" }, { "AutoCalibrationEnable 1", "Set Master Mute" },
        { "Command 3", "Ready for Next Mic" },         { "Command 1", "IdleState::IdleState" },
        { "Command 2", "IdleState::IdleState" },       { "Command 4", "IdleState::IdleState" },
        { "Command 6", "IdleState::IdleState" },
    };
    std::map<std::string, std::string> replies;
    for (const std::string& line : steps) {
        const std::string reply = console.run(line);
        EXPECT_FALSE(failed(reply)) << line << "\n" << reply;
        replies[line] = reply;
        for (const auto& [command, end] : ends)
            if (line.size() >= command.size() && line.compare(line.size() - command.size(), command.size(), command) == 0) {
                ASSERT_TRUE(unit.waitFor(end)) << line << "\n" << unit.output();
                break;
            }
    }
    // Both channels' EQ calculated before the final level.
    for (const char* channel : {"1", "2"})
        EXPECT_EQ(std::string("get \"\\\\this\\Config\\AutoEq\\SV\\Channel_") + channel + "_AutoEqResult\" \"8\"\n",
                  replies[std::string("get Channel_") + channel + "_AutoEqResult"])
            << unit.output();
    EXPECT_EQ(0u, replies[steps.back()].find("get \"\\\\this\\Config\\Mono_Strip_2\\SV\\RoomEQ_Band_1_Frequency\" \"90"))
        << replies[steps.back()];
    EXPECT_EQ(0u, console.run("get \\\\this\\Config\\Mono_Strip_1\\SV\\RoomEQ_Band_1_Frequency")
                      .find("get \"\\\\this\\Config\\Mono_Strip_1\\SV\\RoomEQ_Band_1_Frequency\" \"120"));
    EXPECT_FALSE(unit.saw("Calibration Error")) << unit.output();
    stop(unit);
}

namespace {

// The processes that run `program`, by their names: `pid` itself (a shell runs its last
// command in its own process) or one of its children.
std::vector<pid_t> childrenRunning(pid_t pid, const std::string& program)
{
    std::vector<pid_t> found;
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> candidates { pid };
    for (pid_t child = 0; children >> child;)
        candidates.push_back(child);
    for (pid_t child : candidates) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == program)
            found.push_back(child);
    }
    return found;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}

// The README's blocks for the small programs as they stand, one after the other, typed into
// one shell at the top of a tree whose build/run holds the programs and a copy of data/ as
// `make run`'s root: the board is programmed and then says what was done to it, the USB link
// answers the desktop tool, the LCD programs draw and the test screens run until Ctrl-C.
// Every program a block starts in the background is ended by the block: the shell's output
// ends with the shell, nothing of them left running.
TEST_F(ReadmeExamples, TheSmallProgramsBlocksRunInOneShell)
{
    const std::vector<readme::Example> blocks = readme::examplesOf("programs");
    ASSERT_EQ(3u, blocks.size());
    std::string script;
    for (const readme::Example& block : blocks)
        for (const std::string& line : block.lines)
            script += line + "\n";
    ASSERT_NE(std::string::npos, script.find("until Ctrl-C")) << script;

    char folder[] = "/tmp/vantle-readme-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(folder));
    const std::string top = folder;
    std::filesystem::create_directories(top + "/build/run");
    std::filesystem::create_directory_symlink(VANTLE_PROGRAMS_DIR, top + "/build/run/bin");
    std::filesystem::copy(VANTLE_DATA_DIR, top + "/build/run/root", std::filesystem::copy_options::recursive);

    int out[2];
    ASSERT_EQ(0, ::pipe(out));
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        ::setpgid(0, 0);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(top.c_str()) == 0)
            ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(shell, shell);
    ::close(out[1]);

    // Reads what the shell and its programs print until the pipe's last writer is gone,
    // pressing Ctrl-C (SIGINT to the program in the foreground) once the test screens run.
    std::string output;
    bool interrupted = false, closed = false;
    int status = -1;
    bool shellEnded = false;
    auto shellEndedAt = std::chrono::steady_clock::now();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        pollfd readable { out[0], POLLIN, 0 };
        if (::poll(&readable, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got <= 0)
                closed = true;
            else
                output.append(buffer, static_cast<std::size_t>(got));
        }
        if (!interrupted)
            for (pid_t probe : childrenRunning(shell, "pixelprobe"))
                if (std::filesystem::exists(top + "/build/lcd/lcd/panel.pbm")) {
                    ::kill(probe, SIGINT);
                    interrupted = true;
                }
        if (!shellEnded && ::waitpid(shell, &status, WNOHANG) == shell) {
            shellEnded = true;
            shellEndedAt = std::chrono::steady_clock::now();
        }
        // The output ends at once with the shell, unless a program it started runs on.
        if (shellEnded && std::chrono::steady_clock::now() - shellEndedAt > std::chrono::seconds(10))
            break;
    }
    // The pipe's last writer gone, the shell has ended too.
    if (!shellEnded && closed)
        shellEnded = ::waitpid(shell, &status, 0) == shell;
    if (!shellEnded) {
        ::kill(-shell, SIGKILL);
        ::waitpid(shell, &status, 0);
    }
    EXPECT_TRUE(closed) << "a program the blocks started runs on after the shell\n" << output;
    // Whatever is left of the blocks' programs goes with the test.
    ::kill(-shell, SIGKILL);
    ::close(out[0]);

    EXPECT_TRUE(shellEnded) << output;
    EXPECT_TRUE(interrupted) << output;
    EXPECT_EQ(std::string::npos, output.find("no such job")) << output;
    EXPECT_EQ(std::string::npos, output.find("kill:")) << output;
    for (const char* line : { "Digital board on /dev/ser5", "Program done", "Current Digital Board Version 2",
                              "Digital board: 16 pages written", "USB Inserted", "QuillfarthDsp.ldr", "USB Removed" })
        EXPECT_NE(std::string::npos, output.find(line)) << line << "\n" << output;
    EXPECT_EQ("2", fileText(top + "/build/board/mnt/nandfs/usr/DigBoardVersion.txt").substr(0, 1));
    EXPECT_TRUE(std::filesystem::exists(top + "/build/lcd/lcd/panel.pbm"));
    std::error_code ec;
    std::filesystem::remove_all(top, ec);
}


}
