// Users of the consoles of a running `model`: plain text, both websocket handshakes and
// framings, UDP, a real browser, and sixteen clients for a minute.
#include "tests/programs/model/ConsoleModel.h"

namespace {

struct ConsoleSessionsTest : ConsoleUnit {};

}

TEST_F(ConsoleSessionsTest, PlainTextAndUdp)
{
    ASSERT_TRUE(booted) << unit.output();
    TcpPeer peer(19272);
    EXPECT_EQ("Zynbus Console\r\n", peer.read(16));
    peer.send(std::string("get ") + locate + "\n");
    EXPECT_EQ("error \"this\\Node\\SV\\Locate\"\n", peer.readUntil("\n"));
    peer.send(login);
    EXPECT_EQ(loggedIn, peer.readUntil("\n"));
    peer.send("ls\n");
    EXPECT_EQ(0u, peer.readUntil("endls\n").find("ls \"\\\\\"\n\tthis : \n"));
    peer.send(std::string("get ") + locate + "\n");
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", peer.readUntil("\n"));
    peer.send("lc this\\Node\n");
    const std::string children = peer.readUntil("endlc\n");
    EXPECT_NE(std::string::npos, children.find("\tPresets\n")) << children;
    peer.send(std::string("sub ") + locate + "\n");
    EXPECT_EQ("subr \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", peer.readUntil("\n"));

    // UDP: one datagram of lines, one reply datagram; the UDP console starts at the device,
    // and each sender logs in for itself.
    UdpPeer udp;
    EXPECT_EQ(std::string(loggedIn) + "setr \"\\\\Node\\SV\\Locate\" \"On\"\nget \"\\\\Node\\SV\\Locate\" \"On\"\n",
              udp.exchange(19272, std::string(login) + "set Node\\SV\\Locate On\nget Node\\SV\\Locate\n"));
    EXPECT_EQ("set \"\\\\this\\Node\\SV\\Locate\" \"On\"\n", peer.readUntil("\n"));
    UdpPeer stranger;
    EXPECT_EQ("error login required\n", stranger.exchange(19272, "set Node\\SV\\Locate Off"));
    EXPECT_EQ(std::string(loggedIn) + "setr \"\\\\Node\\SV\\Locate\" \"Off\"\n",
              udp.exchange(19273, std::string(login) + "set Node\\SV\\Locate Off"));
    EXPECT_EQ("set \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", peer.readUntil("\n"));

    // A write of no bytes deletes the block, and says so only when it is gone.
    auto reply = [&] {
        std::string line;
        while (line.empty() || line == "\n")
            line = peer.readUntil("\n");
        return line;
    };
    peer.send("write config\\scratch 3\n");
    EXPECT_EQ("writer OK\n", reply());
    peer.send("abc\n");
    EXPECT_EQ("writer Received\n", reply());
    peer.send("write config\\scratch 0\n");
    EXPECT_EQ("writer Deleted\n", reply());
    // The store reads a missing block as empty.
    peer.send("read config\\scratch\n");
    EXPECT_EQ("readr config\\scratch 0\n", reply());
    // Nothing to transfer: the next line is a command of its own, not swallowed.
    peer.send("read settings\\ConsoleSecurity\n");
    EXPECT_EQ("readr settings\\ConsoleSecurity 0\n", reply());
    peer.send("write settings\\ConsoleSecurity 3\n");
    EXPECT_EQ("writer OK\n", reply());
    peer.send("on\n");
    EXPECT_EQ("writer Received\n", reply());
    // Exactly the announced bytes follow "readr", a setting stored without a line end and a
    // binary block alike: the next answer comes directly after them.
    const std::string next = std::string("get \"\\\\") + locate + "\" \"Off\"\n";
    peer.send(std::string("read settings\\NodeName\nget ") + locate + "\n");
    EXPECT_EQ("readr settings\\NodeName 10\n", reply());
    EXPECT_EQ("Corvelan24", peer.read(10));
    EXPECT_EQ(next, peer.readUntil("\n"));
    peer.send(std::string("read config\\\nget ") + locate + "\n");
    const std::string announced = peer.readUntil("\n");
    ASSERT_EQ(0u, announced.rfind("readr config\\ ", 0)) << announced;
    const size_t length = std::strtoul(announced.c_str() + 14, nullptr, 10);
    ASSERT_GT(length, 0u) << announced;
    EXPECT_EQ(length, peer.read(length).size());
    EXPECT_EQ(next, peer.readUntil("\n"));

    // The built-in login: deleting it brings the shipped one back, and the answer says the
    // setting was deleted.
    const std::string other = Vorn::SecurityManager::makeLoginSetting("other", "secret");
    peer.send("write settings\\AdminLogin " + std::to_string(other.size()) + "\n");
    EXPECT_EQ("writer OK\n", reply());
    peer.send(other);
    EXPECT_EQ("writer Received\n", reply());
    peer.send("write settings\\AdminLogin 0\n");
    EXPECT_EQ("writer Deleted\n", reply());
    {
        TcpPeer next(19272);
        EXPECT_EQ("Zynbus Console\r\n", next.read(16));
        next.send(login);
        EXPECT_EQ(loggedIn, next.readUntil("\n"));
    }

    // Node controls out of their range reach the node and do nothing: no configuration
    // switch, no backup. The configuration reads the active one again.
    peer.send("get this\\Node\\SV\\Configuration\n");
    const std::string active = reply();
    EXPECT_EQ(0u, active.find("get \"\\\\this\\Node\\SV\\Configuration\" ")) << active;
    peer.send("set this\\Node\\SV\\Configuration 9\n");
    peer.readUntil("\n");
    EXPECT_TRUE(unit.waitFor("*****************Configuration Change to 9 Refused")) << unit.output();
    peer.send("get this\\Node\\SV\\Configuration\n");
    EXPECT_EQ(active, reply());
    peer.send("set this\\Node\\SV\\Backup 2\n");
    peer.readUntil("\n");
    EXPECT_TRUE(unit.waitFor("Backing up System: 2")) << unit.output();
    EXPECT_FALSE(unit.saw("setActiveConfig: 6")) << unit.output();
    EXPECT_FALSE(unit.saw("Backup: ")) << unit.output();

    // A client that sends its lines and shuts its sending side gets every answer.
    for (int i = 0; i < 5; ++i) {
        TcpPeer half(19272);
        half.send(std::string(login) + "ls\n");
        half.shutdownSend();
        const std::string answers = half.readToClose();
        EXPECT_EQ(0u, answers.find(std::string("Zynbus Console\r\n") + loggedIn + "ls ")) << answers;
        EXPECT_EQ(answers.size() - 6, answers.find("endls\n")) << answers;
    }

    peer.send("exit\n");
    EXPECT_EQ("bye", peer.readUntil("bye"));
}

TEST_F(ConsoleSessionsTest, WebsocketHandshakesAndFramings)
{
    ASSERT_TRUE(booted) << unit.output();
    TcpPeer peer(19273);
    EXPECT_EQ("HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: websocket\r\nConnection: "
              "Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
              peer.handshake());
    peer.sendFrame(login);
    EXPECT_EQ(loggedIn, peer.readFrame());
    peer.sendFrame(std::string("get ") + locate + "\n");
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", peer.readFrame());
    for (const auto& [length, expectedHead] : consoletest::frameHeads()) {
        peer.sendFrame(commandOfReplyLength(length));
        std::string head;
        const std::string reply = peer.readFrame(&head);
        EXPECT_EQ(expectedHead, head) << length;
        EXPECT_EQ(0u, reply.find("error \"qqq")) << length;
        EXPECT_EQ(length, reply.size());
    }
    // A Close (status 1000, masked) right after a line: the reply, then a Close echoing the
    // status, then the end of the connection.
    peer.sendFrame(std::string("get ") + locate + "\n");
    peer.send(std::string("\x88\x82\x00\x00\x00\x00\x03\xE8", 8));
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", peer.readFrame());
    std::string closeHead;
    EXPECT_EQ(std::string("\x03\xE8", 2), peer.readFrame(&closeHead));
    EXPECT_EQ(std::string("\x88\x02", 2), closeHead);
    EXPECT_TRUE(peer.closed());

    TcpPeer old(19273);
    old.send("GET /demo HTTP/1.1\r\nHost: 127.0.0.1:19273\r\nConnection: Upgrade\r\nSec-WebSocket-Key2: 12998 5 Y3 1  "
             ".P00\r\nUpgrade: WebSocket\r\nSec-WebSocket-Key1: 4 @1  46546xW%0l 1 5\r\n\r\n^n:ds[4U");
    EXPECT_EQ("HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: WebSocket\r\nConnection: "
              "Upgrade\r\nSec-WebSocket-Origin: \r\nSec-WebSocket-Location: "
              "ws://127.0.0.1:19273/demo\r\nSec-WebSocket-Protocol: console\r\n\r\n8jKS'y:G*Co,Wxa-",
              old.readUntil("Wxa-"));
    EXPECT_TRUE(unit.waitForAll({ "Got body data", "Key1 = -148421281 num spaces = 5",
                                  "Key2 = 1299853100 num spaces = 5", "Sending response",
                                  "Sec-WebSocket-Location: ws://127.0.0.1:19273/demo" }))
        << unit.output();
    old.send(std::string(1, '\0') + login + std::string(1, '\xFF'));
    EXPECT_EQ(std::string(1, '\0') + loggedIn + std::string(1, '\xFF'), old.read(std::string(loggedIn).size() + 2));
    // A frame is one line: what follows its first line feed is not run.
    const std::string got = std::string("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n");
    old.send(std::string(1, '\0') + "get " + locate + "\nlc this\\Node\n" + std::string(1, '\xFF'));
    EXPECT_EQ(std::string(1, '\0') + got + std::string(1, '\xFF'), old.read(got.size() + 2));
    old.send(std::string(1, '\0') + "get " + locate + std::string(1, '\xFF'));
    EXPECT_EQ(std::string(1, '\0') + got + std::string(1, '\xFF'), old.read(got.size() + 2));
    for (const auto& entry : consoletest::frameHeads()) {
        const size_t length = entry.first;
        old.send(std::string(1, '\0') + commandOfReplyLength(length) + std::string(1, '\xFF'));
        const std::string frame = old.read(length + 2);
        EXPECT_EQ('\0', frame[0]);
        EXPECT_EQ('\xFF', frame.back());
        EXPECT_EQ(1u, frame.find("error \"qqq"));
    }
    old.send(std::string("\xFF\x00", 2));
    EXPECT_EQ(std::string("\xFF\x00", 2), old.read(2));
    EXPECT_TRUE(old.closed());

    // A page of another host is refused.
    TcpPeer foreign(19273);
    EXPECT_EQ(0u, foreign.handshake("Origin: http://evil.example\r\n").find("HTTP/1.1 403 Forbidden"));
}

TEST_F(ConsoleSessionsTest, ABrowserPageTalksToTheConsole)
{
    ASSERT_TRUE(booted) << unit.output();
    if (access("/usr/bin/chromium", X_OK) != 0)
        GTEST_SKIP() << "chromium is not installed";
    // A page served by the unit's host opens the websocket console with its subprotocol and
    // reports the reply back to the server that served it.
    const std::string page = "<html><body><script>\n"
                             "const ws = new WebSocket('ws://127.0.0.1:19273/', 'console');\n"
                             "ws.onopen = () => { ws.send('connect admin pw\\n'); ws.send('get this\\\\Node\\\\SV\\\\Locate\\n'); };\n"
                             "ws.onmessage = (e) => { if (e.data.startsWith('get'))\n"
                             "    fetch('/result?' + encodeURIComponent(e.data)); };\n"
                             "</script></body></html>\n";
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, { boost::asio::ip::address_v4::loopback(), 0 });
    const unsigned short port = acceptor.local_endpoint().port();
    std::promise<std::string> result;
    std::thread server([&] {
        for (int served = 0; served < 10; ++served) {
            boost::asio::ip::tcp::socket client(io);
            boost::system::error_code error;
            acceptor.accept(client, error);
            if (error)
                return;
            boost::asio::streambuf request;
            boost::asio::read_until(client, request, "\r\n\r\n", error);
            const std::string head(boost::asio::buffers_begin(request.data()), boost::asio::buffers_end(request.data()));
            std::string body = page;
            if (head.rfind("GET /result?", 0) == 0) {
                result.set_value(head.substr(12, head.find(' ', 12) - 12));
                body = "ok";
            }
            const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            boost::asio::write(client, boost::asio::buffer(response), error);
            if (head.rfind("GET /result?", 0) == 0)
                return;
        }
    });
    const pid_t browser = fork();
    if (browser == 0) {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
        execl("/usr/bin/chromium", "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
              ("--user-data-dir=" + unit.root() + "/browser").c_str(), url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::future<std::string> reply = result.get_future();
    const bool answered = reply.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    kill(browser, SIGKILL);
    waitpid(browser, nullptr, 0);
    if (!answered) {
        acceptor.close();
        boost::asio::ip::tcp::socket poke(io);
        boost::system::error_code ignored;
        poke.connect({ boost::asio::ip::address_v4::loopback(), port }, ignored);
    }
    server.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ("get%20%22%5C%5Cthis%5CNode%5CSV%5CLocate%22%20%22Off%22%0A", reply.get());
}

TEST_F(ConsoleSessionsTest, SixteenClientsForAMinuteLoseNoReply)
{
    ASSERT_TRUE(booted) << unit.output();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::atomic<long> sent { 0 };
    std::atomic<long> answered { 0 };
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c) {
        clients.emplace_back([&, c] {
            TcpPeer peer(19272);
            peer.read(16);
            peer.send(login);
            peer.readUntil("\n");
            const std::string line = std::string("get ") + locate + "\n";
            while (std::chrono::steady_clock::now() < end) {
                peer.send(line);
                ++sent;
                if (peer.readUntil("\n") == "get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n")
                    ++answered;
            }
        });
    }
    for (auto& t : clients)
        t.join();
    EXPECT_GT(sent.load(), 16);
    EXPECT_EQ(sent.load(), answered.load());
}
