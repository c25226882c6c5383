// A running `model` answers the peers that announce themselves to it, so that they connect in,
// whatever floods of announcements its UDP socket takes beside them: forged ones from ever-new
// addresses, from addresses where peers identified themselves and that stopped answering, and
// ones naming a known peer's address with ever-new node numbers.
#include "tests/programs/model/AnnouncingPeer.h"

using namespace announcing;

struct ModelAnnouncementTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(agentpeer::startWithAgent(unit)) << unit.output(); }
    void TearDown() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    // A peer at `ip` connects in, says it is `node` and is served, then goes: the unit knows
    // the address.
    bool identifyOnce(const std::string& ip, unsigned short node, const Unit& at)
    {
        boost::asio::io_context io;
        tcp::socket session(io, tcp::v4());
        session.bind(tcp::endpoint(boost::asio::ip::make_address(ip), 0));
        session.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
        boost::asio::write(session, boost::asio::buffer(announcementOf(node, at, boost::asio::ip::make_address_v4(ip).to_uint(), false)));
        boost::asio::write(session, boost::asio::buffer(encodedOf(GetNetworkInfo(ZynbusAddressImpl(node), ZynbusAddressImpl(at.node), BLOCK()))));
        bool served = false;
        readMessages(session, std::chrono::seconds(20), [&](const bytes& message) {
            return served = MessageHeader(message).getMessageId() == MSG_GET_NETWORK_INFO;
        });
        return served;
    }

    ModelProcess unit;
};

// Eight addresses where peers identified themselves and that then stopped answering announce
// themselves every 200 ms and name a new node each second; forged announcements come from a
// new address each (nothing listens there), 500 a second; and 200 a second name a known peer's
// address with a new node each. A new peer on the unit's host is connected at its first
// announcement; the known peer too; and no address gets more than one of the unit's DiscoInfos
// a second.
TEST_F(ModelAnnouncementTest, PeersConnectInAtTheirFirstAnnouncementBesideFloods)
{
    boost::asio::io_context io;
    const Unit at = unitFrom(io, "127.0.0.250");
    ASSERT_NE(at.node, 0) << unit.output();
    std::vector<std::unique_ptr<SilentHost>> silent;
    std::vector<std::unique_ptr<udp::socket>> silentUdp;
    for (unsigned int i = 0; i < 8; ++i) {
        const std::string ip = "127.0.4." + std::to_string(1 + i);
        ASSERT_TRUE(identifyOnce(ip, static_cast<unsigned short>(200 + i), at)) << ip << "\n" << unit.output();
        silent.push_back(std::make_unique<SilentHost>(io, ip));
        silentUdp.push_back(udpAt(io, ip));
    }
    ASSERT_TRUE(identifyOnce("127.0.0.21", 8, at)) << unit.output();
    const unsigned int knownSilent = boost::asio::ip::make_address_v4("127.0.4.1").to_uint();
    const unsigned int knownPeer = boost::asio::ip::make_address_v4("127.0.0.21").to_uint();
    const unsigned int everNew = boost::asio::ip::make_address_v4("127.5.0.0").to_uint();

    AnnouncingPeer known(io, "127.0.0.21", 8, at);
    const auto floodStart = std::chrono::steady_clock::now();
    // Each silent address: its own node every 200 ms, and a new one each second.
    Flood stopped(48, [&](unsigned int n) { return knownSilent + n % 8; },
                  [&](unsigned int n) {
                      const unsigned short node = n % 6 == 5 ? static_cast<unsigned short>(1000 + n) : static_cast<unsigned short>(200 + n % 8);
                      return announcementOf(node, at, knownSilent + n % 8);
                  });
    Flood forged(500, [&](unsigned int n) { return everNew + n; },
                 [&](unsigned int n) { return announcementOf(static_cast<unsigned short>(2000 + n % 50000), at, everNew + n); });
    Flood naming(200, [&](unsigned int) { return knownPeer; },
                 [&](unsigned int n) { return announcementOf(static_cast<unsigned short>(3000 + n % 50000), at, knownPeer); });
    // The silent addresses' connections hold places, and the flood has gone on a while.
    const int held = awaitConnecting(0, 8, std::chrono::seconds(10));
    std::this_thread::sleep_until(floodStart + std::chrono::milliseconds(1500));

    AnnouncingPeer peer(io, "127.0.0.20", 7, at);
    for (int i = 0; i < 3 && !peer.connected; ++i) {
        peer.announce();
        peer.awaitConnected(std::chrono::seconds(2));
    }
    for (int i = 0; i < 3 && !known.connected; ++i) {
        known.announce();
        known.awaitConnected(std::chrono::seconds(2));
    }
    const auto floodFor = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - floodStart);
    stopped.stop();
    forged.stop();
    naming.stop();

    EXPECT_GE(held, 8) << "the silent addresses' connections";
    EXPECT_GE(forged.sent.load(), 500u);
    EXPECT_TRUE(peer.connected && peer.announcements == 1) << peer.announcements << " announcements, " << peer.after.count()
                                                           << " ms\n" << unit.output();
    EXPECT_LT(peer.after.count(), 2000) << peer.how;
    EXPECT_TRUE(known.connected && known.announcements == 1) << known.announcements << " announcements\n" << unit.output();
    // One datagram a second at most to each silent address, named 48 times a second, and
    // some: they are answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::size_t answered = 0;
    for (auto& socket : silentUdp) {
        std::size_t got = 0;
        while (!datagramOn(*socket, std::chrono::milliseconds(0)).empty())
            ++got;
        EXPECT_LE(got, static_cast<std::size_t>(floodFor.count() / 1000 + 1)) << floodFor.count() << " ms";
        answered += got;
    }
    EXPECT_GE(answered, 8u);
}

// A forger sends announcements from a listening peer's own address, 2,000 a second, each
// naming another node (one, or 1,000 in turn), from a second before the peer's first. The
// peer, announcing itself once a second, is connected within 3 s of its first announcement and
// served there: the unit's connection it takes is its own node's session, whatever node the
// announcement named, and its question on it is answered.
TEST_F(ModelAnnouncementTest, AListeningPeerIsConnectedBesideAForgerOfItsOwnAddress)
{
    boost::asio::io_context io;
    const Unit at = unitFrom(io, "127.0.0.250");
    ASSERT_NE(at.node, 0) << unit.output();
    for (const unsigned int names : {1u, 1000u}) {
        SCOPED_TRACE(std::to_string(names) + " forged node numbers");
        const std::string ip = names == 1 ? "127.0.9.1" : "127.0.9.2";
        const unsigned short node = names == 1 ? 7001 : 7002;
        const unsigned int from = boost::asio::ip::make_address_v4(ip).to_uint();
        AnnouncingPeer peer(io, ip, node, at);
        Flood forged(2000, [&](unsigned int) { return from; },
                     [&](unsigned int n) { return announcementOf(static_cast<unsigned short>(1000 + n % names), at, from); });
        // A second of the flood, as sent, before the peer's first announcement.
        const auto floodStart = std::chrono::steady_clock::now();
        while (forged.sent.load() < 2000 && std::chrono::steady_clock::now() - floodStart < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!peer.connected && peer.announcements < 30) {
            peer.announce();
            peer.awaitConnected(std::chrono::seconds(1));
        }
        forged.stop();
        std::cout << names << " forged node numbers: connected " << peer.after.count() << " ms after its first announcement, by "
                  << peer.how << std::endl;
        EXPECT_GE(forged.sent.load(), 2000u);
        ASSERT_TRUE(peer.connected) << peer.announcements << " announcements\n" << unit.output();
        EXPECT_LE(peer.after.count(), 3000) << peer.how;
    }
}

// DiscoInfos, announcements and queries alike, from the unit's subnet's network and broadcast
// addresses (as a host elsewhere on the link could send them): no answer goes there, no
// connection is opened there, and each is dropped and said so; the same from a host is answered.
// A query from outside the subnet (no static route) is not answered: the answer would go to
// 255.255.255.255. And a request by UDP from a node that one query put in the table is answered
// at that node's host alone, not at the subnet's broadcast address.
TEST_F(ModelAnnouncementTest, NothingGoesToTheSubnetsNetworkOrBroadcastAddress)
{
    boost::asio::io_context io;
    const Unit at = unitFrom(io, "127.0.0.250");
    ASSERT_NE(at.node, 0) << unit.output();
    ASSERT_NE(at.mask, 0xFFFFFFFFu);
    const unsigned int addresses[] = {at.address & at.mask, at.address | ~at.mask};
    Forger forger(true);
    ASSERT_TRUE(forger.transparent) << "sending from another host's address needs CAP_NET_ADMIN in the test's namespace";
    // Where an answer to those addresses, or a connection, would arrive on this host.
    std::vector<std::unique_ptr<udp::socket>> watchers;
    std::vector<std::unique_ptr<tcp::acceptor>> listeners;
    for (unsigned int address : addresses) {
        const std::string ip = boost::asio::ip::address_v4(address).to_string();
        auto watcher = std::make_unique<udp::socket>(io, udp::v4());
        watcher->set_option(boost::asio::socket_base::reuse_address(true));
        const int one = 1;
        ::setsockopt(watcher->native_handle(), SOL_IP, IP_FREEBIND, &one, sizeof one);
        boost::system::error_code error;
        watcher->bind(udp::endpoint(boost::asio::ip::address_v4(address), 3804), error);
        ASSERT_FALSE(error) << ip << ": " << error.message();
        watchers.push_back(std::move(watcher));
        auto listener = std::make_unique<tcp::acceptor>(io, tcp::v4());
        listener->set_option(boost::asio::socket_base::reuse_address(true));
        ::setsockopt(listener->native_handle(), SOL_IP, IP_FREEBIND, &one, sizeof one);
        listener->bind(tcp::endpoint(boost::asio::ip::address_v4(address), 3804), error);
        if (!error)
            listener->listen(16, error);
        if (!error) {
            listener->non_blocking(true);
            listeners.push_back(std::move(listener));
        }
    }
    // Ten of each kind from each address, over a second and a half.
    for (int round = 0; round < 10; ++round) {
        for (unsigned int address : addresses) {
            const unsigned short node = static_cast<unsigned short>(5000 + round * 2 + (address & 1));
            ASSERT_TRUE(forger.send(address, announcementOf(node, at, address)));
            DiscoInfo query(ZynbusAddressImpl(node), ZynbusAddressImpl(0xFFFF), BLOCK(std::vector<unsigned char>(at.serialBytes, 1)),
                            NetworkInfo(false, MAC, address, at.mask, 0), 10000);
            ASSERT_TRUE(forger.send(address, encodedOf(query)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // From outside the subnet: 10.9.0.1, this host's address beside the loopback's.
    const unsigned int outside = 0x0A090001;
    ASSERT_NE(outside & at.mask, at.address & at.mask);
    std::vector<std::unique_ptr<udp::socket>> broadcastWatchers;
    for (const char* ip : {"255.255.255.255", "10.9.0.1"}) {
        auto watcher = std::make_unique<udp::socket>(io, udp::v4());
        watcher->set_option(boost::asio::socket_base::reuse_address(true));
        boost::system::error_code error;
        watcher->bind(udp::endpoint(boost::asio::ip::make_address_v4(ip), 3804), error);
        ASSERT_FALSE(error) << ip << ": " << error.message();
        broadcastWatchers.push_back(std::move(watcher));
    }
    DiscoInfo fromOutside(ZynbusAddressImpl(5090), ZynbusAddressImpl(at.node), BLOCK(std::vector<unsigned char>(at.serialBytes, 1)),
                          NetworkInfo(false, MAC, outside, 0xFFFFFF00, 0), 10000);
    ASSERT_TRUE(forger.send(outside, encodedOf(fromOutside)));
    // A node put in the table by one query from a host, then a request by UDP in its name.
    const std::string host = "127.0.9.5";
    const unsigned int hostAddress = boost::asio::ip::make_address_v4(host).to_uint();
    auto atHost = udpAt(io, host);
    DiscoInfo fromHost(ZynbusAddressImpl(5091), ZynbusAddressImpl(at.node), BLOCK(std::vector<unsigned char>(at.serialBytes, 1)),
                       NetworkInfo(false, MAC, hostAddress, at.mask, 0), 10000);
    // (Handled in the order sent: the node is in the table when the request comes.)
    ASSERT_TRUE(forger.send(hostAddress, encodedOf(fromHost)));
    ASSERT_TRUE(forger.send(hostAddress, encodedOf(GetVDList(ZynbusAddressImpl(5091), ZynbusAddressImpl(at.node), STRING()))));
    bool listed = false;
    const auto listLimit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!listed && std::chrono::steady_clock::now() < listLimit) {
        const bytes datagram = datagramOn(*atHost, std::chrono::milliseconds(200));
        listed = datagram.size() >= 6 && MessageHeader(datagram).getMessageId() == MSG_GET_VD_LIST &&
                 MessageHeader(datagram).isInformationMessage();
    }
    EXPECT_TRUE(listed) << "the list goes to the host the node is known at\n" << unit.output();

    // A query from a host of the subnet is answered: the unit is there and answers.
    ASSERT_NE(unitFrom(io, "127.0.0.251").node, 0);
    EXPECT_TRUE(unit.waitFor("DiscoInfo dropped: its source address reaches more than one host", std::chrono::seconds(20)))
        << unit.output();
    EXPECT_TRUE(unit.waitFor("DiscoInfo query unanswered: an answer to its source address would reach more than one host",
                             std::chrono::seconds(20)))
        << unit.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (auto& watcher : broadcastWatchers)
        watchers.push_back(std::move(watcher));
    // (The unit's own start-up announcements go to the subnet's broadcast address, addressed
    // to all nodes: only what is addressed to the forged nodes counts.)
    for (std::size_t i = 0; i < watchers.size(); ++i)
        for (bytes datagram; !(datagram = datagramOn(*watchers[i], std::chrono::milliseconds(0))).empty();) {
            const unsigned short to = datagram.size() >= 6 ? MessageHeader(datagram).getDestinationAddress().getNode() : 0;
            EXPECT_FALSE(to >= 5000 && to < 5100)
                << "a datagram to " << watchers[i]->local_endpoint().address().to_string() << ", to node " << to;
        }
    for (auto& listener : listeners) {
        tcp::socket taken(io);
        boost::system::error_code error;
        listener->accept(taken, error);
        EXPECT_TRUE(error) << "a connection to " << listener->local_endpoint().address().to_string();
    }
}

// The datagrams the kernel dropped at the UDP sockets of port 3804 (the unit's, its buffer
// full; the peers' take a few), as /proc shows.
static unsigned long droppedAtTheUnit()
{
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    unsigned long total = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode, refs, pointer;
        unsigned long drops = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode >> refs >>
            pointer >> drops;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, ":0EDC") == 0)
            total += drops;
    }
    return total;
}

// What peers on the unit's host get beside floods of forged announcements: a peer that connects
// in when answered and one that only waits to be connected to, each announcing itself every
// second. Prints a table (run it alone: --gtest_also_run_disabled_tests).
TEST_F(ModelAnnouncementTest, DISABLED_WhatPeersGetBesideFloods)
{
    boost::asio::io_context io;
    const Unit at = unitFrom(io, "127.0.0.250");
    ASSERT_NE(at.node, 0) << unit.output();
    std::vector<std::unique_ptr<SilentHost>> silent;
    for (unsigned int i = 0; i < 16; ++i)
        silent.push_back(std::make_unique<SilentHost>(io, "127.0.7." + std::to_string(1 + i)));
    const unsigned int silentBase = boost::asio::ip::make_address_v4("127.0.7.1").to_uint();
    struct Family {
        const char* name;
        int rate;
        bool silentAddresses;
    };
    const Family families[] = {
        {"no flood", 0, false},
        {"100/s, ever-new addresses, refusing", 100, false},
        {"1,000/s, ever-new addresses, refusing", 1000, false},
        {"2,000/s, ever-new addresses, refusing", 2000, false},
        {"5,000/s, ever-new addresses, refusing", 5000, false},
        {"10,000/s, ever-new addresses, refusing", 10000, false},
        {"20,000/s, ever-new addresses, refusing", 20000, false},
        {"50,000/s, ever-new addresses, refusing", 50000, false},
        {"1,000/s, 16 silent addresses", 1000, true},
        {"20,000/s, 16 silent addresses", 20000, true},
    };
    unsigned int next = 0;
    std::cout << "| flood | peer that connects in: announcements, ms (worst) | peer that only waits | dropped at the socket |\n";
    for (const Family& family : families) {
        std::vector<long> inMs, waitMs;
        int inMost = 0, waitMost = 0, waitNever = 0;
        const unsigned long droppedBefore = droppedAtTheUnit();
        unsigned long sent = 0;
        std::chrono::steady_clock::duration flooded{};
        for (int run = 0; run < 3; ++run) {
            const unsigned int base = boost::asio::ip::make_address_v4("127.8.0.0").to_uint() + (next += 0x10000);
            std::unique_ptr<Flood> flood;
            if (family.rate > 0)
                flood = std::make_unique<Flood>(
                    family.rate, [&, base](unsigned int n) { return family.silentAddresses ? silentBase + n % 16 : base + n; },
                    [&, base](unsigned int n) {
                        const unsigned int from = family.silentAddresses ? silentBase + n % 16 : base + n;
                        return announcementOf(static_cast<unsigned short>(1000 + (next / 0x10000 * 7919 + n) % 60000), at, from);
                    });
            const auto floodStart = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const unsigned short node = static_cast<unsigned short>(300 + 2 * run + 20 * (&family - families));
            AnnouncingPeer in(io, "127.0.6." + std::to_string(node % 250), node, at);
            AnnouncingPeer waits(io, "127.0.5." + std::to_string(node % 250), static_cast<unsigned short>(node + 1), at, false);
            while (in.announcements < 10 && !in.connected) {
                in.announce();
                in.awaitConnected(std::chrono::seconds(1));
            }
            while (waits.announcements < 6 && !waits.connected) {
                waits.announce();
                waits.awaitConnected(std::chrono::seconds(1));
            }
            if (flood) {
                flood->stop();
                sent += flood->sent;
                flooded += std::chrono::steady_clock::now() - floodStart;
            }
            inMs.push_back(in.connected ? in.after.count() : -1);
            inMost = std::max(inMost, in.announcements);
            if (waits.connected) {
                waitMs.push_back(waits.after.count());
                waitMost = std::max(waitMost, waits.announcements);
            } else {
                ++waitNever;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        const unsigned long dropped = droppedAtTheUnit() - droppedBefore;
        std::ostringstream row;
        row << "| " << family.name << " | ";
        long worst = 0, sum = 0, got = 0;
        for (long ms : inMs)
            if (ms >= 0)
                worst = std::max(worst, ms), sum += ms, ++got;
        row << got << " of 3 within " << inMost << ", " << (got ? sum / got : 0) << " ms (" << worst << " ms) | ";
        if (!waitMs.empty()) {
            long wWorst = 0, wSum = 0;
            for (long ms : waitMs)
                wWorst = std::max(wWorst, ms), wSum += ms;
            row << waitMs.size() << " of 3 within " << waitMost << ", " << wSum / static_cast<long>(waitMs.size()) << " ms ("
                << wWorst << " ms)";
        }
        if (waitNever)
            row << (waitMs.empty() ? "" : "; ") << waitNever << " of 3 not within 6";
        const double seconds = std::chrono::duration<double>(flooded).count();
        row << " | " << (sent ? 100.0 * static_cast<double>(dropped) / static_cast<double>(sent) : 0.0) << " % of "
            << (seconds > 0 ? static_cast<long>(static_cast<double>(sent) / seconds) : 0) << "/s sent |";
        std::cout << row.str() << std::endl;
    }
}
