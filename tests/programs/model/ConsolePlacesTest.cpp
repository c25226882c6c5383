// The places of a running `model`'s consoles for connections not logged in: strangers,
// silent connections and one address holding many make way for users, oldest first.
#include "tests/programs/model/ConsoleModel.h"

namespace {

struct ConsolePlacesTest : ConsoleUnit {};

}

// Connections that never log in, on both consoles and more than either holds, shut no
// user out; senders that have not logged in get no more back than they send, and push
// out no login.
TEST_F(ConsolePlacesTest, StrangersShutNoUserOut)
{
    ASSERT_TRUE(booted) << unit.output();
    std::vector<std::unique_ptr<TcpPeer>> idle;
    for (int i = 0; i < 40; ++i)
        for (unsigned short port : { 19272, 19273 })
            idle.push_back(std::make_unique<TcpPeer>(port));
    for (unsigned short port : { 19272, 19273 }) {
        TcpPeer user(port);
        if (port == 19272)
            EXPECT_EQ("Zynbus Console\r\n", user.read(16));
        else
            user.handshake();
        if (port == 19272) {
            user.send(login);
            EXPECT_EQ(loggedIn, user.readUntil("\n")) << port;
        } else {
            user.sendFrame(login);
            EXPECT_EQ(loggedIn, user.readFrame()) << port;
        }
    }
    UdpPeer udp;
    EXPECT_EQ(loggedIn, udp.exchange(19272, login));
    for (int i = 0; i < 40; ++i) {
        UdpPeer stranger;
        EXPECT_EQ("error login required\n", stranger.exchange(19272, std::string("get ") + locate));
    }
    // Nothing longer than the datagram: a short one that a longer answer would follow gets
    // none, on both ports; a login not checked is answered "error try later" when that fits.
    UdpPeer shortOne("127.0.0.4");
    shortOne.waitAtMost(std::chrono::milliseconds(500));
    for (unsigned short port : { 19272, 19273 })
        for (const char* datagram : { "?", "ls", "subs", "locks" })
            EXPECT_EQ("<timeout>", shortOne.exchange(port, datagram)) << port << " " << datagram;
    EXPECT_EQ("<timeout>", shortOne.exchange(19272, "connect admin wrong"));
    // The answers that come are waited for as long as a busy host may take.
    shortOne.waitAtMost(std::chrono::seconds(10));
    EXPECT_EQ("error try later\n", shortOne.exchange(19273, "connect admin wrong"));
    shortOne.waitAtMost(std::chrono::milliseconds(500));
    EXPECT_EQ("<timeout>", shortOne.exchange(19272, "connect a b"));
    // An answer no longer than the datagram comes whole, however short.
    shortOne.waitAtMost(std::chrono::seconds(10));
    EXPECT_EQ(1u, shortOne.exchange(19272, "x").size());
    EXPECT_EQ("get \"\\\\Node\\SV\\Locate\" \"Off\"\n", udp.exchange(19272, "get Node\\SV\\Locate"));
}

// Connections waiting to log in make way for users when the server is full: with 16 of
// them held, 32 users log in one after another and all stay in.
TEST_F(ConsolePlacesTest, AFullConsoleMakesWayForUsers)
{
    ASSERT_TRUE(booted) << unit.output();
    std::vector<std::unique_ptr<TcpPeer>> idle;
    for (int i = 0; i < 16; ++i) {
        idle.push_back(std::make_unique<TcpPeer>(19272));
        EXPECT_EQ("Zynbus Console\r\n", idle.back()->read(16));
    }
    std::vector<std::unique_ptr<TcpPeer>> users;
    for (int i = 0; i < 32; ++i) {
        users.push_back(std::make_unique<TcpPeer>(19272));
        EXPECT_EQ("Zynbus Console\r\n", users.back()->read(16)) << i;
        users.back()->send(login);
        EXPECT_EQ(loggedIn, users.back()->readUntil("\n")) << i;
    }
    for (auto& user : users) {
        user->send(std::string("get ") + locate + "\n");
        EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user->readUntil("\n"));
    }
}

// A user who connects and logs in while the unit is busy (a configuration's first visit
// keeps its main thread for a while) stays in when a burst of 16 connections arrives: a
// connection whose login line has arrived is never the one that makes way.
TEST_F(ConsolePlacesTest, ALoginWaitingForABusyUnitIsNotClosedToMakeWay)
{
    ASSERT_TRUE(booted) << unit.output();
    auto admin = loggedInUser();
    admin->send("set this\\Node\\SV\\Configuration 1\n");
    ASSERT_TRUE(unit.waitFor("Activating config: 1")) << unit.output();
    TcpPeer user(19272);
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send(login);
    // The unit has read the line before the burst comes; it answers it once the switch is
    // done.
    ASSERT_TRUE(user.readByServer());
    std::vector<std::unique_ptr<TcpPeer>> burst;
    for (int i = 0; i < 16; ++i) {
        burst.push_back(std::make_unique<TcpPeer>(19272));
        EXPECT_EQ("Zynbus Console\r\n", burst.back()->read(16)) << i;
    }
    // The switch was still running when the burst came.
    EXPECT_FALSE(unit.saw("Config 1 now active")) << unit.output();
    EXPECT_EQ(loggedIn, user.readUntil("\n"));
    EXPECT_TRUE(unit.waitToSee("Config 1 now active")) << unit.output();
    user.send(std::string("get ") + locate + "\n");
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user.readUntil("\n"));
}

// Connections that never log in, all from one address, close no user of another address:
// that address holds the most and gives way, so a user whose login comes in two parts gets
// in.
TEST_F(ConsolePlacesTest, OneAddressHoldingPlacesShutsNoUserOut)
{
    ASSERT_TRUE(booted) << unit.output();
    TcpPeer user(19272);
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send("connect adm");
    std::vector<std::unique_ptr<TcpPeer>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", "127.0.0.8"));
        if (i % 2)
            idle.back()->send("connect ad");
    }
    // The last of them has been taken in: every one before it was seen.
    EXPECT_EQ("Zynbus Console\r\n", idle.back()->read(16));
    user.send("in pw\n");
    EXPECT_EQ(loggedIn, user.readUntil("\n"));
}

// Silent connections of other addresses give way by age, not by their addresses: a user of
// an address that sorts before theirs, typing its login in two parts while more of them
// come, is not closed while older ones wait; the oldest go first.
TEST_F(ConsolePlacesTest, TheOldestGivesWayWhateverTheAddresses)
{
    ASSERT_TRUE(booted) << unit.output();
    std::vector<std::unique_ptr<TcpPeer>> older;
    for (int i = 0; i < 20; ++i) {
        older.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", "127.1.0." + std::to_string(i + 1)));
        EXPECT_EQ("Zynbus Console\r\n", older.back()->read(16)) << i;
    }
    TcpPeer user(19272, "127.0.0.1", "127.0.0.5");
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send("connect adm");
    ASSERT_TRUE(user.readByServer());
    std::vector<std::unique_ptr<TcpPeer>> younger;
    for (int i = 0; i < 10; ++i) {
        younger.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", "127.1.1." + std::to_string(i + 1)));
        EXPECT_EQ("Zynbus Console\r\n", younger.back()->read(16)) << i;
    }
    user.send("in pw\n");
    EXPECT_EQ(loggedIn, user.readUntil("\n"));
    // The first fifteen were closed (four for the seventeenth to twentieth, one for the user,
    // ten for the last comers); the five after them stay.
    for (size_t i = 0; i < older.size(); ++i) {
        if (i < 15) {
            EXPECT_TRUE(older[i]->closed()) << i;
        } else {
            older[i]->send(std::string("get ") + locate + "\n");
            EXPECT_EQ(std::string("error \"") + locate + "\"\n", older[i]->readUntil("\n")) << i;
        }
    }
}

// With the unit's own priorities on one processor, a flood of thousands of addresses each
// sending one wrong login and going keeps the unit's threads within its places (two a
// connection, 32 connections a console) beside its own: a closed connection's threads are
// given back at once, not when the unit's main thread gets to it. A logged-in user is still
// answered.
TEST_F(ConsolePlacesTest, AFloodOfConnectionsOnOneProcessorKeepsTheThreadsBounded)
{
    ASSERT_TRUE(booted) << unit.output();
    auto user = loggedInUser();
    const int own = threadsOf(unit.processId());
    ASSERT_LT(0, own);
    pinToOneProcessor(unit, static_cast<int>(sched_getcpu()));
    std::atomic<int> next { 0 };
    Repeating flood;
    flood.run([&](int) {
        const int i = next++;
        if (i >= 5000) {
            flood.going = false;
            return;
        }
        TcpPeer peer(19272, "127.0.0.1", "127.2." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
        peer.send("connect admin wrong\n");
    }, 16);
    int most = own;
    while (flood.going) {
        most = std::max(most, threadsOf(unit.processId()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    flood.stop();
    EXPECT_LE(most, own + 2 * 32) << "threads before the flood: " << own;
    user->send(std::string("get ") + locate + "\n");
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user->readUntil("\n"));
}

// However many connections one address holds or queues, a user is greeted and logged in
// within a second (from the flood's own address within 1.5 s): a newcomer waiting for a place holds
// back none behind it, and an address holding more than its share gives way without waiting
// out anyone's grace. On all the processors and on one at the unit's priorities.
TEST_F(ConsolePlacesTest, NoAddressKeepsAUserWaiting)
{
    ASSERT_TRUE(booted) << unit.output();
    const std::string flooder = "127.0.0.8";
    for (bool oneProcessor : { false, true }) {
        if (oneProcessor)
            pinToOneProcessor(unit, static_cast<int>(sched_getcpu()));
        for (int idle : { 40, 120 }) {
            for (const std::string& from : { flooder, std::string("127.0.0.9") }) {
                std::vector<std::unique_ptr<TcpPeer>> held;
                for (int i = 0; i < idle; ++i)
                    held.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", flooder));
                const Outcome user = userOf(from, login);
                std::cout << idle << " idle, user at " << from << ", one processor " << oneProcessor << ": greeted "
                          << user.greetedMs << " ms, in " << user.answeredMs << " ms" << std::endl;
                EXPECT_EQ(loggedIn, user.answers) << idle << " idle, user at " << from << ", one processor " << oneProcessor;
                // At the flood's own address it waits out the grace of the connections its
                // address opened just before (0.5 s).
                EXPECT_LT(user.answeredMs, from == flooder ? 1500 : 1000)
                    << idle << " idle, user at " << from << ", one processor " << oneProcessor;
            }
        }
    }
    unpin(unit);
}

// Silent connections close no typist: while 40 connections at a time from 500 other addresses
// come and go sending nothing, users typing their logins over 3 s, one alone at its address
// and one beside a silent connection of its own address, get in; a connection that has sent
// nothing gives way before one that has sent part of a line.
TEST_F(ConsolePlacesTest, SilentConnectionsCloseNoTypist)
{
    ASSERT_TRUE(booted) << unit.output();
    std::atomic<int> next { 0 };
    Repeating flood;
    flood.run([&](int) {
        const int i = next++ % 500;
        TcpPeer peer(19272, "127.0.0.1", "127.4." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
        peer.read(16);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }, 40);
    while (next < 80)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TcpPeer beside(19272, "127.0.0.1", "127.0.0.12");
    std::vector<std::future<std::string>> typists;
    for (const std::string& from : { std::string("127.0.0.11"), std::string("127.0.0.12") })
        typists.push_back(std::async(std::launch::async, [from] {
            try {
                TcpPeer typist(19272, "127.0.0.1", from);
                const std::string line = login;
                // A key at once, before the banner is read (a test thread that waits for a
                // processor on a busy host must not look silent), the others over 3 s.
                typist.send(line.substr(0, 3));
                if (typist.read(16) != "Zynbus Console\r\n")
                    return from + " closed before its banner";
                for (size_t i = 3; i < line.size(); i += 3) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(600));
                    try {
                        typist.send(line.substr(i, 3));
                    } catch (const std::exception&) {
                        return from + " closed after " + std::to_string(i) + " bytes";
                    }
                }
                const std::string answer = typist.readUntil("\n");
                return answer.empty() ? from + " closed while typing" : answer;
            } catch (const std::exception&) {
                return from + " closed";
            }
        }));
    for (auto& typist : typists)
        EXPECT_EQ(loggedIn, typist.get()) << unit.output();
    flood.stop();
}
