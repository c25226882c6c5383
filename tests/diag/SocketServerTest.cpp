#include "diag/DspcmdSocketServer.h"
#include "diag/TextSocketServer.h"

#include "sim/dsp/BrowserRig.h"
#include "tests/diag/Client.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using diagtest::Client;

namespace {

// What every processor of one server did, in order.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> events;
    void add(const std::string& e)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    std::vector<std::string> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

// Holds whoever passes until it is opened (10 s at most).
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool isOpen = false;
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            isOpen = true;
        }
        opened.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait_for(lock, std::chrono::seconds(10), [this] { return isOpen; });
    }
};

// Answers "[line]" for each line, with the line's control characters spelled out; "quit"
// closes it. Greets and says farewell as the manufacturing test server does, without line
// feeds.
class Processor : public ICommandProcessor {
public:
    Processor(Journal& journal, int id) : _journal(journal), _id(std::to_string(id)) {}
    std::string OnStarted() override { return "Controller Started"; }
    std::string OnStopping() override
    {
        _journal.add("stop " + _id);
        return "Controller Stopping";
    }
    std::string ProcessCommand(const std::string& line) override
    {
        std::string shown;
        for (char c : line)
            shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
        _journal.add(_id + ":" + shown);
        if (line == "quit\n") {
            _open = false;
            return "Bye\n";
        }
        if (line == "async\n" && _sender)
            _sender->SendAsyncMessage("unasked\npartial");
        if (line == "later\n" && _sender) {
            // 40,000 changes of 16 values, to be told later; the first line made waits until
            // all are given, so the others wait meanwhile.
            auto gate = std::make_shared<Gate>();
            for (int i = 0; i < 40000; ++i)
                _sender->SendAsyncMessageLater("k" + std::to_string(i % 16), [gate, i] {
                    gate->pass();
                    return "v" + std::to_string(i % 16) + "=" + std::to_string(i) + "\n";
                });
            gate->open();
        }
        if (line == "flood\n" && _sender)
            for (int i = 0; i < 32 * 1024; ++i)
                _sender->SendAsyncMessage(std::string(1023, 'f') + "\n");
        return "[" + shown + "]\n\n";
    }
    bool isOpen() override { return _open; }
    void SetAsyncMessageSender(IAsyncMessageSender* sender) override { _sender = sender; }

private:
    Journal& _journal;
    std::string _id;
    std::atomic<bool> _open {true};
    IAsyncMessageSender* _sender = nullptr;
};

struct LineServer {
    Journal journal;
    std::atomic<int> made {0};
    bool refuse = false;
    TextSocketServer server {[this]() -> std::shared_ptr<ICommandProcessor> {
                                 if (refuse)
                                     return nullptr;
                                 return std::make_shared<Processor>(journal, ++made);
                             },
                             0};
    LineServer() { server.Start(); }
};

}


// A client that has had one line served is one the server counts.
void servedOnce(Client& client, const char* line)
{
    client.send(line);
    client.readUntil("]\r\n");
}

TEST(TextSocketServer, FormatsOnlyCompleteNonEmptyLines)
{
    EXPECT_EQ(TextSocketServer::FormatLines("Passed\n"), "Passed\r\n");
    EXPECT_EQ(TextSocketServer::FormatLines("a\n\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(TextSocketServer::FormatLines("x\ny"), "x\r\n");
    EXPECT_EQ(TextSocketServer::FormatLines("Controller Started"), "");
    EXPECT_EQ(TextSocketServer::EditLine("ab\b\bc\n"), "c\n");
    EXPECT_EQ(TextSocketServer::EditLine("\b\bx\r\n"), "x\r\n");
}

TEST(TextSocketServer, HandsOverEveryLineOfPipelinedInput)
{
    LineServer s;
    Client c(s.server.Port());
    ASSERT_TRUE(c.connected);
    c.send("ab\b\bc\nx\r\ny\n");
    EXPECT_EQ(c.readUntil("[y\\n]\r\n"), "[c\\n]\r\n[x\\r\\n]\r\n[y\\n]\r\n");
    c.send("async\n");
    EXPECT_EQ(c.readUntil("[async\\n]\r\n"), "unasked\r\n[async\\n]\r\n");
}

// Lines made later tell of values: while one waits, a later one of the same value takes its
// place at the end. However many changes come while the client's lines are made, what waits
// is one line a value, the client keeps its connection, and the last line of each value
// names its last change.
TEST(TextSocketServer, LinesMadeLaterWaitOneAValue)
{
    LineServer s;
    Client c(s.server.Port());
    ASSERT_TRUE(c.connected);
    c.send("later\n");
    const std::string told = c.readUntil("[later\\n]\r\n");
    c.send("after\n");
    EXPECT_EQ("[after\\n]\r\n", c.readUntil("[after\\n]\r\n")) << "the connection stays";
    std::map<std::string, int> last;
    int lines = 0;
    for (std::size_t at = 0, end; (end = told.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = told.substr(at, end - at);
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] != 'v' || equals == std::string::npos)
            continue;
        ++lines;
        last[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
    }
    EXPECT_LE(lines, 17) << "the first line made, then one a value";
    ASSERT_EQ(16u, last.size());
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(40000 - 16 + k, last["v" + std::to_string(k)]) << k;
}

TEST(TextSocketServer, ClientsThatQuitDropOrFloodLeaveTheServerServing)
{
    LineServer s;
    for (int i = 0; i < 5; ++i) {
        Client quitter(s.server.Port());
        quitter.send("one\nquit\nnever\n");
        quitter.readToClose();
        EXPECT_TRUE(quitter.closedByServer());
    }
    {
        Client dropper(s.server.Port());
        dropper.send("one\npartial");
        dropper.readUntil("[one\\n]\r\n");
    }
    {
        Client flooder(s.server.Port());
        flooder.send(std::string(3 * TextSocketServer::kMaxLineLength, 'j'));
        flooder.readToClose();
        EXPECT_TRUE(flooder.closedByServer());
    }
    Client next(s.server.Port());
    next.send("still\n");
    EXPECT_EQ(next.readUntil("[still\\n]\r\n"), "[still\\n]\r\n");

    for (const std::string& event : s.journal.all()) {
        EXPECT_EQ(event.find("never"), std::string::npos);
        EXPECT_EQ(event.find("partial"), std::string::npos);
        EXPECT_EQ(event.find("jjj"), std::string::npos);
    }
}

// A client that sends its lines and shuts its sending side still gets every answer, also
// the one to a line that ends the processor.
TEST(TextSocketServer, AnswersEveryLineOfAClientThatShutsItsSendingSide)
{
    LineServer s;
    std::string lines;
    std::string answers;
    for (int i = 0; i < 40; ++i) {
        lines += "l" + std::to_string(i) + "\n";
        answers += "[l" + std::to_string(i) + "\\n]\r\n";
    }
    for (int round = 0; round < 10; ++round) {
        Client one(s.server.Port());
        one.send(lines);
        one.shutdownSend();
        EXPECT_EQ(one.readToClose(), answers) << round;
        EXPECT_TRUE(one.closedByServer());
        Client quitter(s.server.Port());
        quitter.send(lines + "quit\nnever\n");
        quitter.shutdownSend();
        EXPECT_EQ(quitter.readToClose(), answers + "Bye\r\n") << round;
    }
}

TEST(SocketServer, StartStopAndRefusedClients)
{
    LineServer s;
    const int port = s.server.Port();

    // A second server on the same port cannot bind.
    TextSocketServer clash([] { return nullptr; }, port);
    try {
        clash.Start();
        FAIL() << "Start on a taken port";
    } catch (const SocketException& e) {
        // The system's reason, for the boot's failure message.
        EXPECT_STREQ(e.what(), "Address already in use");
    }
    EXPECT_FALSE(clash.IsStarted());
    clash.Stop();

    s.refuse = true;
    Client refused(port);
    refused.readToClose();
    EXPECT_TRUE(refused.closedByServer());
    s.refuse = false;

    Client a(port);
    servedOnce(a, "a\n");
    Client b(port);
    servedOnce(b, "b\n");
    EXPECT_EQ(s.server.ClientCount(), 2u);

    // Stop ends every connection, in the order of acceptance.
    s.server.Stop();
    s.server.Stop();
    a.readToClose();
    b.readToClose();
    const auto events = s.journal.all();
    std::vector<std::string> stops;
    for (const auto& e : events)
        if (e.rfind("stop ", 0) == 0)
            stops.push_back(e);
    EXPECT_EQ(stops, (std::vector<std::string> {"stop 1", "stop 2"}));

    // Started again (port 0 picks a fresh port), with an empty client list.
    s.server.Start();
    EXPECT_EQ(s.server.ClientCount(), 0u);
    Client again(s.server.Port());
    again.send("again\n");
    EXPECT_EQ(again.readUntil("]\r\n"), "[again\\n]\r\n");
}

// Each client costs two threads and its queued output: the clients served at once are
// bounded, and a client that lets its output pile up unread is dropped.
TEST(SocketServer, BoundsItsClientsAndWhatWaitsForThem)
{
    LineServer s;
    s.server.SetMaxClients(2);
    const int port = s.server.Port();
    Client a(port);
    servedOnce(a, "a\n");
    Client b(port);
    servedOnce(b, "b\n");
    Client third(port);
    third.readToClose();
    EXPECT_TRUE(third.closedByServer());
    EXPECT_EQ(s.made.load(), 2);

    // 32 MiB of output to a client that reads none of it: the server drops the client
    // (then the client reads what the system still held, and the end).
    b.send("flood\n");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (s.server.ClientCount() != 1 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_EQ(s.server.ClientCount(), 1u);
    b.readToClose();
    EXPECT_TRUE(b.closedByServer());
    Client next(port);
    next.send("next\n");
    EXPECT_EQ(next.readUntil("]\r\n"), "[next\\n]\r\n");
    a.send("still\n");
    EXPECT_EQ(a.readUntil("]\r\n"), "[still\\n]\r\n");
}

// A processor that is told something the moment its channel is bound, and answers lines.
class Teller : public ICommandProcessor {
public:
    std::string OnStarted() override { return "hello\n"; }
    std::string OnStopping() override { return std::string(); }
    std::string ProcessCommand(const std::string& line) override { return "re " + line; }
    bool isOpen() override { return true; }
    void SetAsyncMessageSender(IAsyncMessageSender* sender) override
    {
        if (sender)
            sender->SendAsyncMessage("told\n");
    }
};

// A connection's greeting comes first: before what its processor tells unasked from the
// moment it can, and before the answer to a line sent at once.
TEST(TextSocketServer, TheGreetingComesFirst)
{
    TextSocketServer server([]() -> std::shared_ptr<ICommandProcessor> { return std::make_shared<Teller>(); }, 0);
    server.Start();
    for (int i = 0; i < 20; ++i) {
        Client c(server.Port());
        c.send("one\n");
        const std::string got = c.readUntil("re one\r\n");
        EXPECT_EQ(0u, got.find("hello\r\n")) << got;
        EXPECT_NE(std::string::npos, got.find("told\r\n")) << got;
    }
    server.Stop();
}

TEST(DspcmdSocketServer, ServesTheCommandLanguageWithChangeLines)
{
    simdsp::BrowserRig rig("DSP1");
    rig.dsp.Framework().AddModule("", "Amp", "CGain", {{"channels", 1}});
    DspcmdSocketServer server(rig.browser.get(), 0);
    server.Start();

    Client a(server.Port());
    EXPECT_EQ(a.readUntil("processor\r\n"), "Started Dspcmd processor\r\n");
    Client b(server.Port());
    EXPECT_EQ(b.readUntil("processor\r\n"), "Started Dspcmd processor\r\n");

    a.send("-rc module nosuch\n");
    EXPECT_EQ(a.readUntil("\r\n"), "80: unable to get id for module \"nosuch\"\r\n");
    a.send("param Amp/Gain set -6\n");
    const std::string change = "param \"Amp/Gain\" @ [0,0] = -6 ( -6.00 dB )\r\n";
    EXPECT_EQ(a.readUntil(change), change);
    EXPECT_EQ(b.readUntil(change), change);

    // A client that quits mid-stream, or drops in the middle of a command, leaves the
    // others served.
    a.send("quit\n-rc id\n");
    a.readToClose();
    EXPECT_TRUE(a.closedByServer());
    {
        Client c(server.Port());
        c.send("param Amp/Ga");
    }
    b.send("-rc param Amp/Gain get\n");
    EXPECT_EQ(b.readUntil("\r\n"), "00: -6\r\n");
    server.Stop();
}

// With no descriptor left, accept fails; the server keeps its port and takes the waiting
// client once descriptors are free again.
TEST(SocketServer, KeepsServingAfterAcceptRunsOutOfDescriptors)
{
#ifdef VANTLE_UNDEFINED_SANITIZER
    // While the table is full the sanitizer cannot check a virtual call (it looks at memory
    // through a pipe) and reports an invalid vptr; `make tsan` runs this case.
    GTEST_SKIP() << "needs free descriptors under UndefinedBehaviorSanitizer";
#endif
    LineServer s;
    const int port = s.server.Port();

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    std::vector<int> filler;
    for (int fd; (fd = ::dup(client)) >= 0;) {
        filler.push_back(fd);
        if (filler.size() == 1) {
            // Caps the table just above what is open now, so filling it stays quick.
            rlimit low = saved;
            low.rlim_cur = static_cast<rlim_t>(fd) + 8;
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        }
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const char line[] = "late\n";
    ::send(client, line, sizeof line - 1, MSG_NOSIGNAL);
    // The listening thread meets the full table before the descriptors come back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (s.server.AcceptFailures() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const std::size_t failures = s.server.AcceptFailures();
    for (int fd : filler)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(connected);
    ASSERT_GT(failures, 0u);

    timeval limit {20, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    char buffer[256];
    while (reply.find("]\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(client);
    EXPECT_NE(reply.find("[late\\n]\r\n"), std::string::npos) << reply;

    Client next(port);
    next.send("next\n");
    EXPECT_EQ(next.readUntil("]\r\n"), "[next\\n]\r\n");
}
