// The console transport in process: a plain-text and a websocket server on free ports of the
// loopback, their UDP consoles, against the small live unit; lines are interpreted on a
// dispatcher thread as in the program.
#include "framework/config/Security.h"
#include "framework/config/PasswordHash.h"
#include "framework/console/ConsoleServer.h"
#include "framework/storage/Storage.h"
#include "platform/interrupt/ThreadControl.h"
#include "tests/framework/console/ConsoleTree.h"
#include "tests/framework/console/Peer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <future>
#include <thread>
#include <vector>

using namespace Vorn;
using consoletest::TcpPeer;
using consoletest::UdpPeer;

namespace {

// Answers "len N" with exactly N bytes.
struct Sizes : ConsoleExtension {
    bool handleLine(Console*, const ZynString& line, ZynString& reply) override
    {
        if (line.rfind("len ", 0) != 0)
            return false;
        reply = std::string(std::stoul(line.substr(4)), 'x');
        return true;
    }
};

// A plain-text client, greeted.
std::unique_ptr<TcpPeer> greeted(unsigned short port)
{
    auto peer = std::make_unique<TcpPeer>(port);
    EXPECT_EQ("Zynbus Console\r\n", peer->read(16));
    return peer;
}

// The test's dispatcher, which tells how many lines of clients wait for it.
struct CountingDispatcher : ThreadedDispatcher {
    size_t queuedLines()
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // Looks at every queued handler, takes none.
        size_t lines = 0;
        handlers.removeIf([&lines](DispatchHandler* const& h) {
            lines += dynamic_cast<HandlerInfo*>(h) != nullptr;
            return false;
        });
        return lines;
    }
};

struct ConsoleServerTest : ::testing::Test {
    ConsoleServerTest()
    {
        // What an earlier test printed once a minute is printed again.
        forgetConsoleTraces();
        tree.iface().enableValidation(true);
        storage.addDataProvider("Mem", &store);
    }
    ~ConsoleServerTest() override { stop(); }

    void start(const ConsoleServerSettings& settings = ConsoleServerSettings())
    {
        telnet = std::make_unique<ConsoleManager>(dispatcher, &tree.iface(), 0, true, true, settings);
        telnet->enableStorage(&storage);
        telnet->setMultiDevice(true);
        web = std::make_unique<ConsoleManager>(dispatcher, &tree.iface(), 0, false, true, settings);
        web->setMultiDevice(true);
        web->addExtension(&sizes);
    }
    // The plain-text server with logins required, at most `clients` connections of which
    // `pending` may wait to log in; returns its port.
    unsigned short startWithLogins(SecurityManager& security, unsigned int clients, unsigned int pending,
                                   unsigned int failedLoginDelayMs = ConsoleServerSettings().failedLoginDelayMs)
    {
        tree.addReader(security);
        ConsoleServerSettings settings;
        settings.maxClients = clients;
        settings.maxPendingLogins = pending;
        settings.failedLoginDelayMs = failedLoginDelayMs;
        start(settings);
        telnet->enableSecurity(&security);
        return telnet->getPort();
    }
    // The plain-text server with its own line handler and logins required, without UDP;
    // returns its port.
    unsigned short startWithHandler(ConsoleLineHandler handler, SecurityManager& security,
                                    const ConsoleServerSettings& settings)
    {
        telnet = std::make_unique<ConsoleManager>(dispatcher, std::move(handler), &tree.iface(), 0, true, false,
                                                  settings);
        telnet->enableSecurity(&security);
        telnet->setMultiDevice(true);
        return telnet->getPort();
    }
    // Servers are destroyed on the dispatcher thread, as in the program.
    void stop()
    {
        onDispatcher([this] {
            telnet.reset();
            web.reset();
        });
    }
    void onDispatcher(std::function<void()> work)
    {
        std::promise<void> done;
        dispatcher.postFunction([&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }
    // Waits until the server has reaped its clients (each ended client posts the reaping).
    bool reapedTo(ConsoleManager& server, size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (server.clientCount() == count)
                return true;
            onDispatcher([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    consoletest::ConsoleTree tree;
    MemDataBlockProvider store;
    StorageManager storage;
    Sizes sizes;
    CountingDispatcher dispatcher;
    std::unique_ptr<ConsoleManager> telnet;
    std::unique_ptr<ConsoleManager> web;
};

const char* const mutePath = "this\\Main\\Strip\\SV\\Mute";

}

TEST_F(ConsoleServerTest, PlainTextClients)
{
    start();
    TcpPeer peer(telnet->getPort());
    EXPECT_EQ("Zynbus Console\r\n", peer.read(16));
    // Backspaces edit the line; nothing is echoed.
    peer.send("ab\b\bls\n");
    EXPECT_EQ("ls \"\\\\\"\n\tthis : \nendls\n", peer.readUntil("endls\n"));
    peer.send(std::string("sub ") + mutePath + "\r\n");
    EXPECT_EQ("subr \"\\\\this\\Main\\Strip\\SV\\Mute\" \"Off\"\n", peer.readUntil("\n"));

    TcpPeer other(telnet->getPort());
    EXPECT_EQ("Zynbus Console\r\n", other.read(16));
    other.send(std::string("set ") + mutePath + " On\n");
    EXPECT_EQ("setr \"\\\\this\\Main\\Strip\\SV\\Mute\" \"On\"\n", other.readUntil("\n"));
    EXPECT_EQ("set \"\\\\this\\Main\\Strip\\SV\\Mute\" \"On\"\n", peer.readUntil("\n"));

    // A block written in raw chunks, then read back in one piece after its "readr" line.
    std::string block;
    for (int i = 0; i < 2500; ++i)
        block += static_cast<char>(i % 7 == 0 ? '\n' : (i % 7 == 1 ? '\b' : 'a' + i % 26));
    peer.send("write Mem\\blk 2500\n");
    EXPECT_EQ("writer OK\n", peer.readUntil("\n"));
    peer.send(block);
    EXPECT_EQ("writer Received\n", peer.readUntil("\n"));
    std::string stored;
    onDispatcher([&] { store.getBlockAsString("blk", stored); });
    EXPECT_EQ(block, stored);
    peer.send("read Mem\\blk\n");
    EXPECT_EQ("readr Mem\\blk 2500\n", peer.readUntil("\n"));
    EXPECT_EQ(block, peer.read(2500));
    // A line sent right behind the "read" is a command of its own, not a request for the
    // block's bytes: it waits until the block has gone.
    for (int i = 0; i < 20; ++i) {
        peer.send(std::string("read Mem\\blk\nget ") + mutePath + "\n");
        EXPECT_EQ("readr Mem\\blk 2500\n", peer.readUntil("\n")) << i;
        EXPECT_EQ(block, peer.read(2500)) << i;
        EXPECT_EQ("get \"\\\\this\\Main\\Strip\\SV\\Mute\" \"On\"\n", peer.readUntil("\n")) << i;
    }
    peer.send("ls this\\Main\\Strip\\SV\\Mute\\EN\n");
    EXPECT_EQ("ls \"\\\\this\\Main\\Strip\\SV\\Mute\\EN\"\n\t.. : \n\tOff : 0\n\tOn : 1\nendls\n", peer.readUntil("endls\n"));

    // "exit" is answered before the connection closes.
    peer.send("exit\n");
    EXPECT_EQ("bye", peer.read(3));
    EXPECT_TRUE(peer.closed());
    EXPECT_TRUE(reapedTo(*telnet, 1));
    other.close();
    EXPECT_TRUE(reapedTo(*telnet, 0));
}

// A client that sends its lines and shuts its sending side gets every answer before the
// connection closes, on the plain-text and the websocket console.
TEST_F(ConsoleServerTest, AnswersEveryLineOfAClientThatShutsItsSendingSide)
{
    start();
    const std::string get = std::string("get ") + mutePath + "\n";
    const std::string answer = "get \"\\\\this\\Main\\Strip\\SV\\Mute\" \"Off\"\n";
    std::string lines;
    std::string answers;
    for (int i = 0; i < 20; ++i) {
        lines += get;
        answers += answer;
    }
    for (int round = 0; round < 10; ++round) {
        TcpPeer plain(telnet->getPort());
        plain.send(lines);
        plain.shutdownSend();
        EXPECT_EQ("Zynbus Console\r\n" + answers, plain.readToClose()) << round;

        TcpPeer framed(web->getPort());
        framed.handshake();
        for (int i = 0; i < 5; ++i)
            framed.sendFrame(get);
        framed.shutdownSend();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(answer, framed.readFrame()) << round << " " << i;
    }
}

TEST_F(ConsoleServerTest, WebsocketNewerHandshakeAndFraming)
{
    start();
    TcpPeer peer(web->getPort());
    testing::internal::CaptureStdout();
    EXPECT_EQ("HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: websocket\r\nConnection: "
              "Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
              peer.handshake("Origin: http://127.0.0.1\r\n"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              printed.find("Sending response\nHTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\n"))
        << printed;
    peer.sendFrame(std::string("get ") + mutePath + "\nlc this\\Main");
    EXPECT_EQ("get \"\\\\this\\Main\\Strip\\SV\\Mute\" \"Off\"\n", peer.readFrame());
    EXPECT_EQ("lc \"\\\\this\\Main\"\n\tStrip\n\tSV\n\tAT\n\tDA\nendlc\n", peer.readFrame());
    peer.sendFrame("");
    for (const auto& [length, expectedHead] : consoletest::frameHeads()) {
        peer.sendFrame("len " + std::to_string(length));
        std::string head;
        EXPECT_EQ(std::string(length, 'x'), peer.readFrame(&head));
        EXPECT_EQ(expectedHead, head) << length;
    }
    // A long command line in a frame of the 64-bit length form.
    peer.sendFrame("len 3" + std::string(70000, ' ') + "\n");
    EXPECT_EQ(3u, peer.readFrame().size());
    // A Close ends the exchange, answered with a Close (without a status, as it came).
    peer.send(std::string("\x88\x80\x00\x00\x00\x00", 6));
    EXPECT_EQ(std::string("\x88\x00", 2), peer.read(2));
    EXPECT_TRUE(peer.closed());
    EXPECT_TRUE(reapedTo(*web, 0));

    // A browser that asks for the console's subprotocol gets it named in the answer.
    for (const char* offer : { "console", "chat, console", "console ,chat" }) {
        TcpPeer browser(web->getPort());
        testing::internal::CaptureStdout();
        const std::string head = browser.handshake(std::string("Sec-WebSocket-Protocol: ") + offer + "\r\n");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ("HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: websocket\r\nConnection: "
                  "Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"
                  "Sec-WebSocket-Protocol: console\r\n\r\n",
                  head)
            << offer;
        browser.sendFrame(std::string("get ") + mutePath);
        EXPECT_EQ("get \"\\\\this\\Main\\Strip\\SV\\Mute\" \"Off\"\n", browser.readFrame());
    }
    TcpPeer other(web->getPort());
    testing::internal::CaptureStdout();
    const std::string head = other.handshake("Sec-WebSocket-Protocol: chat, consoles\r\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, head.find("Sec-WebSocket-Protocol")) << head;
}

TEST_F(ConsoleServerTest, WebsocketOlderHandshakeAndFraming)
{
    start();
    TcpPeer peer(web->getPort());
    testing::internal::CaptureStdout();
    peer.send("GET /demo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nSec-WebSocket-Key2: 12998 5 Y3 1  "
              ".P00\r\nSec-WebSocket-Protocol: sample\r\nUpgrade: WebSocket\r\nSec-WebSocket-Key1: 4 @1  46546xW%0l 1 "
              "5\r\nOrigin: http://127.0.0.1\r\n\r\n^n:ds[4U");
    EXPECT_EQ("HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: WebSocket\r\nConnection: "
              "Upgrade\r\nSec-WebSocket-Origin: http://127.0.0.1\r\nSec-WebSocket-Location: "
              "ws://127.0.0.1/demo\r\nSec-WebSocket-Protocol: console\r\n\r\n8jKS'y:G*Co,Wxa-",
              peer.readUntil("Wxa-"));
    peer.send(std::string("junk\x00len 2\xFF", 11));
    EXPECT_EQ(std::string("\x00xx\xFF", 4), peer.read(4));
    // A frame's bytes are one line, line feeds and all: one reply, to its first line.
    peer.send(std::string("\x00len 1\nlen 3\n\xFF\x00len 2\xFF", 21));
    EXPECT_EQ(std::string("\x00x\xFF\x00xx\xFF", 7), peer.read(7));
    peer.send(std::string("\xFF\x00", 2));
    EXPECT_EQ(std::string("\xFF\x00", 2), peer.read(2));
    EXPECT_TRUE(peer.closed());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              printed.find("Got body data\r\nKey1 = -148421281 num spaces = 5\r\nKey2 = 1299853100 num spaces = 5\n"
                           "Sending response\nHTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: WebSocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Origin: http://127.0.0.1\r\nSec-WebSocket-Location: "
                           "ws://127.0.0.1/demo\r\nSec-WebSocket-Protocol: console\n"))
        << printed;

    // A key without a space is not answered.
    TcpPeer refused(web->getPort());
    refused.send("GET /demo HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-WebSocket-Key1: 1234\r\nSec-WebSocket-Key2: 1 2\r\n\r\n"
                 "12345678");
    EXPECT_TRUE(refused.closed());
    // Nor is a request line that is not three tokens.
    TcpPeer odd(web->getPort());
    testing::internal::CaptureStdout();
    odd.send("GET /\r\n");
    EXPECT_TRUE(odd.closed());
    EXPECT_EQ("Expected 3 tokens\n", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(reapedTo(*web, 0));
}

TEST_F(ConsoleServerTest, WebsocketRefusesForeignPages)
{
    start();
    TcpPeer peer(web->getPort());
    EXPECT_EQ("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", peer.handshake("Origin: http://evil.example\r\n"));
    EXPECT_TRUE(peer.closed());
}

TEST_F(ConsoleServerTest, UdpCommands)
{
    start();
    UdpPeer peer;
    EXPECT_EQ("get \"\\\\Main\\Strip\\SV\\Mute\" \"Off\"\nlc \"\\\\\"\n\tNode\n\tMain\nendlc\n",
              peer.exchange(telnet->getPort(), "get Main\\Strip\\SV\\Mute\r\n\nlc"));
    EXPECT_EQ("", peer.exchange(telnet->getPort(), "\n"));
    // The console's place holds from one datagram to the next, whoever sends it.
    EXPECT_EQ("cd \"\\\\Main\\Strip\"\n", peer.exchange(web->getPort(), "cd Main\\Strip"));
    UdpPeer other;
    EXPECT_EQ("get \"\\\\Main\\Strip\\SV\\Count\" \"5\"\n", other.exchange(web->getPort(), "get SV\\Count"));
    // "delay" pauses (bound 1: 0 ms; bound 0: no pause); "Delay" is an ordinary line.
    EXPECT_EQ("cd \"\\\\Main\\Strip\\SV\"\ncd \"\\\\Main\\Strip\"\n\n",
              peer.exchange(web->getPort(), "cd SV\ndelay 1\ndelay\ndelay 0\ncd ..\nDelay 5"));
    // Two paused commands answer their own senders.
    peer.send(web->getPort(), "delay 30\nget SV\\Mute");
    other.send(web->getPort(), "delay 30\nget SV\\Count");
    EXPECT_EQ("get \"\\\\Main\\Strip\\SV\\Mute\" \"Off\"\n", peer.receive());
    EXPECT_EQ("get \"\\\\Main\\Strip\\SV\\Count\" \"5\"\n", other.receive());
    // A datagram longer than the buffer is cut to its first 2000 bytes.
    EXPECT_EQ("error \"S\"\n", peer.exchange(web->getPort(), std::string(1995, ' ') + "get SV\\Mute"));
}

TEST_F(ConsoleServerTest, LimitsEndOnlyTheClient)
{
    ConsoleServerSettings settings;
    settings.maxClients = 2;
    settings.maxQueuedBytes = 200;
    settings.maxFrameBytes = 1000;
    start(settings);
    TcpPeer first(telnet->getPort());
    TcpPeer second(telnet->getPort());
    EXPECT_EQ("Zynbus Console\r\n", first.read(16));
    EXPECT_EQ("Zynbus Console\r\n", second.read(16));
    TcpPeer third(telnet->getPort());
    EXPECT_TRUE(third.closed());

    // A line longer than the stream accepts ends its client.
    second.send(std::string(70000, 'x'));
    EXPECT_TRUE(second.closed());
    // Output beyond the queue's bound ends its client.
    TcpPeer talker(telnet->getPort());
    EXPECT_EQ("Zynbus Console\r\n", talker.read(16));
    talker.send("?\n");
    EXPECT_TRUE(talker.closed());
    first.send("lc\n");
    EXPECT_EQ("lc \"\\\\\"\n\tthis\nendlc\n", first.readUntil("endlc\n"));

    TcpPeer big(web->getPort());
    big.handshake();
    big.sendFrame(std::string(2000, 'y'));
    EXPECT_TRUE(big.closed());
}

TEST_F(ConsoleServerTest, LoginWhenSecurityIsOn)
{
    SecurityManager security;
    tree.addReader(security);
    start();
    telnet->enableSecurity(&security);
    TcpPeer peer(telnet->getPort());
    peer.read(16);
    peer.send(std::string("get ") + mutePath + "\n");
    EXPECT_EQ("error \"this\\Main\\Strip\\SV\\Mute\"\n", peer.readUntil("\n"));
    peer.send("connect op secret\n");
    EXPECT_EQ("connect logged in as op\n", peer.readUntil("\n"));
    peer.send(std::string("get ") + mutePath + "\n");
    EXPECT_EQ("get \"\\\\this\\Main\\Strip\\SV\\Mute\" \"Off\"\n", peer.readUntil("\n"));

    // Over UDP each sender logs in for itself.
    UdpPeer one;
    UdpPeer two;
    EXPECT_EQ("connect logged in as op\n", one.exchange(telnet->getPort(), "connect op secret"));
    EXPECT_EQ("get \"\\\\Main\\Strip\\SV\\Mute\" \"Off\"\n", one.exchange(telnet->getPort(), "get Main\\Strip\\SV\\Mute"));
    EXPECT_EQ("error login required\n", two.exchange(telnet->getPort(), "get Main\\Strip\\SV\\Mute"));
    stop();
}

// Connections that never log in can neither hold the places of logged-in users nor keep a
// user from logging in, and they are closed once their time is up.
TEST_F(ConsoleServerTest, ConnectionsThatDoNotLogInMakeWayAndTimeOut)
{
    SecurityManager security;
    const unsigned short port = startWithLogins(security, 4, 2);
    auto logIn = [](TcpPeer& peer) {
        peer.send("connect op secret\n");
        return peer.readUntil("\n");
    };
    TcpPeer user(port);
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    EXPECT_EQ("connect logged in as op\n", logIn(user));

    // Ten connections that stay silent: each new one closes the oldest waiting one.
    std::vector<std::unique_ptr<TcpPeer>> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(std::make_unique<TcpPeer>(port));
        EXPECT_EQ("Zynbus Console\r\n", idle.back()->read(16)) << i;
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(idle[i]->closed()) << i;
    TcpPeer second(port);
    EXPECT_EQ("Zynbus Console\r\n", second.read(16));
    EXPECT_EQ("connect logged in as op\n", logIn(second));
    EXPECT_TRUE(idle[8]->closed());

    // Within the time allowed nothing more happens; after it, only the logged-in stay.
    const auto opened = std::chrono::steady_clock::now();
    telnet->sweepLogins(opened);
    second.send("lc\n");
    EXPECT_EQ("lc \"\\\\\"\n\tthis\nendlc\n", second.readUntil("endlc\n"));
    telnet->sweepLogins(opened + std::chrono::milliseconds(ConsoleServerSettings().loginTimeoutMs + 1));
    EXPECT_TRUE(idle[9]->closed());
    user.send("lc\n");
    EXPECT_EQ("lc \"\\\\\"\n\tthis\nendlc\n", user.readUntil("endlc\n"));
    EXPECT_TRUE(reapedTo(*telnet, 2));
    stop();
}

// The threads of a closed connection are given back when it closes, without the dispatcher
// thread: while that thread is kept busy, a hundred connections that come and go one after
// another never hold more than the server's places, and all are released.
TEST_F(ConsoleServerTest, ClosedConnectionsGiveTheirThreadsBackWithoutTheDispatcher)
{
    SecurityManager security;
    const unsigned short port = startWithLogins(security, 4, 2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    dispatcher.postFunction([released] { released.wait(); });
    // However the test ends, the dispatcher goes on, and the server goes before the security
    // manager its consoles use.
    struct Release {
        ConsoleServerTest& test;
        std::promise<void>& promise;
        ~Release()
        {
            promise.set_value();
            test.stop();
        }
    } unblock { *this, release };
    for (int i = 0; i < 100; ++i) {
        TcpPeer peer(port, "127.0.0.1", "127.0.2." + std::to_string(i % 200 + 1));
        EXPECT_EQ("Zynbus Console\r\n", peer.read(16)) << i;
        peer.close();
        ASSERT_LE(telnet->clientCount(), 4u) << i;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (telnet->clientCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(0u, telnet->clientCount());
}

// A server full of users and connections that wait to log in: each further user takes the
// place of the oldest waiting connection, until every place is a user's.
TEST_F(ConsoleServerTest, AFullServerMakesWayForUsers)
{
    SecurityManager security;
    const unsigned short port = startWithLogins(security, 4, 3);
    std::vector<std::unique_ptr<TcpPeer>> idle;
    for (int i = 0; i < 2; ++i) {
        idle.push_back(std::make_unique<TcpPeer>(port));
        EXPECT_EQ("Zynbus Console\r\n", idle.back()->read(16)) << i;
    }
    std::vector<std::unique_ptr<TcpPeer>> users;
    for (int i = 0; i < 4; ++i) {
        users.push_back(std::make_unique<TcpPeer>(port));
        TcpPeer& user = *users.back();
        EXPECT_EQ("Zynbus Console\r\n", user.read(16)) << i;
        user.send("connect op secret\n");
        EXPECT_EQ("connect logged in as op\n", user.readUntil("\n")) << i;
    }
    EXPECT_TRUE(idle[0]->closed());
    EXPECT_TRUE(idle[1]->closed());
    // Full of users: a further connection is closed at once, and no user makes way.
    TcpPeer beyond(port);
    EXPECT_TRUE(beyond.closed());
    for (auto& user : users) {
        user->send("lc\n");
        EXPECT_EQ("lc \"\\\\\"\n\tthis\nendlc\n", user->readUntil("endlc\n"));
    }
    stop();
}

// A connection whose login line has arrived is not the waiting connection a newcomer
// closes, whether the login runs or waits for a dispatcher busy with another line: another
// waiting connection makes way.
TEST_F(ConsoleServerTest, AnArrivedLoginIsNotClosedToMakeWay)
{
    SecurityManager security;
    tree.addReader(security);
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool holding = true;
    // While holding, the dispatcher stops at every login and at the line "hold".
    auto handler = [&](Console* console, ConsoleLine* line) {
        if (line->text.rfind("connect ", 0) == 0 || line->text == "hold\n") {
            std::unique_lock<std::mutex> lock(mutex);
            ++held;
            changed.notify_all();
            changed.wait(lock, [&] { return !holding; });
        }
        defaultParseConsoleLine(console, line);
    };
    auto hold = [&](bool on) {
        std::lock_guard<std::mutex> lock(mutex);
        holding = on;
        held = 0;
        changed.notify_all();
    };
    auto awaitHeld = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return held == 1; });
    };
    // However the test ends, the dispatcher is let go and the server goes before the handler.
    struct Ending {
        std::function<void()> release;
        std::function<void()> stop;
        ~Ending()
        {
            release();
            stop();
        }
    } ending { [&] { hold(false); }, [this] { stop(); } };
    ConsoleServerSettings settings;
    settings.maxClients = 8;
    settings.maxPendingLogins = 2;
    const unsigned short port = startWithHandler(handler, security, settings);

    // The login runs: with two waiting connections the newcomer closes the other one.
    auto user = greeted(port);
    user->send("connect op secret\n");
    ASSERT_TRUE(awaitHeld());
    auto idle = greeted(port);
    auto newcomer = greeted(port);
    EXPECT_TRUE(idle->closed());
    hold(false);
    EXPECT_EQ("connect logged in as op\n", user->readUntil("\n"));

    // The login waits behind another connection's line: the next newcomers pass it over.
    hold(true);
    auto busy = greeted(port);
    busy->send("hold\n");
    ASSERT_TRUE(awaitHeld());
    auto second = greeted(port);
    EXPECT_TRUE(newcomer->closed());
    second->send("connect op secret\n");
    for (int i = 0; i < 1000 && dispatcher.queuedLines() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(1u, dispatcher.queuedLines());
    auto third = greeted(port);
    auto fourth = greeted(port);
    EXPECT_TRUE(third->closed());
    hold(false);
    EXPECT_EQ("connect logged in as op\n", second->readUntil("\n"));
    for (TcpPeer* peer : { user.get(), second.get() }) {
        peer->send("lc\n");
        EXPECT_EQ("lc \"\\\\\"\n\tthis\nendlc\n", peer->readUntil("endlc\n"));
    }
}

// A connection its peer resets before the server accepts it has no peer address: it is
// closed at once and makes no way, so a flood of such connections closes no user who has
// not logged in yet.
TEST_F(ConsoleServerTest, ConnectionsResetBeforeTheirAcceptCloseNoUser)
{
    SecurityManager security;
    tree.addReader(security);
    boost::asio::io_context io;
    ConsoleServerSettings settings;
    settings.maxClients = 8;
    settings.maxPendingLogins = 1;
    // The server runs on the test's own I/O service, held while the connections reset.
    telnet = std::make_unique<ConsoleManager>(&io, dispatcher, defaultParseConsoleLine, &tree.iface(), 0, true, false,
                                              settings);
    telnet->enableSecurity(&security);
    const unsigned short port = telnet->getPort();
    std::thread running([&] { io.run(); });
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool releasedYet = false;
    auto letGo = [&] {
        if (!releasedYet)
            release.set_value();
        releasedYet = true;
    };
    struct Ending {
        std::function<void()> end;
        ~Ending() { end(); }
    } ending { [&] {
        letGo();
        io.stop();
        running.join();
        stop();
    } };
    // The user is accepted and greeted; then the service is held while connections reset.
    TcpPeer user(port);
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    boost::asio::post(io, [&held, released] {
        held.set_value();
        released.wait();
    });
    held.get_future().wait();
    for (int i = 0; i < 8; ++i) {
        TcpPeer gone(port);
        gone.reset();
    }
    letGo();
    user.send("connect op secret\n");
    EXPECT_EQ("connect logged in as op\n", user.readUntil("\n"));
}

// After a failed login the next login from its address waits; a login that succeeds first
// time and the lines after a login are answered at once.
TEST_F(ConsoleServerTest, AFailedLoginDelaysTheNextOne)
{
    SecurityManager security;
    const unsigned short port = startWithLogins(security, 8, 4, 400);
    TcpPeer guesser(port);
    EXPECT_EQ("Zynbus Console\r\n", guesser.read(16));
    const auto sent = std::chrono::steady_clock::now();
    guesser.send("connect op wrong\nconnect op guess\nconnect op secret\n");
    EXPECT_EQ("error could not connect as op\n", guesser.readUntil("\n"));
    EXPECT_EQ("error could not connect as op\n", guesser.readUntil("\n"));
    EXPECT_EQ("connect logged in as op\n", guesser.readUntil("\n"));
    // Two failures before it: the last login ran two delays after the lines were sent.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(800));
    TcpPeer user(port);
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send("connect op secret\n");
    EXPECT_EQ("connect logged in as op\n", user.readUntil("\n"));
    stop();
}

// A `connect` without a name and a password checks nothing: it leaves its address clean,
// and only the wrong passwords after it count (three in a row make a guesser).
TEST_F(ConsoleServerTest, OnlyACheckedLoginCountsAsFailed)
{
    SecurityManager security;
    const unsigned short port = startWithLogins(security, 8, 4, 400);
    const auto local = boost::asio::ip::make_address("127.0.0.1");
    TcpPeer client(port);
    EXPECT_EQ("Zynbus Console\r\n", client.read(16));
    for (int i = 0; i < 3; ++i) {
        client.send("connect op\n");
        EXPECT_EQ("error user name and password required\n", client.readUntil("\n"));
    }
    EXPECT_FALSE(telnet->connectionLogins().guessing(local, std::chrono::steady_clock::now()));
    for (int i = 0; i < 3; ++i) {
        client.send("connect op wrong\n");
        EXPECT_EQ("error could not connect as op\n", client.readUntil("\n"));
    }
    EXPECT_TRUE(telnet->connectionLogins().guessing(local, std::chrono::steady_clock::now()));
    stop();
}

// The user "slow" (password "pw"), whose password takes a hundred milliseconds or so to check.
static void addSlowUser(SecurityManager& security)
{
    User slow;
    slow.name = "slow";
    slow.setPasswordHash(PasswordHash::make("pw", 200000));
    security.addUser(slow);
}

// A connection's password is checked on its own thread, not on the dispatcher, and still
// paid from the failing addresses' budget: after a slow check of a failing address the
// budget is spent, and no further check of a failing address may begin until it is made up.
TEST_F(ConsoleServerTest, ChecksOnTheConnectionsThreadArePaidFromTheBudget)
{
    SecurityManager security;
    // A hundred milliseconds a check or so: many times what a share of 1 % makes up in a
    // second.
    addSlowUser(security);
    ConsoleServerSettings settings;
    settings.failedLoginDelayMs = 10;
    settings.failingLoginCpuPercent = 1;
    std::atomic<bool> checkedOnTheDispatcher { false };
    const unsigned short port = startWithHandler(
        [&](Console* console, ConsoleLine* line) {
            // The dispatcher's own processor time: what it did, however long it waited.
            const auto started = platform::threadProcessorTime();
            line->text = console->parseCommand(*line);
            if (platform::threadProcessorTime() - started > std::chrono::milliseconds(20))
                checkedOnTheDispatcher = true;
        },
        security, settings);
    const auto local = boost::asio::ip::make_address("127.0.0.1");
    TcpPeer guesser(port);
    EXPECT_EQ("Zynbus Console\r\n", guesser.read(16));
    // The first three failures are not on the budget; the fourth, of a failing address, is.
    guesser.send("connect slow wrong\nconnect slow wrong\nconnect slow wrong\nconnect slow wrong\n");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ("error could not connect as slow\n", guesser.readUntil("\n"));
    EXPECT_FALSE(checkedOnTheDispatcher);
    // A second on, a share of 1 % has made up 10 ms of the check's many more.
    std::chrono::steady_clock::time_point retryAt;
    const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    LoginGuard::Check check = telnet->connectionLogins().begin(local, later, retryAt);
    EXPECT_FALSE(check);
    telnet->connectionLogins().end(check, false, later);
    stop();
}

// A wrong password counts against its address once it has been checked, even when its
// connection resets before the answer: guessers that reset get no checks for free.
TEST_F(ConsoleServerTest, AWrongPasswordCheckedBeforeItsConnectionResetCounts)
{
    SecurityManager security;
    // The check outlasts the reset.
    addSlowUser(security);
    // A failure spaces its address's next check for a minute: while it does, the failure
    // was counted.
    ConsoleServerSettings settings;
    settings.failedLoginDelayMs = 60000;
    const unsigned short port = startWithHandler(defaultParseConsoleLine, security, settings);
    const auto local = boost::asio::ip::make_address("127.0.0.1");
    auto counted = [&] {
        const auto now = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point retryAt;
        LoginGuard::Check check = telnet->connectionLogins().begin(local, now, retryAt);
        const bool spaced = !check;
        telnet->connectionLogins().end(check, false, now);
        return spaced;
    };
    // A reset that overtakes the line on its way in leaves nothing to check: a few tries.
    for (int attempt = 0; attempt < 3 && !counted(); ++attempt) {
        TcpPeer guesser(port);
        EXPECT_EQ("Zynbus Console\r\n", guesser.read(16));
        guesser.send("connect slow wrong\n");
        ASSERT_TRUE(guesser.readByServer());
        guesser.reset();
        ASSERT_TRUE(reapedTo(*telnet, 0));
    }
    EXPECT_TRUE(counted());
    stop();
}

// The login guard on a clock of the test's: times are milliseconds after t0.
struct LoginGuardTest : ::testing::Test {
    using Clock = LoginGuard::Clock;
    Clock::time_point at(int ms) const { return t0 + std::chrono::milliseconds(ms); }
    static boost::asio::ip::address address(int last)
    {
        return boost::asio::ip::make_address_v4(0x0A000000u + static_cast<unsigned int>(last));
    }

    const Clock::time_point t0 = Clock::now();
    Clock::time_point retry;
};

// A typo or two makes no guesser: an address is failing after three failures in a row,
// each within the memory of the one before; a failure after the memory, or a login that
// succeeds, starts anew. Any failure spaces the next check.
TEST_F(LoginGuardTest, ThreeFailuresInARowMakeAGuesser)
{
    LoginGuard::Limits limits;
    limits.spacing = std::chrono::milliseconds(100);
    limits.memory = std::chrono::milliseconds(1000);
    LoginGuard guard(limits);
    const auto a = address(1);
    auto fail = [&](int ms) {
        LoginGuard::Check check = guard.begin(a, at(ms), retry);
        ASSERT_TRUE(check) << ms;
        guard.end(check, true, at(ms));
    };
    fail(0);
    EXPECT_FALSE(guard.begin(a, at(50), retry));
    fail(200);
    EXPECT_FALSE(guard.guessing(a, at(300)));
    // The third a memory after the second: a new row.
    fail(1300);
    EXPECT_FALSE(guard.guessing(a, at(1400)));
    fail(1500);
    fail(1700);
    EXPECT_TRUE(guard.guessing(a, at(1800)));
    EXPECT_FALSE(guard.guessing(a, at(2800)));
    // A login that succeeds ends the row: a user who mistypes at each login is no guesser.
    fail(3000);
    fail(3200);
    LoginGuard::Check in = guard.begin(a, at(3400), retry);
    ASSERT_TRUE(in);
    guard.end(in, false, at(3400), LoginGuard::Clock::duration(0), true);
    fail(3600);
    fail(3800);
    EXPECT_FALSE(guard.guessing(a, at(3900)));
    fail(4000);
    EXPECT_TRUE(guard.guessing(a, at(4100)));
}

// An address whose login failed has one check a spacing and one at a time; other addresses
// are checked when they ask; an address past a full table counts as one that has not
// failed; with overall tokens, the checks of all addresses together are bounded while
// checks fail.
TEST_F(LoginGuardTest, TurnsOfSourcesThatFail)
{
    using std::chrono::milliseconds;
    const auto a = address(1), b = address(2), c = address(3), d = address(4), e = address(5);
    LoginGuard::Limits limits;
    // One failure makes a guesser here: the turns, not the count, are tested.
    limits.failingAfter = 1;
    limits.spacing = milliseconds(100);
    limits.memory = milliseconds(1000);
    limits.maxSources = 2;
    LoginGuard guard(limits);

    LoginGuard::Check first = guard.begin(a, at(0), retry);
    ASSERT_TRUE(first);
    // One check of an address at a time; others are not held back.
    EXPECT_FALSE(guard.begin(a, at(1), retry));
    LoginGuard::Check other = guard.begin(b, at(1), retry);
    ASSERT_TRUE(other);
    guard.end(first, true, at(5));
    guard.end(other, false, at(5));
    EXPECT_TRUE(guard.guessing(a, at(5)));
    EXPECT_FALSE(guard.guessing(b, at(5)));
    EXPECT_FALSE(guard.begin(a, at(50), retry));
    EXPECT_EQ(at(105), retry);
    LoginGuard::Check again = guard.begin(b, at(50), retry);
    ASSERT_TRUE(again);
    guard.end(again, false, at(50));
    LoginGuard::Check next = guard.begin(a, at(105), retry);
    ASSERT_TRUE(next);
    guard.end(next, false, at(106));
    // A success does not shorten the memory of the failure.
    EXPECT_TRUE(guard.guessing(a, at(500)));
    EXPECT_FALSE(guard.guessing(a, at(1005)));

    // The table holds two failing addresses (a and c); d and e, past it, are not recorded:
    // they count as addresses that have not failed.
    for (const auto& source : { c, d, e }) {
        LoginGuard::Check check = guard.begin(source, at(200), retry);
        ASSERT_TRUE(check);
        guard.end(check, true, at(210));
    }
    EXPECT_EQ(2u, guard.sources());
    EXPECT_TRUE(guard.guessing(c, at(210)));
    EXPECT_FALSE(guard.guessing(d, at(210)));
    EXPECT_FALSE(guard.guessing(e, at(210)));
    EXPECT_FALSE(guard.begin(c, at(250), retry));
    LoginGuard::Check ofE = guard.begin(e, at(250), retry);
    EXPECT_TRUE(ofE);
    guard.end(ofE, false, at(250));
    // Once the failures are past the memory their places are free again.
    LoginGuard::Check late = guard.begin(d, at(2000), retry);
    ASSERT_TRUE(late);
    guard.end(late, true, at(2000));
    EXPECT_TRUE(guard.guessing(d, at(2000)));

    // Overall tokens: free while nothing failed, then two at once and one per 50 ms.
    limits.maxSources = 16;
    limits.overallSpacing = milliseconds(50);
    limits.burst = 2;
    LoginGuard overall(limits);
    int source = 0;
    auto check = [&](int ms, bool failed) {
        LoginGuard::Check begun = overall.begin(address(256 + ++source), at(ms), retry);
        const bool checked = static_cast<bool>(begun);
        overall.end(begun, failed, at(ms));
        return checked;
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(check(0, false)) << i;
    EXPECT_TRUE(check(0, true));
    const struct {
        int ms;
        bool checked;
    } cases[] = { { 1, true }, { 1, true }, { 1, false }, { 30, false }, { 51, true }, { 60, false },
                  // A spacing after the last failure, checks are free again.
                  { 100, true }, { 100, true }, { 100, true } };
    for (const auto& c : cases)
        EXPECT_EQ(c.checked, check(c.ms, false)) << c.ms;
}

// The logins of one address that wait for its turn are served in the order they arrived; a
// waiter that leaves lets the next one go. The checks of failing addresses share a budget of
// processor time, one at a time, while an address that has not failed is checked at once.
TEST_F(LoginGuardTest, WaitersInOrderAndTheFailingSourcesBudget)
{
    using std::chrono::milliseconds;
    const auto a = address(1), b = address(2), clean = address(3);
    LoginGuard::Limits limits;
    // One failure makes a guesser here: the turns, not the count, are tested.
    limits.failingAfter = 1;
    limits.spacing = milliseconds(100);
    limits.memory = milliseconds(10000);
    limits.failingShare = 0.25;
    LoginGuard guard(limits);

    // a and b fail once.
    for (const auto& source : { a, b }) {
        LoginGuard::Check check = guard.begin(source, at(0), retry);
        ASSERT_TRUE(check);
        guard.end(check, true, at(0), milliseconds(5));
    }
    auto w1 = std::make_unique<LoginGuard::Waiter>(guard, a);
    auto w2 = std::make_unique<LoginGuard::Waiter>(guard, a);
    auto w3 = std::make_unique<LoginGuard::Waiter>(guard, a);
    // Before the spacing, none; after it, the first only, and the others wait for its end.
    EXPECT_FALSE(w1->begin(at(50), retry));
    EXPECT_EQ(at(100), retry);
    EXPECT_FALSE(w3->begin(at(100), retry));
    EXPECT_FALSE(w2->begin(at(100), retry));
    LoginGuard::Check ofW1 = w1->begin(at(100), retry);
    ASSERT_TRUE(ofW1);
    EXPECT_FALSE(w3->begin(at(101), retry));
    EXPECT_FALSE(w2->begin(at(101), retry));
    // While a's check runs on the budget, b's waits; an address that has not failed does not.
    LoginGuard::Waiter ofB(guard, b);
    EXPECT_FALSE(ofB.begin(at(101), retry));
    LoginGuard::Check ofClean = guard.begin(clean, at(101), retry);
    EXPECT_TRUE(ofClean);
    guard.end(ofClean, false, at(102), milliseconds(500));
    // a's check took 400 ms of the 250 ms the budget holds: the budget is 150 ms short, made
    // up in 600 ms; a clean address is still checked at once.
    guard.end(ofW1, true, at(110), milliseconds(400));
    EXPECT_FALSE(ofB.begin(at(300), retry));
    EXPECT_FALSE(ofB.begin(at(705), retry));
    ofClean = guard.begin(clean, at(300), retry);
    EXPECT_TRUE(ofClean);
    guard.end(ofClean, false, at(300));
    LoginGuard::Check bChecked = ofB.begin(at(711), retry);
    ASSERT_TRUE(bChecked);
    guard.end(bChecked, false, at(712));
    // w2 leaves the line: w3 is next once the spacing after w1's failure has passed.
    w2.reset();
    EXPECT_FALSE(w3->begin(at(150), retry));
    LoginGuard::Check ofW3 = w3->begin(at(712), retry);
    EXPECT_TRUE(ofW3);
    guard.end(ofW3, false, at(713), milliseconds(1));
}

// While checks fail across the unit, from any addresses (each failing once, as thousands of
// addresses guessing slowly do), the checks of every address not known to have logged in
// run on the budget, one at a time; an address that logged in is checked at once. Once the
// failures stop, fresh addresses are checked at once again.
TEST_F(LoginGuardTest, ChecksOfUnknownAddressesAreBudgetedWhileTheUnitFails)
{
    using std::chrono::milliseconds;
    LoginGuard::Limits limits;
    // One failure makes a guesser here: the turns, not the count, are tested.
    limits.failingAfter = 1;
    limits.spacing = milliseconds(1000);
    limits.memory = milliseconds(10000);
    limits.failingShare = 0.25;
    limits.unitFailures = 4;
    LoginGuard guard(limits);
    const auto user = address(900);
    LoginGuard::Check first = guard.begin(user, at(0), retry);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first.isBudgeted());
    guard.end(first, false, at(1), milliseconds(5), true);
    EXPECT_TRUE(guard.known(user));
    // Three failures of three addresses: not yet the unit failing.
    int next = 0;
    auto fail = [&](int ms) {
        LoginGuard::Check check = guard.begin(address(++next), at(ms), retry);
        ASSERT_TRUE(check);
        guard.end(check, true, at(ms), milliseconds(1));
    };
    for (int i = 0; i < 3; ++i)
        fail(10 + i);
    {
        LoginGuard::Check fresh = guard.begin(address(500), at(20), retry);
        ASSERT_TRUE(fresh);
        EXPECT_FALSE(fresh.isBudgeted());
        guard.end(fresh, false, at(20));
    }
    fail(30);
    // Four within a second: a fresh address's check runs on the budget, and while it runs
    // another fresh address's waits; the address that logged in does not.
    LoginGuard::Check fresh = guard.begin(address(501), at(40), retry);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh.isBudgeted());
    EXPECT_FALSE(guard.begin(address(502), at(41), retry));
    LoginGuard::Check ofUser = guard.begin(user, at(41), retry);
    ASSERT_TRUE(ofUser);
    EXPECT_FALSE(ofUser.isBudgeted());
    guard.end(ofUser, false, at(42), milliseconds(5), true);
    guard.end(fresh, false, at(45), milliseconds(1));
    // A second after the last failure, fresh addresses are checked at once again.
    LoginGuard::Check later = guard.begin(address(503), at(1031), retry);
    ASSERT_TRUE(later);
    EXPECT_FALSE(later.isBudgeted());
    guard.end(later, false, at(1031));
}

// A check on the budget runs below the unit's priority: while it runs, the logins of fresh
// addresses after it stay on the budget, although the failures across the unit have passed,
// so that their checks, at the unit's priority, do not hold it back. Once it has ended they
// are checked at once; an address that logged in lately is at any time.
TEST_F(LoginGuardTest, LoginsAfterABudgetedCheckWaitForIt)
{
    using std::chrono::milliseconds;
    LoginGuard::Limits limits;
    limits.spacing = milliseconds(1000);
    limits.failingShare = 0.5;
    limits.unitFailures = 2;
    LoginGuard guard(limits);
    const auto user = address(900);
    {
        LoginGuard::Check in = guard.begin(user, at(0), retry);
        ASSERT_TRUE(in);
        guard.end(in, false, at(1), milliseconds(5), true);
    }
    for (int i = 1; i <= 2; ++i) {
        LoginGuard::Check check = guard.begin(address(i), at(10 + i), retry);
        ASSERT_TRUE(check);
        guard.end(check, true, at(10 + i), milliseconds(1));
    }
    LoginGuard::Waiter first(guard, address(100));
    LoginGuard::Check budgeted = first.begin(at(20), retry);
    ASSERT_TRUE(budgeted);
    ASSERT_TRUE(budgeted.isBudgeted());
    // It still runs a second after the failures.
    LoginGuard::Waiter after(guard, address(101));
    EXPECT_FALSE(after.begin(at(1100), retry));
    EXPECT_FALSE(guard.begin(address(102), at(1100), retry));
    LoginGuard::Check ofUser = guard.begin(user, at(1100), retry);
    ASSERT_TRUE(ofUser);
    EXPECT_FALSE(ofUser.isBudgeted());
    guard.end(ofUser, false, at(1101), milliseconds(5), true);
    guard.end(budgeted, false, at(1102), milliseconds(1));
    LoginGuard::Check next = after.begin(at(1103), retry);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next.isBudgeted());
    guard.end(next, false, at(1104), milliseconds(1));
}

// On the budget, the logins of addresses that have not failed go before those of failing
// addresses: a user of a fresh address waits for the checks of fresh addresses only.
TEST_F(LoginGuardTest, OnTheBudgetFreshAddressesGoFirst)
{
    using std::chrono::milliseconds;
    LoginGuard::Limits limits;
    // One failure makes a guesser here: the turns, not the count, are tested.
    limits.failingAfter = 1;
    limits.spacing = milliseconds(100);
    limits.failingShare = 0.25;
    limits.unitFailures = 2;
    LoginGuard guard(limits);
    const auto failing = address(1);
    // Its spacing has passed at 100; two more failures keep the unit failing until 150.
    for (const auto& [source, ms] :
         { std::make_pair(failing, 0), std::make_pair(address(2), 50), std::make_pair(address(5), 60) }) {
        LoginGuard::Check check = guard.begin(source, at(ms), retry);
        ASSERT_TRUE(check);
        guard.end(check, true, at(ms), milliseconds(1));
    }
    LoginGuard::Check running = guard.begin(address(3), at(100), retry);
    ASSERT_TRUE(running);
    ASSERT_TRUE(running.isBudgeted());
    LoginGuard::Waiter ofFailing(guard, failing);
    EXPECT_FALSE(ofFailing.begin(at(101), retry));
    LoginGuard::Waiter fresh(guard, address(4));
    EXPECT_FALSE(fresh.begin(at(102), retry));
    guard.end(running, false, at(103), milliseconds(1));
    EXPECT_FALSE(ofFailing.begin(at(104), retry));
    LoginGuard::Check ofFresh = fresh.begin(at(104), retry);
    ASSERT_TRUE(ofFresh);
    EXPECT_TRUE(ofFresh.isBudgeted());
    guard.end(ofFresh, false, at(105), milliseconds(1));
    LoginGuard::Check next = ofFailing.begin(at(106), retry);
    EXPECT_TRUE(next);
    guard.end(next, true, at(107), milliseconds(1));
}

// The hosts of one IPv6 network share its record and its turns, but not one line: a user of
// another host of the guesser's /64 waits for one guess, not for every guess queued before
// it; each host's logins go in the order they came.
TEST_F(LoginGuardTest, HostsOfOneNetworkTakeTurns)
{
    using std::chrono::milliseconds;
    LoginGuard::Limits limits;
    // One failure makes a guesser here: the turns, not the count, are tested.
    limits.failingAfter = 1;
    limits.spacing = milliseconds(100);
    LoginGuard guard(limits);
    const auto guesser = boost::asio::ip::make_address("2001:db8::1");
    const auto user = boost::asio::ip::make_address("2001:db8::2");
    {
        LoginGuard::Check check = guard.begin(guesser, at(0), retry);
        ASSERT_TRUE(check);
        guard.end(check, true, at(0));
    }
    LoginGuard::Waiter g1(guard, guesser), g2(guard, guesser), g3(guard, guesser);
    LoginGuard::Waiter u1(guard, user);
    // The record is the network's: no host of it is checked before the spacing.
    EXPECT_FALSE(u1.begin(at(50), retry));
    LoginGuard::Check first = g1.begin(at(100), retry);
    ASSERT_TRUE(first);
    guard.end(first, true, at(101));
    EXPECT_FALSE(g2.begin(at(201), retry));
    LoginGuard::Check ofUser = u1.begin(at(201), retry);
    ASSERT_TRUE(ofUser);
    guard.end(ofUser, false, at(202), {}, true);
    EXPECT_FALSE(g3.begin(at(203), retry));
    LoginGuard::Check second = g2.begin(at(203), retry);
    EXPECT_TRUE(second);
    guard.end(second, true, at(204));
}

// A check that goes out of scope without its end (an exception between them, say) gives its
// address's turn and the budget back.
TEST_F(LoginGuardTest, ACheckLeftWithoutItsEndIsReleased)
{
    LoginGuard::Limits limits;
    // One failure makes a guesser here: the turns, not the count, are tested.
    limits.failingAfter = 1;
    limits.failingShare = 0.25;
    LoginGuard guard(limits);
    const auto a = address(1), b = address(2);
    for (const auto& source : { a, b }) {
        LoginGuard::Check failing = guard.begin(source, at(0), retry);
        ASSERT_TRUE(failing);
        guard.end(failing, true, at(0), std::chrono::milliseconds(1));
    }
    try {
        LoginGuard::Check check = guard.begin(a, at(1000), retry);
        ASSERT_TRUE(check);
        ASSERT_TRUE(check.isBudgeted());
        throw std::runtime_error("between the begin and the end");
    } catch (const std::runtime_error&) {
    }
    // The budget was given back: another failing address is checked; then the address's
    // turn has come again.
    LoginGuard::Check ofB = guard.begin(b, at(2000), retry);
    ASSERT_TRUE(ofB);
    guard.end(ofB, false, at(2001));
    LoginGuard::Check again = guard.begin(a, at(2002), retry);
    EXPECT_TRUE(again);
    guard.end(again, false, at(2003));
}

// Over UDP a login is checked only when its sender's address may have one checked now;
// else it is answered at once without a check, never as a wrong password. Another address
// logs in at once; the guessing one once its turn has come.
TEST_F(ConsoleServerTest, UdpLoginsOfAGuessingAddressAreNotChecked)
{
    SecurityManager security;
    tree.addReader(security);
    const std::string wrong = "connect op wrong-password-0123456789abcdef\n";
    ConsoleServerSettings settings;
    settings.failedLoginDelayMs = 300;
    start(settings);
    telnet->enableSecurity(&security);
    const unsigned short port = telnet->getPort();
    UdpPeer guesser("127.0.0.2");
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ("error could not connect as op\nerror try later\nerror try later\n",
              guesser.exchange(port, wrong + wrong + "connect op secret"));
    UdpPeer user;
    EXPECT_EQ("connect logged in as op\n", user.exchange(port, "connect op secret"));
    // Asked again until its turn has come.
    std::string reply;
    const auto deadline = sent + std::chrono::seconds(10);
    while ((reply = guesser.exchange(port, "connect op secret")) == "error try later\n"
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ("connect logged in as op\n", reply);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(300));
    stop();
}

// A connection whose login waits for its address's turn holds nothing once it is closed or
// its peer resets it: its login is never checked, and a user of another address logs in
// while guessers keep their wrong logins waiting and others send one and reset.
TEST_F(ConsoleServerTest, LoginsOfGoneConnectionsAreNotChecked)
{
    SecurityManager security;
    tree.addReader(security);
    std::atomic<int> goneChecked { 0 };
    auto handler = [&](Console* console, ConsoleLine* line) {
        if (line->text.rfind("connect op gone", 0) == 0)
            ++goneChecked;
        defaultParseConsoleLine(console, line);
    };
    ConsoleServerSettings settings;
    settings.maxClients = 8;
    settings.maxPendingLogins = 4;
    // Short, so that three failures in a row soon make the address a guesser's.
    settings.failedLoginDelayMs = 100;
    const unsigned short port = startWithHandler(handler, security, settings);

    auto first = greeted(port);
    for (int i = 0; i < 3; ++i) {
        first->send("connect op wrong\n");
        EXPECT_EQ("error could not connect as op\n", first->readUntil("\n")) << i;
    }
    // Waiting guessers fill the server; resetting ones come and go, their logins behind the
    // waiting ones'.
    std::vector<std::unique_ptr<TcpPeer>> waiting;
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(std::make_unique<TcpPeer>(port, "127.0.0.1"));
        waiting.back()->send("connect op wrong\n");
    }
    for (int i = 0; i < 40; ++i) {
        TcpPeer gone(port);
        gone.send("connect op gone\n");
        gone.reset();
    }
    // A user of another address takes the place of a guesser, and is checked at once.
    TcpPeer user(port, "127.0.0.1", "127.0.0.2");
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send("connect op secret\n");
    EXPECT_EQ("connect logged in as op\n", user.readUntil("\n"));
    // The guessers' waits end as they are closed or reset.
    first->reset();
    for (auto& peer : waiting)
        peer->reset();
    EXPECT_TRUE(reapedTo(*telnet, 1));
    user.send("lc\n");
    EXPECT_EQ("lc \"\\\\\"\n\tthis\nendlc\n", user.readUntil("endlc\n"));
    EXPECT_EQ(0, goneChecked.load());
    stop();
}

// Before a sender has logged in, no reply is longer than its datagram, so a forged source
// address reflects nothing larger; logins stay with the senders that made them.
TEST_F(ConsoleServerTest, UdpBeforeALoginAndTheLoginsKept)
{
    SecurityManager security;
    tree.addReader(security);
    ConsoleServerSettings settings;
    settings.maxUdpLogins = 2;
    start(settings);
    telnet->enableSecurity(&security);
    const unsigned short port = telnet->getPort();
    // Each datagram from a socket of its own, so that no late answer is read as another's,
    // followed by a line feed alone, whose answer (an empty datagram) comes after the
    // datagram's: its answer, or "<none>" when the line feed's came first.
    auto exchange = [port](const std::string& datagram) {
        UdpPeer stranger("127.0.0.3");
        stranger.send(port, datagram);
        stranger.send(port, "\n");
        std::string reply = stranger.receive();
        if (reply.empty() && datagram != "\n")
            return std::string("<none>");
        EXPECT_EQ("", stranger.receive()) << datagram;
        return reply;
    };
    const std::string none = "<none>";
    const struct {
        std::string datagram;
        std::string reply;
    } before[] = {
        // A longer answer is "error login required" if that fits, else nothing.
        { "?", none },
        { "?\n?\n?\n?\n?\n?\n?\n?\n?\n?\n", none },
        { "?\n?\n?\n?\n?\n?\n?\n?\n?\n?\n?\n", "error login required\n" },
        // Checked and wrong: too long an answer.
        { "connect op wrong", none },
        // Not checked a second after it: "error try later", if that fits.
        { "connect op wrong", "error try later\n" },
        { "connect op w", none },
        { "connect op wrong\n?\n?\n?\n", "error try later\n" },
        { "\n", "" },
    };
    for (const auto& c : before)
        EXPECT_EQ(c.reply, exchange(c.datagram)) << c.datagram;
    UdpPeer otherStranger("127.0.0.2");
    EXPECT_EQ("error could not connect as op\n", otherStranger.exchange(port, "connect op wrong-password-12345"));

    UdpPeer one;
    UdpPeer two;
    EXPECT_EQ("connect logged in as op\n", one.exchange(port, "connect op secret"));
    // Many senders that do not log in push no login out.
    const std::string get = "get Main\\Strip\\SV\\Mute";
    for (int i = 0; i < 40; ++i) {
        UdpPeer other;
        EXPECT_EQ("error login required\n", other.exchange(port, get));
    }
    EXPECT_EQ(0u, one.exchange(port, "?").find("\t"));
    // A login in the same datagram answers in full.
    EXPECT_EQ(0u, two.exchange(port, "connect op secret\n?").find("connect logged in as op\n\t"));
    // Beyond the bound, the login used least recently gives way.
    UdpPeer three;
    EXPECT_EQ("connect logged in as op\n", three.exchange(port, "connect op secret"));
    EXPECT_EQ(0u, two.exchange(port, "?").find("\t"));
    EXPECT_EQ("error login required\n", one.exchange(port, get));
    stop();
}

TEST_F(ConsoleServerTest, SixteenClientsLoseNoReply)
{
    start();
    std::vector<std::thread> clients;
    std::atomic<int> good { 0 };
    for (int c = 0; c < 16; ++c) {
        clients.emplace_back([&, c] {
            TcpPeer peer(telnet->getPort());
            peer.read(16);
            for (int i = 0; i < 50; ++i) {
                const std::string value = std::to_string((c * 50 + i) % 100);
                peer.send("set this\\Main\\Strip\\SV\\Count " + value + "\n");
                if (peer.readUntil("\n") == "setr \"\\\\this\\Main\\Strip\\SV\\Count\" \"" + value + "\"\n")
                    ++good;
            }
        });
    }
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(16 * 50, good.load());
}
