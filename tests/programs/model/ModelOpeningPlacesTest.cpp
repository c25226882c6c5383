// A running `model` against announcers on port 3804 that never answer, forge addresses or
// take every opening place: the connections the unit begins stay few and bounded, and a peer
// that announces itself and answers is connected.
#include "tests/programs/model/AnnouncingPeer.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

struct ModelOpeningPlacesTest : HostilePeerUnit {};

// Connections that hold every place of the server with one message each and never say who
// they are make way for a peer that does.
TEST_F(ModelOpeningPlacesTest, ConnectionsThatNeverIdentifyMakeWayForAPeer)
{
    boost::asio::io_context io;
    MessageHeader bare(0x7777, ZynbusAddressImpl(5), ZynbusAddressImpl(1));
    bare.setMessageLength(bare.getHeaderLength());
    bytes message;
    bare.encode(message);
    ASSERT_EQ(message.size(), 25u);
    std::vector<std::unique_ptr<tcp::socket>> held;
    for (int i = 0; i < 128; ++i) {
        held.push_back(std::make_unique<tcp::socket>(io));
        held.back()->connect(tcp::endpoint(UNIT_ADDRESS, 3804));
        boost::asio::write(*held.back(), boost::asio::buffer(message));
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        Peer peer("127.0.0." + std::to_string(5 + attempt), static_cast<unsigned short>(3 + attempt));
        ASSERT_TRUE(peer.ok) << peer.failure;
        EXPECT_TRUE(answered(peer));
    }
    // The oldest went first.
    pollfd first{held.front()->native_handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&first, 1, 10000), 1);
    unsigned char byte;
    EXPECT_LE(::recv(held.front()->native_handle(), &byte, 1, 0), 0);
}

// The answer to a discovery query goes where the query came from, and an announcement makes
// the unit connect there, never to the address the datagram names.
TEST_F(ModelOpeningPlacesTest, DiscoveryAnswersAndConnectsOnlyWhereTheDatagramCameFrom)
{
    boost::asio::io_context io;
    auto sender = udpAt(io, "127.0.0.9");
    auto senderListener = listenerAt(io, "127.0.0.9", 16);
    auto named = udpAt(io, "127.0.0.20");
    auto namedListener = listenerAt(io, "127.0.0.20", 16);
    const udp::endpoint unitEndpoint(UNIT_ADDRESS, 3804);

    sender->send_to(boost::asio::buffer(discoInfo(40, 0xFFFF, "127.0.0.20", false)), unitEndpoint);
    const bytes reply = datagramOn(*sender, std::chrono::seconds(20));
    ASSERT_FALSE(reply.empty()) << unit.output();
    EXPECT_TRUE(datagramOn(*named, std::chrono::milliseconds(200)).empty());
    const unsigned short unitNode = DiscoInfo(reply).getNodeAddress();

    sender->send_to(boost::asio::buffer(discoInfo(41, unitNode, "127.0.0.20", true)), unitEndpoint);
    EXPECT_TRUE(connectionWaits(*senderListener, std::chrono::seconds(20))) << unit.output();
    EXPECT_FALSE(connectionWaits(*namedListener, std::chrono::milliseconds(500)));
}

// Announcements from an address where nothing answers make the unit open a few connections
// at a time, each given up after a short while; a peer that connects to the unit meanwhile is
// served.
TEST_F(ModelOpeningPlacesTest, AnnouncementsFromASilentAddressKeepNoPeerOut)
{
    boost::asio::io_context io;
    auto sender = udpAt(io, "127.0.0.9");
    const SilentHost silent(io, "127.0.0.9");
    const udp::endpoint unitEndpoint(UNIT_ADDRESS, 3804);
    sender->send_to(boost::asio::buffer(discoInfo(40, 0xFFFF, "127.0.0.9", false)), unitEndpoint);
    const bytes reply = datagramOn(*sender, std::chrono::seconds(20));
    ASSERT_FALSE(reply.empty()) << unit.output();
    const unsigned short unitNode = DiscoInfo(reply).getNodeAddress();
    const int before = connectingTo3804();

    for (unsigned short node = 100; node < 400; node += 25) {
        for (unsigned short n = node; n < node + 25; ++n)
            sender->send_to(boost::asio::buffer(discoInfo(n, unitNode, "127.0.0.9", true)), unitEndpoint);
        // The answer to a query sent behind them shows they were taken (and the socket's
        // buffer never drops one).
        sender->send_to(boost::asio::buffer(discoInfo(41, 0xFFFF, "127.0.0.9", false)), unitEndpoint);
        ASSERT_FALSE(datagramOn(*sender, std::chrono::seconds(20)).empty()) << unit.output();
    }
    const int opening = connectingTo3804() - before;
    EXPECT_GT(opening, 0);
    EXPECT_LE(opening, 16);

    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    EXPECT_TRUE(answered(peer));

    // Given up within seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (connectingTo3804() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(connectingTo3804(), before);
}

// A peer that connects from its own address, sends a DiscoInfo naming another host and resets
// the connection makes the unit open no connection to that host.
TEST_F(ModelOpeningPlacesTest, AResetConnectionAimsTheUnitAtNoOtherHost)
{
    boost::asio::io_context io;
    auto named = listenerAt(io, "127.0.0.3", 64);
    auto sender = udpAt(io, "127.0.0.4");
    const unsigned short unitNode = unitNodeFrom(*sender, "127.0.0.4", 40);
    ASSERT_NE(unitNode, 0) << unit.output();
    for (unsigned short i = 0; i < 20; ++i) {
        tcp::socket reset(io, tcp::v4());
        reset.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.4"), 0));
        reset.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
        boost::asio::write(reset, boost::asio::buffer(discoInfo(static_cast<unsigned short>(50 + i), unitNode, "127.0.0.3", true)));
        reset.set_option(boost::asio::socket_base::linger(true, 0));
        reset.close();
    }
    // A peer served after them shows they were all taken.
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    EXPECT_FALSE(connectionWaits(*named, std::chrono::seconds(2))) << unit.output();
}

// A host that announces many node numbers and never answers the connections the unit opens
// to it holds few of the opening places: a peer at another address that announces itself
// once a second is connected to within seconds.
TEST_F(ModelOpeningPlacesTest, OneHostHoldsNotEveryOpeningConnection)
{
    boost::asio::io_context io;
    auto attacker = udpAt(io, "127.0.0.9");
    const SilentHost silent(io, "127.0.0.9");
    const unsigned short unitNode = unitNodeFrom(*attacker, "127.0.0.9", 40);
    ASSERT_NE(unitNode, 0) << unit.output();
    std::atomic<bool> attacking{true};
    std::thread attack([&] {
        while (attacking) {
            for (unsigned short n = 100; n < 116; ++n)
                attacker->send_to(boost::asio::buffer(discoInfo(n, unitNode, "127.0.0.9", true)),
                                  udp::endpoint(UNIT_ADDRESS, 3804));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // The attacker's connections are opening; each is given up after 5 s and opened again
    // at its next announcement.
    const auto holding = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (connectingTo3804() < 2 && std::chrono::steady_clock::now() < holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto peer = udpAt(io, "127.0.0.20");
    auto listener = listenerAt(io, "127.0.0.20", 16);
    bool connected = false;
    // Within the attacker's first 5 s: connected at once, not when a place comes free.
    for (int second = 0; second < 3 && !connected; ++second) {
        peer->send_to(boost::asio::buffer(discoInfo(7, unitNode, "127.0.0.20", true)), udp::endpoint(UNIT_ADDRESS, 3804));
        connected = connectionWaits(*listener, std::chrono::seconds(1));
    }
    attacking = false;
    attack.join();
    EXPECT_TRUE(connected) << unit.output();
}

// One host with eight addresses that announces many node numbers from each, again and
// again, and never answers the connections the unit opens, holds every opening place: none
// gives way, and a peer at another address that announces itself is answered and connects in
// at once.
TEST_F(ModelOpeningPlacesTest, APeerConnectsInWhileSilentAnnouncersHoldEveryPlace)
{
    boost::asio::io_context io;
    SilentAnnouncers hosts(io, "127.0.0.", 30, 8);
    auto& attackers = hosts.sockets;
    const announcing::Unit at = announcing::unitFrom(io, "127.0.0.250");
    const unsigned short unitNode = at.node;
    ASSERT_NE(unitNode, 0) << unit.output();
    // The silent hosts' own connections that wait.
    const int before = connectingTo3804();
    std::atomic<bool> attacking{true};
    std::thread attack([&] {
        while (attacking) {
            for (std::size_t a = 0; a < attackers.size(); ++a)
                for (unsigned short n = 0; n < 4; ++n)
                    attackers[a]->send_to(boost::asio::buffer(discoInfo(static_cast<unsigned short>(100 + 4 * a + n), unitNode,
                                                                        "127.0.0." + std::to_string(30 + a), true)),
                                          udp::endpoint(UNIT_ADDRESS, 3804));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Every opening place is the attacker's.
    const int held = awaitConnecting(before, 16);
    announcing::AnnouncingPeer peer(io, "127.0.0.20", 7, at);
    // Announced every 200 ms: a busy host may drop a datagram among the attacker's.
    for (int i = 0; i < 10 && !peer.connected; ++i) {
        peer.announce();
        peer.awaitConnected(std::chrono::milliseconds(200));
    }
    const int stillHeld = connectingTo3804() - before;
    attacking = false;
    attack.join();
    EXPECT_GE(held, 16) << "the attacker held every place";
    EXPECT_TRUE(peer.connected) << peer.after.count() << " ms\n" << unit.output();
    EXPECT_EQ(peer.how, "its own connection");
    EXPECT_GE(stillHeld, 16) << "no place gave way";
}

// Announcements that all name one host that never answers, each with a new node number, 100 a
// second for 3 s, aim at most two connections a second at that host.
TEST_F(ModelOpeningPlacesTest, AnnouncementsAimFewConnectionsAtOneHost)
{
    boost::asio::io_context io;
    auto forger = udpAt(io, "127.0.0.9");
    const SilentHost silent(io, "127.0.0.9");
    const unsigned short unitNode = unitNodeFrom(*forger, "127.0.0.9", 40);
    ASSERT_NE(unitNode, 0) << unit.output();
    std::set<std::string> begun;
    const auto start = std::chrono::steady_clock::now();
    auto announce = start;
    unsigned short node = 1000;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        // Every announcement due is sent, however long a look at the connections took.
        while (std::chrono::steady_clock::now() >= announce) {
            forger->send_to(boost::asio::buffer(discoInfo(node++, unitNode, "127.0.0.9", true)), udp::endpoint(UNIT_ADDRESS, 3804));
            announce += std::chrono::milliseconds(10);
        }
        for (const std::string& local : connectingTo("127.0.0.9"))
            begun.insert(local);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(node - 1000, 200) << "announcements sent";
    EXPECT_GE(begun.size(), 1u) << unit.output();
    EXPECT_LE(begun.size(), 3 * bounds::OPENING_BEGUN_PER_ADDRESS + bounds::OPENING_CONNECTIONS_PER_ADDRESS) << unit.output();
}

// The peer announces itself every second, at most `most` times, until it is connected (it
// connects in when the unit answers it, or the unit connects to it).
static bool announcedUntilConnected(announcing::AnnouncingPeer& peer, int most)
{
    while (peer.announcements < most && !peer.connected) {
        peer.announce();
        peer.awaitConnected(std::chrono::seconds(1));
    }
    return peer.connected;
}

// Forged announcers that each announce twice in a row, a new address every 10 ms (none of
// which ever answers), hold every opening place; a peer on the unit's own host that announces
// itself every second is connected at its first or second announcement.
TEST_F(ModelOpeningPlacesTest, ALocalPeerIsConnectedAmidTwiceAnnouncingForgers)
{
    boost::asio::io_context io;
    SilentAnnouncers hosts(io, "127.0.2.", 1, 200);
    auto& forgers = hosts.sockets;
    const announcing::Unit at = announcing::unitFrom(io, "127.0.0.250");
    const unsigned short unitNode = at.node;
    ASSERT_NE(unitNode, 0) << unit.output();
    const int before = connectingTo3804();
    std::atomic<bool> forging{true};
    std::thread forge([&] {
        const auto start = std::chrono::steady_clock::now();
        for (unsigned int tick = 0; forging; ++tick) {
            const std::size_t at = tick % forgers.size();
            const bytes announcement = discoInfo(static_cast<unsigned short>(1000 + tick % 30000), unitNode,
                                                 "127.0.2." + std::to_string(1 + at), true);
            for (int twice = 0; twice < 2; ++twice)
                forgers[at]->send_to(boost::asio::buffer(announcement), udp::endpoint(UNIT_ADDRESS, 3804));
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10) * (tick + 1));
        }
    });
    const int places = static_cast<int>(bounds::OPENING_CONNECTIONS);
    const int held = awaitConnecting(before, places);
    announcing::AnnouncingPeer peer(io, "127.0.0.20", 7, at);
    const bool connected = announcedUntilConnected(peer, 2);
    forging = false;
    forge.join();
    EXPECT_GE(held, places) << "the forgers held every place";
    EXPECT_TRUE(connected) << peer.announcements << " announcements\n" << unit.output();
}

// The connections the unit begins towards port 3804 of any host but its own, as the kernel
// stamped their first packets: a raw socket of the test's network sees every SYN on the
// loopback, so a count read late (a loaded host) still has each one's time.
class BegunConnections {
public:
    BegunConnections() : _raw(::socket(AF_INET, SOCK_RAW, IPPROTO_TCP))
    {
        if (_raw < 0)
            return;
        const int on = 1;
        ::setsockopt(_raw, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        // Only segments with SYN set and ACK clear: the opening packet of a connection.
        sock_filter code[] = {
            BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
            BPF_STMT(BPF_LD | BPF_B | BPF_IND, 13),
            BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x12),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x02, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
            BPF_STMT(BPF_RET | BPF_K, 0),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
        ::setsockopt(_raw, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
        _reader = std::thread([this] { read(); });
    }
    ~BegunConnections()
    {
        _reading = false;
        if (_reader.joinable())
            _reader.join();
        if (_raw >= 0)
            ::close(_raw);
    }
    bool ok() const { return _raw >= 0; }
    // The times (CLOCK_REALTIME, ns) of the connections begun so far, the earliest first.
    std::vector<std::int64_t> times() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<std::int64_t> sorted = _times;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

private:
    void read()
    {
        const std::uint32_t unit = htonl(UNIT_ADDRESS.to_v4().to_uint());
        while (_reading) {
            pollfd p{_raw, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue;
            unsigned char packet[256];
            alignas(cmsghdr) unsigned char control[256];
            iovec vector{packet, sizeof packet};
            msghdr message{};
            message.msg_iov = &vector;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(_raw, &message, 0);
            if (n < 20)
                continue;
            const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
            if (static_cast<std::size_t>(n) < header + 14)
                continue;
            std::uint32_t to;
            std::memcpy(&to, packet + 16, sizeof to);
            const unsigned port = (packet[header + 2] << 8) | packet[header + 3];
            if (port != 3804 || to == unit)
                continue;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec at;
                    std::memcpy(&at, CMSG_DATA(c), sizeof at);
                    std::lock_guard<std::mutex> lock(_mutex);
                    _times.push_back(static_cast<std::int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec);
                }
        }
    }

    int _raw;
    std::atomic<bool> _reading{true};
    mutable std::mutex _mutex;
    std::vector<std::int64_t> _times;
    std::thread _reader;
};

inline std::int64_t realtimeNs()
{
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Forged announcements from 2,048 addresses where nothing listens (each refuses the unit's
// connection at once), every one with a node number not heard before, 1,500 a second, beside
// a peer on the unit's host that announces itself every second: the connections the unit
// begins, counted by their first packets, never pass the bound across the unit (its burst at
// once, then its rate), and the peer is connected within a few of its announcements.
TEST_F(ModelOpeningPlacesTest, AFloodFromThousandsOfAddressesBeginsConnectionsWithinTheUnitsBound)
{
    boost::asio::io_context io;
    const BegunConnections begun;
    ASSERT_TRUE(begun.ok()) << "a raw socket: " << std::strerror(errno);
    const announcing::Unit at = announcing::unitFrom(io, "127.0.0.250");
    const unsigned short unitNode = at.node;
    ASSERT_NE(unitNode, 0) << unit.output();
    announcing::AnnouncingPeer peer(io, "127.0.0.20", 7, at);

    // One socket sends from every forged address: the source of each datagram is chosen as
    // it is sent.
    constexpr unsigned int FORGED = 2048;
    constexpr int RATE = 1500;
    const std::uint32_t firstForged = boost::asio::ip::make_address_v4("127.3.0.0").to_uint();
    const std::int64_t floodStart = realtimeNs();
    announcing::Flood flood(
        RATE, [&](unsigned int n) { return firstForged + n % FORGED; },
        [&](unsigned int n) {
            return discoInfo(static_cast<unsigned short>(1000 + n % 60000), unitNode,
                             boost::asio::ip::address_v4(firstForged + n % FORGED).to_string(), true);
        });

    // The flood has emptied the bucket; the peer then announces itself every second.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool connected = announcedUntilConnected(peer, 4);
    // At least 3 s of flood, and 3 s of announcements sent (a loaded host runs the sending
    // thread late), within a bound.
    while ((realtimeNs() - floodStart < 3000000000 || flood.sent < 3u * RATE * 9 / 10) &&
           realtimeNs() - floodStart < 30000000000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    flood.stop();
    // What the unit still had to read of the flood.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<std::int64_t> times = begun.times();

    EXPECT_GE(flood.sent.load(), 3u * RATE * 9 / 10) << "announcements sent";
    EXPECT_TRUE(connected) << peer.announcements << " announcements\n" << unit.output();
    // The bucket: at most its burst at once, then one connection's share of a second each;
    // nothing was begun before the flood, and each packet leaves after its connection began.
    const std::int64_t refilled = static_cast<std::int64_t>(bounds::OPENING_BEGUN - bounds::OPENING_BEGUN_AT_ONCE);
    std::size_t mostInASecond = 0;
    std::size_t beyondTheBucket = 0;
    for (std::size_t i = 0, j = 0; i < times.size(); ++i) {
        while (times[j] <= times[i] - 1000000000)
            ++j;
        mostInASecond = std::max(mostInASecond, i - j + 1);
        const std::int64_t allowed =
            static_cast<std::int64_t>(bounds::OPENING_BEGUN_AT_ONCE) + (times[i] - floodStart) * refilled / 1000000000;
        beyondTheBucket += static_cast<std::int64_t>(i + 1) > allowed;
    }
    EXPECT_GE(times.size(), bounds::OPENING_BEGUN_AT_ONCE) << "connections begun";
    EXPECT_LE(mostInASecond, bounds::OPENING_BEGUN) << times.size() << " begun, " << flood.sent.load() << " announcements";
    EXPECT_EQ(beyondTheBucket, 0u) << times.size() << " begun, " << flood.sent.load() << " announcements";
}
