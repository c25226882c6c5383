// A running `model` and the nodes of its peers: Goodbyes, DiscoInfos and keep-alive periods
// from other addresses, stale connections from a peer's address, a node taken while its peer
// was away and won back.
#include "tests/programs/model/HostilePeers.h"

struct ModelTakeOverTest : HostilePeerUnit {};

// A Goodbye that names a peer's node from another address leaves its session as it was.
TEST_F(ModelTakeOverTest, AGoodbyeFromAnotherAddressEndsNoSession)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    boost::asio::io_context io;
    const auto elsewhere = boost::asio::ip::make_address_v4("127.0.0.9");
    udp::socket forger(io, udp::v4());
    forger.set_option(boost::asio::socket_base::reuse_address(true));
    forger.bind(udp::endpoint(elsewhere, 3804));
    forger.send_to(boost::asio::buffer(encodedOf(Goodbye(ZynbusAddressImpl(3), ZynbusAddressImpl(peer.unit), 3))),
                   udp::endpoint(UNIT_ADDRESS, 3804));
    // The answer to a query sent after it shows the Goodbye was taken.
    forger.send_to(boost::asio::buffer(encodedOf(DiscoInfo(ZynbusAddressImpl(9), ZynbusAddressImpl(peer.unit), BLOCK(),
                                                           NetworkInfo(false, MAC, elsewhere.to_uint(), 0xFF000000, 0),
                                                           10000))),
                   udp::endpoint(UNIT_ADDRESS, 3804));
    pollfd reply{forger.native_handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&reply, 1, 20000), 1) << unit.output();
    EXPECT_TRUE(answered(peer));
}

// A peer that announces a keep-alive period of nothing in its first DiscoInfo gets at most
// four keep-alives a second.
TEST_F(ModelTakeOverTest, KeepAlivesComeAtMostFourASecond)
{
    Peer peer("127.0.0.5", 3, 0);
    ASSERT_TRUE(peer.ok) << peer.failure;
    peer.take();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int keepAlives = 0;
    for (const bytes& message : peer.take())
        keepAlives += MessageHeader(message).getMessageId() == MSG_DISCO_INFO;
    EXPECT_GE(keepAlives, 4);
    EXPECT_LE(keepAlives, 10);
}

// A connection from a peer's address that never said who it is does not take the DiscoInfo
// the peer sends on its own connection: the peer is served.
TEST_F(ModelTakeOverTest, ADiscoInfoIdentifiesTheConnectionItCameOn)
{
    boost::asio::io_context io;
    tcp::socket stale(io, tcp::v4());
    stale.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 0));
    stale.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
    ASSERT_TRUE(staleConnectionTaken(stale)) << unit.output();

    for (unsigned short node = 3; node < 5; ++node) {
        SCOPED_TRACE(node);
        Peer peer("127.0.0.5", node);
        ASSERT_TRUE(peer.ok) << peer.failure;
        EXPECT_TRUE(answered(peer, std::chrono::seconds(10)));
    }
}

// A connection from a host that sent one message and never said who it is does not take the
// node of a peer of that host that announces itself by UDP: the unit connects to the peer.
TEST_F(ModelTakeOverTest, AStaleConnectionTakesNoPeerThatAnnouncesByUdp)
{
    boost::asio::io_context io;
    tcp::socket stale(io, tcp::v4());
    stale.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 0));
    stale.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
    ASSERT_TRUE(staleConnectionTaken(stale)) << unit.output();

    auto peer = udpAt(io, "127.0.0.5");
    auto listener = listenerAt(io, "127.0.0.5", 16);
    const unsigned short unitNode = unitNodeFrom(*peer, "127.0.0.5", 7);
    ASSERT_NE(unitNode, 0) << unit.output();
    peer->send_to(boost::asio::buffer(discoInfo(7, unitNode, "127.0.0.5", true)), udp::endpoint(UNIT_ADDRESS, 3804));
    EXPECT_TRUE(connectionWaits(*listener, std::chrono::seconds(5))) << unit.output();
}

// DiscoInfos from another host that name a peer's node with a keep-alive period of their own
// do not count for that peer: the unit's keep-alives to it keep the period the peer announced
// (one every 1.5 s), neither pushed off by a long period nor hurried by a short one.
TEST_F(ModelTakeOverTest, AThirdPartySilencesNoKeepAlive)
{
    // The unit sends this peer a keep-alive every 1.5 s.
    Peer peer("127.0.0.5", 3, 2000);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    boost::asio::io_context io;
    auto forger = udpAt(io, "127.0.0.9");
    // The keep-alives the peer gets in 4.5 s while the forger names its node with the period.
    auto keepAlivesWhileForged = [&](unsigned short period) {
        peer.take();
        int keepAlives = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
        while (std::chrono::steady_clock::now() < end) {
            forger->send_to(boost::asio::buffer(discoInfo(3, peer.unit, "127.0.0.5", true, period)),
                            udp::endpoint(UNIT_ADDRESS, 3804));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (const bytes& message : peer.take())
                keepAlives += MessageHeader(message).getMessageId() == MSG_DISCO_INFO;
        }
        return keepAlives;
    };
    // Counted for the peer, a minute's period would leave it none; a quarter second's, 18.
    EXPECT_GE(keepAlivesWhileForged(60000), 2) << unit.output();
    EXPECT_LE(keepAlivesWhileForged(250), 4) << unit.output();
}

// A connection from another address whose first message carries a peer's node number (no
// DiscoInfo) takes that peer's node; the peer's period is no longer known, so the connection
// gets no keep-alive until it identifies itself (at most the floor's four a second), not a
// stream of them.
TEST_F(ModelTakeOverTest, ATakeOverConnectionGetsNoStreamOfKeepAlives)
{
    // The unit sends this peer a keep-alive every half second.
    Peer peer("127.0.0.5", 3, 1000);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    boost::asio::io_context io;
    tcp::socket taker(io, tcp::v4());
    taker.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.9"), 0));
    taker.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
    boost::asio::write(taker, boost::asio::buffer(encodedOf(AddressUsed(ZynbusAddressImpl(3), ZynbusAddressImpl(peer.unit)))));
    std::size_t discoInfos = 0;
    readMessages(taker, std::chrono::seconds(5), [&](const bytes& message) {
        discoInfos += MessageHeader(message).getMessageId() == MSG_DISCO_INFO;
        return false;
    });
    EXPECT_LE(discoInfos, 20u) << unit.output();
    // The unit still serves others.
    Peer other("127.0.0.6", 4);
    ASSERT_TRUE(other.ok) << other.failure;
    EXPECT_TRUE(answered(other));
}

namespace {

// Whether the connection ends (its peer closes it or resets it) within the time; what arrives
// before is read and dropped.
bool endsWithin(int fd, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) != 1)
            continue;
        unsigned char buffer[65536];
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
}

} // namespace

// A peer's node taken by another address while the peer was away, with the unit's node number
// below the peer's or above it.
struct ModelNodeTakeBackTest : ::testing::TestWithParam<const char*> {
    void SetUp() override
    {
        unit.start({"-eth", "lo", "-node", GetParam()});
        ASSERT_TRUE(unit.waitForAll({"Running Model", "Control network on 127.0.0.1 port 3804"})) << unit.output();
    }
    void TearDown() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    ModelProcess unit;
};

// A peer that left (its Goodbye said) and whose node number another address then announced,
// so that the unit connected there, gets its node back when it comes again from its own
// address: when it connects, and when it announces itself by UDP. The taker's connection is
// the one that ends.
TEST_P(ModelNodeTakeBackTest, APeerGetsItsNodeBackFromAnotherAddress)
{
    constexpr unsigned short PEER = 0xA001;
    boost::asio::io_context io;
    auto takerUdp = udpAt(io, "127.0.0.9");
    auto takerListener = listenerAt(io, "127.0.0.9", 16);
    unsigned short unitNode = 0;
    // The peer leaves (its session's end says so); the taker announces the peer's node number
    // and the unit connects to it.
    auto leaveAndTake = [&](int session) {
        const bytes goodbye = encodedOf(Goodbye(ZynbusAddressImpl(PEER), ZynbusAddressImpl(unitNode), PEER));
        EXPECT_EQ(::send(session, goodbye.data(), goodbye.size(), MSG_NOSIGNAL), static_cast<ssize_t>(goodbye.size()));
        EXPECT_TRUE(endsWithin(session, std::chrono::seconds(10))) << "the unit ends the peer's session";
        takerUdp->send_to(boost::asio::buffer(discoInfo(PEER, unitNode, "127.0.0.9", true)), udp::endpoint(UNIT_ADDRESS, 3804));
        auto taken = std::make_unique<tcp::socket>(io);
        if (connectionWaits(*takerListener, std::chrono::seconds(10)))
            takerListener->accept(*taken);
        return taken;
    };

    std::unique_ptr<tcp::socket> taker;
    {
        Peer away("127.0.0.5", PEER);
        ASSERT_TRUE(away.ok) << away.failure << unit.output();
        unitNode = away.unit;
        taker = leaveAndTake(away.fd());
        ASSERT_TRUE(taker->is_open()) << "the unit connects to the taker\n" << unit.output();
    }
    // Back, it connects (with no datagram first) and opens its session.
    {
        tcp::socket back(io, tcp::v4());
        back.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 0));
        back.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
        boost::asio::write(back, boost::asio::buffer(discoInfo(PEER, unitNode, "127.0.0.5", true)));
        boost::asio::write(back, boost::asio::buffer(encodedOf(Hello(ZynbusAddressImpl(PEER), ZynbusAddressImpl(unitNode), 0x4321, 0x012F))));
        bool hello = false;
        readMessages(back, std::chrono::seconds(10), [&](const bytes& message) {
            return hello = MessageHeader(message).getMessageId() == MSG_HELLO;
        });
        EXPECT_TRUE(hello) << "the peer's session opens\n" << unit.output();
        EXPECT_TRUE(endsWithin(taker->native_handle(), std::chrono::seconds(5))) << "the taker's connection ends";
        taker = leaveAndTake(back.native_handle());
        ASSERT_TRUE(taker->is_open()) << "the unit connects to the taker again\n" << unit.output();
    }
    // Back, it announces itself: the unit connects to it, and once it says who it is on that
    // connection, the node is its own again.
    auto peerUdp = udpAt(io, "127.0.0.5");
    auto peerListener = listenerAt(io, "127.0.0.5", 16);
    peerUdp->send_to(boost::asio::buffer(discoInfo(PEER, unitNode, "127.0.0.5", true)), udp::endpoint(UNIT_ADDRESS, 3804));
    ASSERT_TRUE(connectionWaits(*peerListener, std::chrono::seconds(5))) << unit.output();
    tcp::socket back(io);
    peerListener->accept(back);
    EXPECT_FALSE(endsWithin(taker->native_handle(), std::chrono::milliseconds(500))) << "the taker's ends before the peer said who it is";
    boost::asio::write(back, boost::asio::buffer(discoInfo(PEER, unitNode, "127.0.0.5", true)));
    EXPECT_TRUE(endsWithin(taker->native_handle(), std::chrono::seconds(5))) << "the taker's connection ends";
    bool hello = false;
    readMessages(back, std::chrono::seconds(5), [&](const bytes& message) {
        return hello = MessageHeader(message).getMessageId() == MSG_HELLO;
    });
    EXPECT_TRUE(hello) << "the unit opens the session on the peer's connection\n" << unit.output();
}

// A peer that moved (connected from one address, then from another, which closed the first
// connection) keeps its session whatever datagrams name its node from the address it left:
// DiscoInfos, queries and Goodbyes. The unit connects there at most, and nothing there says
// it is that node.
TEST_P(ModelNodeTakeBackTest, AMovedPeerKeepsItsSessionBesideDatagramsFromWhereItWas)
{
    constexpr unsigned short PEER = 0xA002;
    Peer first("127.0.0.42", PEER);
    ASSERT_TRUE(first.ok) << first.failure << unit.output();
    Peer moved("127.0.0.40", PEER);
    ASSERT_TRUE(moved.ok) << moved.failure << unit.output();
    ASSERT_TRUE(endsWithin(first.fd(), std::chrono::seconds(10))) << "the unit closes the connection it left";
    ASSERT_TRUE(answered(moved));
    const std::size_t endedBefore = occurrences(unit.output(), "nodeDisconnected " + std::to_string(PEER));
    boost::asio::io_context io;
    auto forger = udpAt(io, "127.0.0.42");
    for (int i = 0; i < 5; ++i) {
        forger->send_to(boost::asio::buffer(discoInfo(PEER, moved.unit, "127.0.0.42", true)), udp::endpoint(UNIT_ADDRESS, 3804));
        forger->send_to(boost::asio::buffer(discoInfo(PEER, moved.unit, "127.0.0.42", false)), udp::endpoint(UNIT_ADDRESS, 3804));
        forger->send_to(boost::asio::buffer(encodedOf(Goodbye(ZynbusAddressImpl(PEER), ZynbusAddressImpl(moved.unit), PEER))),
                        udp::endpoint(UNIT_ADDRESS, 3804));
    }
    // The answer to the last query shows every datagram was taken.
    int answers = 0;
    while (answers < 5 && !datagramOn(*forger, std::chrono::seconds(10)).empty())
        ++answers;
    EXPECT_EQ(answers, 5) << unit.output();
    EXPECT_FALSE(endsWithin(moved.fd(), std::chrono::milliseconds(500))) << unit.output();
    EXPECT_TRUE(answered(moved)) << unit.output();
    EXPECT_EQ(occurrences(unit.output(), "nodeDisconnected " + std::to_string(PEER)), endedBefore) << unit.output();
}

INSTANTIATE_TEST_SUITE_P(UnitNode, ModelNodeTakeBackTest, ::testing::Values("1001", "60001"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == '1' ? "Below" : "Above") + "ThePeers";
                         });
