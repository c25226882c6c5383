// Logins on a running `model`'s consoles beside password guessers: from one address and from
// thousands, within the budget of failing checks, in turn per address, and a user who
// mistypes once.
#include "tests/programs/model/ConsoleModel.h"

namespace {

struct ConsoleLoginsTest : ConsoleUnit {};

}

// Password guessers shut no user of another address out, on plain text, websocket and UDP
// alike: connections that send one wrong login and reset, connections that keep wrong logins
// waiting, and sixteen datagrams of 166 wrong logins each (from as many addresses) sent once.
// Users log in while the guessing goes on, stay in, and once it stops log in again.
TEST_F(ConsoleLoginsTest, GuessersShutNoUserOut)
{
    ASSERT_TRUE(booted) << unit.output();
    const std::string guesser = "127.0.0.2";
    const std::string wrong = "connect admin wrong\n";
    std::string datagram;
    for (int i = 0; i < 166; ++i)
        datagram += "connect a b\n";
    for (int i = 0; i < 16; ++i) {
        UdpPeer sender("127.0.1." + std::to_string(i + 1));
        sender.send(19272, datagram);
    }
    std::atomic<bool> guessing { true };
    std::vector<std::thread> resetting;
    // However the test ends, the guessers stop.
    struct Stop {
        std::atomic<bool>& guessing;
        std::vector<std::thread>& threads;
        void operator()()
        {
            guessing = false;
            for (auto& thread : threads)
                if (thread.joinable())
                    thread.join();
        }
        ~Stop() { (*this)(); }
    } stop { guessing, resetting };
    for (unsigned short port : { 19272, 19273 }) {
        resetting.emplace_back([&, port] {
            while (guessing) {
                try {
                    TcpPeer peer(port, "127.0.0.1", guesser);
                    if (port == 19273) {
                        peer.handshake();
                        peer.sendFrame(wrong);
                    } else {
                        peer.send(wrong);
                    }
                    peer.reset();
                } catch (const std::exception&) {
                    // Closed by the unit: a guesser goes on.
                }
            }
        });
    }
    resetting.emplace_back([&] {
        UdpPeer sender(guesser);
        while (guessing)
            sender.exchange(19272, wrong + wrong);
    });
    std::vector<std::unique_ptr<TcpPeer>> waiting;
    for (int i = 0; i < 8; ++i) {
        try {
            waiting.push_back(std::make_unique<TcpPeer>(i % 2 ? 19273 : 19272, "127.0.0.1", guesser));
            if (i % 2)
                waiting.back()->handshake();
            for (int j = 0; j < 10; ++j) {
                if (i % 2)
                    waiting.back()->sendFrame(wrong);
                else
                    waiting.back()->send(wrong);
            }
        } catch (const std::exception&) {
            // Closed by the unit.
        }
    }
    const std::string got = std::string("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n");
    // Each user is in within a second of connecting.
    using Clock = std::chrono::steady_clock;
    auto msSince = [](Clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    };
    auto users = [&] {
        for (int round = 0; round < 2; ++round) try {
            auto since = Clock::now();
            TcpPeer plain(19272);
            EXPECT_EQ("Zynbus Console\r\n", plain.read(16));
            plain.send(login);
            EXPECT_EQ(loggedIn, plain.readUntil("\n")) << round;
            EXPECT_LT(msSince(since), 1000) << round;
            plain.send(std::string("get ") + locate + "\n");
            EXPECT_EQ(got, plain.readUntil("\n")) << round;
            since = Clock::now();
            TcpPeer web(19273);
            web.handshake();
            web.sendFrame(login);
            EXPECT_EQ(loggedIn, web.readFrame()) << round;
            EXPECT_LT(msSince(since), 1000) << round;
            web.sendFrame(std::string("get ") + locate + "\n");
            EXPECT_EQ(got, web.readFrame()) << round;
            // A UDP user asks again while all senders' logins have used their tokens.
            UdpPeer udp;
            std::string reply;
            since = Clock::now();
            for (int tries = 0; tries < 20; ++tries) {
                reply = udp.exchange(19272, login);
                if (reply != "error try later\n")
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            EXPECT_EQ(loggedIn, reply) << round;
            EXPECT_LT(msSince(since), 1000) << round;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "a user was closed: " << e.what();
        }
    };
    users();
    stop();
    waiting.clear();
    users();
}

// Hundreds of addresses that guess, more than the unit's logins ever kept apart, mark no
// user as a guesser: a user whose address logged in before logs in within a second while
// they go on, and a user from a fresh address is in no later than the guessers' logins
// beside its own are answered. Its login waits, as theirs do, for the checks of the logins
// that came before it, which run below the unit's priority: on an idle host that is well
// within two seconds, on a loaded one it grows with the load, for the guessers as for it.
TEST_F(ConsoleLoginsTest, ManyGuessingAddressesShutNoUserOut)
{
    ASSERT_TRUE(booted) << unit.output();
    const std::string wrong = "connect admin wrong\n";
    EXPECT_EQ(loggedIn, loginFrom("127.0.0.3", login));
    auto address = [](int i) { return "127.0." + std::to_string(3 + i / 250) + "." + std::to_string(i % 250 + 1); };
    // 300 addresses fail a login each, then go on guessing.
    std::atomic<int> failed { 0 };
    GuessWaits guessWaits;
    Repeating guessers;
    guessers.run([&](int thread) {
        for (int i = thread; i < 300 && guessers.going; i += 8) {
            long ms = 0;
            if (loginFrom(address(i), wrong, &ms) == "error could not connect as admin\n") {
                ++failed;
                guessWaits.add(ms);
            }
        }
    }, 8);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (failed < 300 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(300, failed.load());
    for (int round = 0; round < 3; ++round) {
        for (const std::string& from : { std::string("127.0.0.") + std::to_string(10 + round), std::string("127.0.0.3") }) {
            long ms = 0;
            const auto since = std::chrono::steady_clock::now();
            EXPECT_EQ(loggedIn, loginFrom(from, login, &ms)) << from;
            const long guessers = guessWaits.medianSince(since);
            std::cout << "user at " << from << ": in after " << ms << " ms, guessers meanwhile " << guessers << " ms" << std::endl;
            if (from == "127.0.0.3")
                EXPECT_LT(ms, 1000) << from;
            else
                EXPECT_LT(ms, std::max(2000L, 3 * guessers)) << from;
        }
    }
}

// A thousand addresses guessing once each, none of them failing often enough to be held back
// as a guesser. While their logins fail across the unit, their checks stay within the budget
// of the failing ones, below the unit's priority: 8 connections at a time take a bounded
// share of the processors, and a user of a fresh address (whose login waits for the budget
// beside theirs) gets in. With 32 at a time, more than the connections not
// logged in that a console keeps, a fresh user is not closed to make way for them, neither
// while its login line is on its way nor while it waits for the budget. A user already
// logged in is served throughout.
TEST_F(ConsoleLoginsTest, ThousandsOfAddressesGuessingOnceEachStayWithinTheBudget)
{
    ASSERT_TRUE(booted) << unit.output();
    auto user = loggedInUser();
    const std::string wrong = "connect admin wrong\n";
    std::atomic<int> next { 0 };
    std::atomic<int> answered { 0 };
    auto guess = [&](int) {
        const int i = next++ % 1000;
        if (loginFrom("127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), wrong)
            == "error could not connect as admin\n")
            ++answered;
    };
    auto get = [&](int round) {
        user->send(std::string("get ") + locate + "\n");
        EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user->readUntil("\n")) << round;
    };
    {
        Repeating guessers;
        guessers.run(guess, 8);
        // The flood under way, then a window measured.
        while (answered < 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto cpuBefore = processorTimeOf(unit.processId());
        const auto since = std::chrono::steady_clock::now();
        const int answeredBefore = answered;
        for (int round = 0; round < 4; ++round) {
            const std::string from = "127.2.0." + std::to_string(round + 1);
            EXPECT_EQ(loggedIn, loginFrom(from, login)) << from;
            get(round);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        const auto wall = std::chrono::steady_clock::now() - since;
        const auto cpu = processorTimeOf(unit.processId()) - cpuBefore;
        guessers.stop();
        const double share = std::chrono::duration<double>(cpu) / wall;
        // The checks take half a processor at most; the connections' own work (two threads
        // each, under the sanitizers) comes beside it. Unbounded, eight checks at a time
        // took several processors.
        EXPECT_LT(share, 1.25) << (answered - answeredBefore) << " guesses answered";
    }
    Repeating guessers;
    guessers.run(guess, 32);
    const int answeredBefore = answered;
    while (answered < answeredBefore + 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int round = 0; round < 6; ++round) {
        const std::string from = "127.2.1." + std::to_string(round + 1);
        EXPECT_EQ(loggedIn, loginFrom(from, login)) << from;
        get(round);
    }
}

// The logins of one address wait for its turn in the order they arrived, a login waiting
// for its turn is not closed to make way for its own address, and one address has one
// check a second on both consoles together.
TEST_F(ConsoleLoginsTest, LoginsOfOneAddressInTurnOnBothConsoles)
{
    ASSERT_TRUE(booted) << unit.output();
    const std::string from = "127.0.0.7";
    const std::string wrong = "connect admin wrong\n";
    const std::string refused = "error could not connect as admin\n";
    EXPECT_EQ(refused, loginFrom(from, wrong));
    // Two wrong logins on each console, then the user's, then two more: one check a second,
    // in the order they came.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<std::unique_ptr<TcpPeer>> before;
    for (int i = 0; i < 4; ++i) {
        before.push_back(std::make_unique<TcpPeer>(i % 2 ? 19273 : 19272, "127.0.0.1", from));
        if (i % 2) {
            before.back()->handshake();
            before.back()->sendFrame(wrong);
        } else {
            before.back()->read(16);
            before.back()->send(wrong);
        }
        ASSERT_TRUE(before.back()->readByServer());
    }
    TcpPeer user(19272, "127.0.0.1", from);
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send(login);
    ASSERT_TRUE(user.readByServer());
    std::vector<std::unique_ptr<TcpPeer>> after;
    for (int i = 0; i < 2; ++i) {
        after.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", from));
        after.back()->read(16);
        after.back()->send(wrong);
        ASSERT_TRUE(after.back()->readByServer());
    }
    // Newcomers of the same address while they wait: they close none of the waiting logins.
    std::vector<std::unique_ptr<TcpPeer>> idle;
    for (int i = 0; i < 16; ++i)
        idle.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", from));
    // Each answer with the time it came, all read at once.
    auto answer = [](std::function<std::string()> read) {
        return std::async(std::launch::async, [read] {
            const std::string text = read();
            return std::make_pair(text, Clock::now());
        });
    };
    std::vector<std::future<std::pair<std::string, Clock::time_point>>> answers;
    for (int i = 0; i < 4; ++i) {
        TcpPeer* peer = before[i].get();
        answers.push_back(answer([peer, i] { return i % 2 ? peer->readFrame() : peer->readUntil("\n"); }));
    }
    answers.push_back(answer([&user] { return user.readUntil("\n"); }));
    for (auto& peer : after) {
        TcpPeer* p = peer.get();
        answers.push_back(answer([p] { return p->readUntil("\n"); }));
    }
    std::vector<std::pair<std::string, Clock::time_point>> got;
    for (auto& f : answers)
        got.push_back(f.get());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(i == 4 ? loggedIn : refused, got[i].first) << i;
        // In order, a check a second apart; the user's success leaves the next one no wait,
        // so the times read may cross by a little there.
        if (i > 0) {
            EXPECT_LE(got[i - 1].second, got[i].second + std::chrono::milliseconds(500)) << i;
        }
    }
    // One check a second for the address on both consoles: the fourth guess waited its
    // fourth second at least.
    EXPECT_GE(got[3].second - start, std::chrono::milliseconds(3500));
    user.send(std::string("get ") + locate + "\n");
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user.readUntil("\n"));
}

// Addresses whose logins fail take no place from one another: while each of them holds as
// many connections not logged in as the others, one more from a failing address closes
// none of theirs (guessers would close each other as fast as they connect, each connection
// costing the unit its threads); once the console is full it is closed as it comes. A user
// from an address of its own still gets in.
TEST_F(ConsoleLoginsTest, FailingAddressesTakeNoPlaceFromOneAnother)
{
    ASSERT_TRUE(booted) << unit.output();
    const std::string wrong = "connect admin wrong\n";
    auto address = [](int i) { return "127.0.4." + std::to_string(i + 1); };
    // Three failures in a row make an address a guesser's (one or two are a user's typos).
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 33; ++i)
            ASSERT_EQ("error could not connect as admin\n", loginFrom(address(i), wrong)) << i;
    // The console's 32 places, one to each failing address.
    std::vector<std::unique_ptr<TcpPeer>> held;
    for (int i = 0; i < 32; ++i) {
        held.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", address(i)));
        EXPECT_EQ("Zynbus Console\r\n", held.back()->read(16)) << i;
    }
    TcpPeer newcomer(19272, "127.0.0.1", address(32));
    EXPECT_TRUE(newcomer.closed());
    for (size_t i = 0; i < held.size(); ++i) {
        held[i]->send(std::string("get ") + locate + "\n");
        EXPECT_EQ(std::string("error \"") + locate + "\"\n", held[i]->readUntil("\n")) << i;
    }
    EXPECT_EQ(loggedIn, loginFrom("127.0.0.21", login));
}

// A user who mistypes its password once and at once types it right is no guesser: beside 32
// guessing connections from 300 and from 5,000 addresses it gets its wrong login's answer and
// is in, never closed, from a fresh address within 5 s (its right login is checked 1 s after
// its wrong one) and from one that logged in before within 3 s (on a host as busy as the
// tests'; on a host more loaded, no later than its two logins waiting as long as the
// guessers' logins beside them); on all the processors and on one. The fresh user comes back
// twice at once, mistyping again each time: each login of its that succeeded ended its
// failures in a row, so it is no guesser at its third typo either.
TEST_F(ConsoleLoginsTest, AUserWhoMistypesOnceGetsIn)
{
    ASSERT_TRUE(booted) << unit.output();
    // An address of its own that logged in before for each flood: three typos in a row from
    // one address would make it a guesser's.
    for (int known = 3; known < 6; ++known)
        EXPECT_EQ(loggedIn, loginFrom("127.0.0." + std::to_string(known), login));
    int nextKnown = 3;
    const std::string typo = "connect admin pw1\n";
    const std::string answers = "error could not connect as admin\n" + std::string(loggedIn);
    int fresh = 10;
    struct Flood {
        int at;
        int addresses;
        bool oneProcessor;
    };
    for (const Flood& kind : { Flood { 32, 5000, false }, Flood { 32, 300, false }, Flood { 32, 5000, true } }) {
        if (kind.oneProcessor)
            pinToOneProcessor(unit, static_cast<int>(sched_getcpu()));
        std::atomic<int> next { 0 };
        GuessWaits guessWaits;
        Repeating flood;
        guessFrom(flood, next, kind.at, kind.addresses, guessWaits);
        // The guessing has gone on a while: logins fail across the unit.
        while (next < 4 * kind.at)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string known = "127.0.0." + std::to_string(nextKnown++);
        const std::string freshUser = "127.0.0." + std::to_string(fresh++);
        int visit = 0;
        for (const std::string& from : { freshUser, freshUser, freshUser, known }) {
            // The fresh user's returns, from an address that logged in by then, show that it
            // is never closed; how long a user of such an address waits is the known user's.
            const bool returning = from == freshUser && visit++ > 0;
            const auto since = std::chrono::steady_clock::now();
            const Outcome user = userOf(from, typo + login, 2);
            const long guessers = guessWaits.medianSince(since);
            const std::string label = std::to_string(kind.at) + " from " + std::to_string(kind.addresses)
                + ", one processor " + std::to_string(kind.oneProcessor) + ", user at " + from
                + (returning ? " again" : "");
            std::cout << label << ": greeted " << user.greetedMs << " ms, answers at " << user.times << ", guessers meanwhile "
                      << guessers << " ms" << std::endl;
            EXPECT_EQ(answers, user.answers) << label;
            // On a loaded host, no later than its two logins waiting as the guessers' do.
            if (!returning) {
                EXPECT_LT(user.answeredMs, std::max(from == known ? 3000L : 5000L, 1000 + 3 * guessers)) << label;
            }
        }
        flood.stop();
    }
    unpin(unit);
}

// A password is checked on its connection's own thread, a datagram's on its server's: while
// a check that takes a second or more runs, a logged-in user's lines are answered.
TEST(ConsoleSlowCheckTest, APasswordCheckHoldsNoOtherConsoleBack)
{
    ModelProcess unit;
    unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, "admin\n" + Vorn::PasswordHash::make("pw", 2000000) + "\n");
    unit.start({ "-eth", "lo" });
    struct Stop {
        ModelProcess& unit;
        ~Stop()
        {
            unit.signal(SIGTERM);
            unit.waitForExit();
        }
    } stop { unit };
    ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();
    TcpPeer user(19272);
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send(login);
    ASSERT_EQ(loggedIn, user.readUntil("\n"));
    TcpPeer guesser(19272, "127.0.0.1", "127.0.0.2");
    EXPECT_EQ("Zynbus Console\r\n", guesser.read(16));
    // The user's gets answered until the check's answer comes: while the check held the
    // unit's main thread, one, or two as its answer and the first get's cross; on two busy
    // processors a check's second sees several.
    const auto getsUntil = [&](const std::function<bool()>& answered) {
        int gets = 0;
        while (!answered() && gets < 100000) {
            user.send(std::string("get ") + locate + "\n");
            EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user.readUntil("\n")) << gets;
            ++gets;
        }
        return gets;
    };
    guesser.send("connect admin wrong\n");
    ASSERT_TRUE(guesser.readByServer());
    EXPECT_LE(3, getsUntil([&] { return guesser.hasBytes(); }));
    EXPECT_EQ("error could not connect as admin\n", guesser.readUntil("\n"));
    // A datagram long enough to be answered (before a login no answer is longer than its
    // datagram).
    UdpPeer sender("127.0.0.3");
    sender.waitAtMost(std::chrono::milliseconds(1));
    sender.send(19272, "connect admin wrong" + std::string(20, ' ') + "\n");
    std::string reply;
    EXPECT_LE(3, getsUntil([&] { return (reply = sender.receive()) != "<timeout>"; }));
    EXPECT_EQ("error could not connect as admin\n", reply);
}
