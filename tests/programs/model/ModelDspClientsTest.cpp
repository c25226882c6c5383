// Clients of the DSP command servers of a running `model` (ports 19274, 19284, 19294, 19304;
// no login) that send lines as fast as the answers come, beside configuration switches made
// through the console; clients that listen for change lines through switches and a preset
// loaded.
#include "framework/config/Security.h"
#include "tests/diag/Client.h"
#include "tests/framework/console/Peer.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using consoletest::TcpPeer;
using diagtest::Client;
using testsupport::ModelProcess;

namespace {

struct ModelDspClientsTest : ::testing::Test {
    ModelDspClientsTest()
    {
        unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        unit.start({ "-eth", "lo" });
        booted = unit.waitFor("Running Model");
    }
    ~ModelDspClientsTest() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    std::string command(TcpPeer& console, const std::string& line)
    {
        console.send(line + "\n");
        return console.readUntil("\n");
    }

    ModelProcess unit;
    bool booted = false;
};

// What the flooding clients send, a kind to each connection: sets with random arguments
// (the DSP answers some, cannot read others, the wait is the DSP's), lookups and reads,
// verbose lines, words the server does not know and options without their arguments.
std::string floodLine(unsigned kind, std::mt19937& random)
{
    auto number = [&](int range) { return std::to_string(static_cast<int>(random() % range) - range / 2); };
    auto hex = [&] {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (unsigned i = 0, n = 2 + 2 * (random() % 3); i < n; ++i)
            text += digits[random() % 16];
        return text;
    };
    switch (kind % 4) {
    case 0: {
        const std::string lines[] = { "set " + number(200), "--timeout 2000 pid " + hex() + " set " + number(200) };
        return lines[random() % 2];
    }
    case 1: {
        const std::string lines[] = { "param Mute get", "param \"Sample Rate\" get", "param Idle get" };
        return lines[random() % 3];
    }
    case 2: {
        const std::string lines[] = { "--verbose echofile echo.txt", "--verbose bogus", "--verbose module nosuch" };
        return lines[random() % 3];
    }
    default: {
        const std::string lines[] = { "reset " + number(10), "boot", "poke " + hex() + " " + number(100),
                                      "--timeout", "--timeout x", "set abc", "--at 1" };
        return lines[random() % 7];
    }
    }
}

// A connection to a DSP command server whose lines (answers and change lines) a thread of
// its own reads as they come, as a listening client does.
class Listener {
public:
    explicit Listener(int port) : _client(port)
    {
        _greeted = _client.readUntil("processor\r\n").find("Started Dspcmd processor") != std::string::npos;
        _reader = std::thread([this] { read(); });
    }
    ~Listener()
    {
        _client.shutdownSend();
        _reader.join();
    }

    void send(const std::string& line) { _client.send(line + "\n"); }
    // Waits (bounded) until a line heard from `from` on satisfies `wanted`; the lines heard.
    bool waitFor(std::size_t from, const std::function<bool(const std::string&)>& wanted,
                 std::chrono::seconds limit = std::chrono::seconds(120))
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _heard.wait_for(lock, limit, [&] {
            for (std::size_t i = from; i < _lines.size(); ++i)
                if (wanted(_lines[i]))
                    return true;
            return _closed;
        }) && !_closed;
    }
    // Waits (bounded) until `done` holds for the lines heard so far.
    bool waitForLines(const std::function<bool(const std::vector<std::string>&)>& done,
                      std::chrono::seconds limit = std::chrono::seconds(120))
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _heard.wait_for(lock, limit, [&] { return done(_lines) || _closed; }) && !_closed;
    }
    // Waits (bounded) until no line has come for `quiet`.
    void waitForQuiet(std::chrono::milliseconds quiet, std::chrono::seconds limit = std::chrono::seconds(120))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::unique_lock<std::mutex> lock(_mutex);
        for (std::size_t seen = _lines.size(); std::chrono::steady_clock::now() < end && !_closed; seen = _lines.size())
            if (!_heard.wait_for(lock, quiet, [&] { return _lines.size() != seen || _closed; }))
                return;
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }
    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines.size();
    }
    bool greeted() const { return _greeted; }
    bool closed() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _closed;
    }

private:
    void read()
    {
        // Bounded: the unit answers within its timeouts, and a read gives up after 20 s of
        // silence; the test's end shuts the sending side, and the unit closes after its answers.
        for (int quietReads = 0; quietReads < 30;) {
            const std::string chunk = _client.readUntil("\n");
            std::lock_guard<std::mutex> lock(_mutex);
            if (chunk.empty()) {
                if (_client.closedByServer()) {
                    _closed = true;
                    _heard.notify_all();
                    return;
                }
                ++quietReads;
                continue;
            }
            for (std::size_t start = 0; start < chunk.size();) {
                std::size_t end = chunk.find('\n', start);
                if (end == std::string::npos)
                    end = chunk.size();
                std::string line = chunk.substr(start, end - start);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                _lines.push_back(line);
                start = end + 1;
            }
            _heard.notify_all();
        }
    }

    Client _client;
    bool _greeted = false;
    mutable std::mutex _mutex;
    std::condition_variable _heard;
    std::vector<std::string> _lines;
    bool _closed = false;
    std::thread _reader;
};

// The value's key and number of a change line (`param "PATH" @ [R,C] = NUMBER ( TEXT )`).
bool changeLine(const std::string& line, std::string* key, std::string* number)
{
    if (line.rfind("param \"", 0) != 0)
        return false;
    const std::size_t equals = line.find(" = ");
    const std::size_t open = line.find(" ( ", equals);
    if (equals == std::string::npos || open == std::string::npos)
        return false;
    *key = line.substr(0, equals);
    *number = line.substr(equals + 3, open - equals - 3);
    return true;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

}

// A switch that has begun ends, made, while eight connections flood the four DSPs with
// lines; their lines are answered meanwhile.
TEST_F(ModelDspClientsTest, SwitchesEndWhileClientsFloodTheDsps)
{
    ASSERT_TRUE(booted) << unit.output();
    std::atomic<bool> done { false };
    std::vector<std::atomic<unsigned>> answered(8);
    std::vector<std::thread> clients;
    for (unsigned c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            Client client(19274 + 10 * static_cast<int>(c % 4));
            client.readUntil("processor\r\n");
            std::mt19937 random(c);
            while (!done) {
                client.send("-rc " + floodLine(c / 2 + c % 2 * 4, random) + "\n");
                // As fast as the answers come: the next line once this one's answer (or a
                // change line) is in.
                if (!client.readUntil("\r\n").empty())
                    ++answered[c];
            }
        });
    // The flood is under way on every connection.
    for (unsigned c = 0; c < 8; ++c)
        for (int wait = 0; wait < 2000 && answered[c] == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

    TcpPeer console(19272);
    console.read(16);
    ASSERT_EQ("connect logged in as admin\n", command(console, "connect admin pw"));
    bool made[2] = { false, false };
    unsigned answeredBefore = 0;
    for (auto& count : answered)
        answeredBefore += count;
    // Alone, a switch takes a few seconds.
    command(console, "set this\\Node\\SV\\Configuration 1");
    made[0] = unit.waitToSee("Configuration Completed Changing to: 1", std::chrono::seconds(90));
    if (made[0]) {
        command(console, "set this\\Node\\SV\\Configuration 2");
        made[1] = unit.waitToSee("Configuration Completed Changing to: 2", std::chrono::seconds(90));
    }
    unsigned answeredAfter = 0;
    for (auto& count : answered)
        answeredAfter += count;
    const std::string configuration = made[1] ? command(console, "get this\\Node\\SV\\Configuration") : "";
    done = true;
    for (auto& client : clients)
        client.join();

    EXPECT_TRUE(made[0]) << unit.output();
    EXPECT_TRUE(made[1]) << unit.output();
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Configuration\" \"2\"\n", configuration);
    EXPECT_GT(answeredAfter, answeredBefore);
    for (unsigned c = 0; c < 8; ++c)
        EXPECT_GT(answered[c].load(), 0u) << "connection " << c;
}

// The unit's threads as the scheduler has them: by thread id, whether it runs at a real-time
// priority (round-robin or first-in first-out).
std::map<int, bool> realTimeThreads(int pid)
{
    std::map<int, bool> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const int tid = std::atoi(task.path().filename().c_str());
        const int policy = ::sched_getscheduler(tid);
        if (policy >= 0)
            threads[tid] = policy == SCHED_RR || policy == SCHED_FIFO;
    }
    return threads;
}

// The command servers' clients work below the unit's priority: the two threads of each
// connection (its lines, and the change lines it is sent) run time-shared, where the unit's
// main thread runs round-robin, so that clients sending lines as fast as they are answered
// take only the processor time the unit's own work leaves. Beside them a configuration
// switch takes little more than alone (bench/dsp_share measures it).
TEST_F(ModelDspClientsTest, CommandServersClientsRunBelowTheUnitsPriority)
{
    ASSERT_TRUE(booted) << unit.output();
    const std::map<int, bool> before = realTimeThreads(unit.processId());
    ASSERT_EQ(1u, before.count(unit.processId()));
    if (!before.at(unit.processId()))
        GTEST_SKIP() << "the host refused the unit its real-time priorities";

    std::vector<std::unique_ptr<Client>> clients;
    for (int server = 0; server < 4; ++server) {
        clients.push_back(std::make_unique<Client>(19274 + 10 * server));
        ASSERT_NE(std::string::npos, clients.back()->readUntil("processor\r\n").find("Started Dspcmd processor"));
        // A line answered: the connection's threads have both run.
        clients.back()->send("-rc echo 7\n");
        ASSERT_EQ("00: 7\r\n", clients.back()->readUntil("\r\n"));
    }

    const std::map<int, bool> after = realTimeThreads(unit.processId());
    unsigned below = 0, realTime = 0;
    for (const auto& [tid, isRealTime] : after)
        if (!before.count(tid))
            ++(isRealTime ? realTime : below);
    EXPECT_TRUE(after.at(unit.processId())) << "the main thread keeps its priority";
    EXPECT_GE(below, 8u) << "time-shared threads new with the four connections; " << realTime << " at a real-time priority";
}

bool succeeded(const std::string& line)
{
    return line.rfind("00: ", 0) == 0;
}

// The answer line of a command line, from `from` on.
bool answered(Listener& client, std::size_t from, std::chrono::seconds limit = std::chrono::seconds(120))
{
    return client.waitFor(from, [](const std::string& line) { return succeeded(line) || line.rfind("80: ", 0) == 0; },
                          limit);
}

// Whether a change line names a value of the strip, and which (`param "PATH" @ [R,C]`).
bool stripValue(const std::string& line, std::string* key, std::string* number)
{
    return changeLine(line, key, number) && key->find("\"Design/Strip01000001/") != std::string::npos;
}

// Two clients of DSP 1 that read the lines the unit sends them keep their connections through
// configuration switches made through the console, and hear each value's last change: the last
// line of each value of the strip the last switch set up names the value the DSP then holds.
TEST_F(ModelDspClientsTest, ListenersThatReadHearEachValuesLastChangeThroughSwitches)
{
    ASSERT_TRUE(booted) << unit.output();
    Listener listener(19274);
    Listener asker(19274);
    ASSERT_TRUE(listener.greeted());
    ASSERT_TRUE(asker.greeted());

    TcpPeer console(19272);
    console.read(16);
    ASSERT_EQ("connect logged in as admin\n", command(console, "connect admin pw"));
    // The last switch downloads the strip read back below.
    const std::size_t beforeSwitches = listener.count();
    std::size_t beforeLast = beforeSwitches;
    for (const char* configuration : { "2", "1" }) {
        beforeLast = listener.count();
        command(console, std::string("set this\\Node\\SV\\Configuration ") + configuration);
        ASSERT_TRUE(unit.waitToSee(std::string("Configuration Completed Changing to: ") + configuration,
                                   std::chrono::seconds(90)))
            << unit.output();
    }
    listener.waitForQuiet(std::chrono::seconds(2));
    const std::vector<std::string> switched = listener.lines();
    ASSERT_FALSE(listener.closed()) << "closed after " << switched.size() - beforeSwitches << " lines of the switches";
    ASSERT_FALSE(asker.closed());
    std::map<std::string, std::string> last;
    for (std::size_t i = beforeLast; i < switched.size(); ++i) {
        std::string key, number;
        if (stripValue(switched[i], &key, &number))
            last[key] = number;
    }
    ASSERT_GT(last.size(), 100u) << "the switches set a strip's values";
    // The last line of a value names the value the DSP holds (40 of them, read back by the
    // other client): `param "PATH" @ [R,C]` as `-rc param "PATH" at R C get`.
    const std::size_t step = std::max<std::size_t>(1, last.size() / 40);
    std::size_t index = 0;
    for (const auto& value : last) {
        if (index++ % step != 0)
            continue;
        const std::string& key = value.first;
        const std::size_t bracket = key.rfind(" @ [");
        const std::size_t comma = key.find(',', bracket);
        const std::string query = "-rc " + key.substr(0, bracket) + " at " +
                                  key.substr(bracket + 4, comma - bracket - 4) + " " +
                                  key.substr(comma + 1, key.size() - comma - 2) + " get";
        const std::size_t from = asker.count();
        asker.send(query);
        ASSERT_TRUE(answered(asker, from)) << query;
        const std::vector<std::string> heard = asker.lines();
        bool found = false;
        std::string got;
        for (std::size_t i = from; i < heard.size() && !found; ++i) {
            found = heard[i] == "00: " + value.second;
            got += heard[i] + " | ";
        }
        EXPECT_TRUE(found) << query << " should answer 00: " << value.second << ", got " << got;
    }
    // Still served.
    const std::size_t from = listener.count();
    listener.send("-rc echo 7");
    EXPECT_TRUE(listener.waitFor(from, [](const std::string& line) { return line == "00: 7"; }));
    std::cout << switched.size() - beforeSwitches << " lines heard over two switches, of " << last.size()
              << " values of the strip" << std::endl;
}

// A client of DSP 1 saves a Strip module's values as a preset and loads it; it and another
// client, both reading the lines the unit sends them, keep their connections and each hear a
// line for every value the preset set.
TEST_F(ModelDspClientsTest, ListenersThatReadHearEveryValueOfAPresetLoaded)
{
    ASSERT_TRUE(booted) << unit.output();
    TcpPeer console(19272);
    console.read(16);
    ASSERT_EQ("connect logged in as admin\n", command(console, "connect admin pw"));
    command(console, "set this\\Node\\SV\\Configuration 1");
    ASSERT_TRUE(unit.waitToSee("Configuration Completed Changing to: 1", std::chrono::seconds(90))) << unit.output();

    Listener listener(19274);
    Listener loader(19274);
    ASSERT_TRUE(listener.greeted());
    ASSERT_TRUE(loader.greeted());
    std::size_t from = loader.count();
    loader.send("-rc module \"Design/Strip01000001\" savepreset strip.xml");
    ASSERT_TRUE(answered(loader, from));
    const std::string preset = unit.read("/mnt/nandfs/usr/dspcmd/strip.xml");
    const std::size_t values = occurrences(preset, "<param ") + occurrences(preset, "<coord ");
    ASSERT_GT(values, 1000u) << preset.substr(0, 400);

    const std::size_t listenerFrom = listener.count();
    from = loader.count();
    loader.send("-rc module \"Design/Strip01000001\" loadpreset strip.xml");
    EXPECT_TRUE(loader.waitFor(from, succeeded, std::chrono::seconds(240))) << "the load was answered";
    for (Listener* who : { &listener, &loader }) {
        const char* const name = who == &listener ? "the listener" : "the loader";
        // The strip's values heard since the load was sent.
        std::set<std::string> keys;
        std::size_t scanned = who == &listener ? listenerFrom : from;
        who->waitForLines([&](const std::vector<std::string>& heard) {
            for (; scanned < heard.size(); ++scanned) {
                std::string key, number;
                if (stripValue(heard[scanned], &key, &number))
                    keys.insert(key);
            }
            return keys.size() >= values;
        }, std::chrono::seconds(120));
        EXPECT_FALSE(who->closed()) << name << " closed";
        EXPECT_EQ(values, keys.size()) << name;
    }
    from = listener.count();
    listener.send("-rc echo 7");
    EXPECT_TRUE(listener.waitFor(from, [](const std::string& line) { return line == "00: 7"; }));
    std::cout << values << " values in the preset" << std::endl;
}
