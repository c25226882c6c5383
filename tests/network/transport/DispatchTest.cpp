#include "network/messages/AttributeMessages.h"
#include "network/messages/ValueMessages.h"
#include "network/transport/MessageHandler.h"
#include "network/transport/TypedEntries.h"
#include "tests/network/transport/NetTest.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace zynbuslibrary;
using nettest::encodedOf;

namespace {

std::string at(const ZynbusAddress& a)
{
    return std::to_string(a.getNode()) + "." + std::to_string(a.getVD()) + "." + std::to_string(a.getObject());
}

class Calls : public ProviderEventSink, public ConsumerEventSink {
public:
    void svValuesRequested(const ZynbusAddress& target, const ZynbusAddress& requester,
                           std::vector<unsigned short> ids) override
    {
        std::ostringstream s;
        s << "get " << at(target) << " from " << at(requester);
        for (unsigned short id : ids)
            s << " " << id;
        log.push_back(s.str());
    }
    void svValueChanged(const ZynbusAddress& s, const ZynbusAddress& t, unsigned short id, int v) override
    {
        log.push_back("int " + at(s) + ">" + at(t) + " " + std::to_string(id) + "=" + std::to_string(v));
    }
    void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short id, double v) override
    {
        log.push_back("double " + std::to_string(id) + "=" + std::to_string(v));
    }
    void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short id,
                        const std::vector<unsigned char>& v) override
    {
        log.push_back("bytes " + std::to_string(id) + "=" + std::to_string(v.size()));
    }
    void svValueBumped(const ZynbusAddress&, const ZynbusAddress&, unsigned short id, int v) override
    {
        log.push_back("bump int " + std::to_string(id) + "=" + std::to_string(v));
    }
    void svAttributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short sv, unsigned short a,
                                 int v) override
    {
        log.push_back("attr int " + std::to_string(sv) + "/" + std::to_string(a) + "=" + std::to_string(v));
    }
    void svAttributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short sv, unsigned short a,
                                 const char* v) override
    {
        log.push_back("attr text " + std::to_string(sv) + "/" + std::to_string(a) + "=" + v);
    }
    void svValueChanged(const ZynbusAddress& s, const ZynbusAddress& t, const unsigned short& id, int v) override
    {
        log.push_back("consumer int " + at(s) + ">" + at(t) + " " + std::to_string(id) + "=" + std::to_string(v));
    }
    void dataActive() override { log.push_back("active"); }

    std::vector<std::string> log;
};

const ZynbusAddressImpl PEER(3, 1, 9), UNIT(7, 2, 5);

TEST(DispatchTest, ValueRequestsAndValues)
{
    Calls calls;
    ValueList ids;
    for (unsigned short id : {5, 9, 5})
        ids.add(BaseValueGroup(id));
    MessageHandlerBase::notifyDataMessage(encodedOf(MultiSVGet(PEER, UNIT, ids)), static_cast<ProviderEventSink*>(&calls));
    MessageHandlerBase::notifyDataMessage(encodedOf(MultiSVGet(PEER, UNIT, ValueList())),
                                          static_cast<ProviderEventSink*>(&calls));

    ValueList values;
    addTypedEntry<SVInfo>(values, 1, DT_FLOAT32, 0.5);
    addTypedEntry<SVInfo>(values, 2, DT_UBYTE, 200);
    addTypedEntry<SVInfo>(values, 3, DT_BYTE, -1);
    addTypedEntry<SVInfo>(values, 4, DT_BLOCK, std::vector<unsigned char>{1, 2});
    MessageHandlerBase::notifyDataMessage(encodedOf(MultiSVGetInformation(PEER, UNIT, values)),
                                          static_cast<ProviderEventSink*>(&calls));
    EXPECT_EQ(calls.log, (std::vector<std::string>{"get 7.2.5 from 3.1.9 5 9 5", "double 1=0.500000",
                                                   "int 3.1.9>7.2.5 2=200", "int 3.1.9>7.2.5 3=-1", "bytes 4=2"}));
}

TEST(DispatchTest, BumpsAttributesAndObjects)
{
    Calls calls;
    ValueList bump;
    addTypedEntry<SVInfo>(bump, 1, DT_LONG64, 1234LL);
    MessageHandlerBase::notifyDataMessage(encodedOf(MultiSVBumpInformation(PEER, UNIT, bump)),
                                          static_cast<ProviderEventSink*>(&calls));

    ValueList attributes;
    addTypedEntry<AttributeInfo>(attributes, 4, DT_LONG64, 99LL);
    addTypedEntry<AttributeInfo>(attributes, 5, DT_BIGBLOCK, std::vector<unsigned char>{1});
    addTypedEntry<AttributeInfo>(attributes, 6, DT_BLOCK, std::vector<unsigned char>{1, 2});
    SVCollection collection;
    collection.add(12, attributes);
    MessageHandlerBase::notifyDataMessage(encodedOf(MultiSVSetAttributes(PEER, UNIT, collection)),
                                          static_cast<ProviderEventSink*>(&calls));

    ObjectCollection objects;
    ValueList first, second;
    addTypedEntry<SVInfo>(first, 1, DT_WORD, 10);
    addTypedEntry<SVInfo>(second, 2, DT_WORD, 20);
    objects.add(0x11, first);
    objects.add(0x22, second);
    const bytes multi = encodedOf(MultiObjectSVSetInformation(PEER, UNIT, objects));
    MessageHandlerBase::notifyDataMessage(multi, static_cast<ProviderEventSink*>(&calls));
    MessageHandlerBase::notifyDataMessage(multi, static_cast<ConsumerEventSink*>(&calls));
    EXPECT_EQ(calls.log, (std::vector<std::string>{"bump int 1=0", "attr int 12/4=0", "attr int 12/5=0",
                                                   "attr text 12/6=1 2", "int 3.1.9>7.2.17 1=10",
                                                   "int 3.1.9>7.2.34 2=20", "consumer int 3.1.17>7.2.5 1=10",
                                                   "consumer int 3.1.34>7.2.5 2=20"}));
}

TEST(DispatchTest, ProviderListWalkAndFailures)
{
    Calls first, second;
    std::list<ProviderEventSink*> sinks{&first, &second};
    bytes id0108 = encodedOf(AddressUsed(PEER, UNIT));
    id0108[18] = 0x01;
    id0108[19] = 0x08;
    MessageHandlerBase::notifyProviderMessage(sinks, id0108);
    EXPECT_EQ(first.log, std::vector<std::string>{"active"});
    EXPECT_EQ(second.log, std::vector<std::string>{"active"});

    // A truncated payload stops the walk at the first sink.
    ValueList ids;
    ids.add(BaseValueGroup(1));
    bytes truncated = encodedOf(MultiSVGet(PEER, UNIT, ids));
    truncated.pop_back();
    truncated[5] -= 1;
    EXPECT_ANY_THROW(MessageHandlerBase::notifyProviderMessage(sinks, truncated));
    EXPECT_EQ(first.log.size(), 1u);
    EXPECT_EQ(second.log.size(), 1u);
}

} // namespace

// A configuration set gives way only to the next work when that is a set of the same state
// variable alone whose number will be made: never to a refused number, text, another state
// variable's set or another object's.
TEST(DispatchTest, ASetGivesWayOnlyToANextSetOfANumberThatWillBeMade)
{
    Vorn::DispatcherBase dispatcher;
    MessageHandler::setDispatcher(&dispatcher);
    MessageHandler handler;
    const WaitingCount waiting = std::make_shared<std::atomic<int>>(0);
    const auto made = [](double value) { return value >= 1 && value <= 6 && value == static_cast<int>(value); };
    const ZynbusAddressImpl node(7, 0, 0);
    struct Case {
        const char* what;
        ValueList sets;
        ZynbusAddressImpl target;
        bool givesWay;
    };
    auto list = [](std::initializer_list<std::pair<unsigned short, double>> entries, bool asText = false) {
        ValueList out;
        for (const auto& entry : entries) {
            if (asText)
                out.add(SVInfo<STRING>(entry.first, DT_STRING, STRING(std::to_string(entry.second).c_str())));
            else if (entry.second != static_cast<unsigned int>(entry.second))
                out.add(SVInfo<double>(entry.first, DT_FLOAT64, entry.second));
            else
                out.add(SVInfo<unsigned int>(entry.first, DT_ULONG, static_cast<unsigned int>(entry.second)));
        }
        return out;
    };
    const std::vector<Case> cases {
        { "a configuration", list({ { 2, 3 } }), node, true },
        { "one that cannot be made", list({ { 2, 9 } }), node, false },
        { "0", list({ { 2, 0 } }), node, false },
        { "not a whole number", list({ { 2, 2.5 } }), node, false },
        { "text", list({ { 2, 3 } }, true), node, false },
        { "refused, then made", list({ { 2, 9 }, { 2, 4 } }), node, true },
        { "with another state variable", list({ { 2, 3 }, { 5, 1 } }), node, false },
        { "another object's", list({ { 2, 3 } }), ZynbusAddressImpl(7, 0, 1), false },
    };
    for (const Case& c : cases) {
        {
            FromStream from(waiting);
            handler.postEvent(encodedOf(MultiSVSet(PEER, c.target, c.sets)));
        }
        EXPECT_EQ(c.givesWay, MessageHandler::nextSetsOnly(dispatcher, 0, 0, 2, made)) << c.what;
        dispatcher.removeAllHandlers(false, true);
    }
    MessageHandler::setDispatcher(nullptr);
}

// Connections before their session stands wait in lanes of their own: however many there are,
// each has its first message taken before any has its second, so that none waits behind
// another's backlog.
TEST(DispatchTest, ANewcomerConnectionWaitsForNoOtherConnectionsBacklog)
{
    Vorn::DispatcherBase dispatcher;
    MessageHandler::setDispatcher(&dispatcher);
    MessageHandler handler;
    Calls calls;
    handler.subscribe(static_cast<ProviderEventSink*>(&calls));
    // More connections than the newcomers' lanes that addresses share, each with more waiting
    // than there are connections.
    constexpr unsigned short CONNECTIONS = Vorn::DispatcherBase::NEWCOMER_LANES + 1;
    std::vector<WaitingCount> connections;
    for (unsigned short c = 1; c <= CONNECTIONS; ++c) {
        connections.push_back(std::make_shared<std::atomic<int>>(0));
        const FromStream from(connections.back());
        const FromSession session(false, c);
        for (unsigned short i = 0; i < CONNECTIONS; ++i) {
            ValueList ids;
            ids.add(BaseValueGroup(i));
            handler.postEvent(encodedOf(MultiSVGet(ZynbusAddressImpl(c, 1, 9), UNIT, ids)));
        }
    }
    std::set<std::string> from;
    for (unsigned short c = 0; c < CONNECTIONS; ++c) {
        calls.log.clear();
        dispatcher.runOne();
        ASSERT_FALSE(calls.log.empty());
        from.insert(calls.log[0].substr(0, calls.log[0].rfind(' ')));
        EXPECT_EQ(c + 1u, from.size()) << calls.log[0] << ": a second message before every connection's first";
    }
    handler.unsubscribe(static_cast<ProviderEventSink*>(&calls));
    dispatcher.removeAllHandlers(false, true);
    MessageHandler::setDispatcher(nullptr);
}

// What a node's last work was proves nothing of its next: once nothing of the node waits, its
// work takes the turns of whoever brings it. A datagram naming a node whose session stood is
// a newcomer's; so is a new connection that names itself as that node, in its own lane, with
// its messages behind its naming.
TEST(DispatchTest, ANodeNamedAgainTakesTheTurnsOfWhoeverNamesIt)
{
    Vorn::DispatcherBase dispatcher;
    MessageHandler::setDispatcher(&dispatcher);
    MessageHandler handler;
    Calls calls;
    handler.subscribe(static_cast<ProviderEventSink*>(&calls));
    const unsigned short NODE = 5;
    ValueList one;
    one.add(BaseValueGroup(2));
    const bytes get = encodedOf(MultiSVGet(ZynbusAddressImpl(NODE, 1, 9), UNIT, one));
    const WaitingCount standing = std::make_shared<std::atomic<int>>(0);
    {
        const FromStream from(standing);
        const FromSession session(true, NODE);
        handler.postEvent(get);
    }
    ASSERT_TRUE(dispatcher.nextIs([](Vorn::DispatchHandler& next) { return next.turnClass() == Vorn::TurnClass::STANDING; }));
    dispatcher.runOne();
    const auto newcomers = [&](std::uint64_t lane) {
        return dispatcher.nextIs([lane](Vorn::DispatchHandler& next) {
            return next.turnClass() == Vorn::TurnClass::NEWCOMER && (lane == 0 || next.sender() == lane);
        });
    };

    {
        const FromDatagram from(0x0A000009);
        handler.nodeAdded(NODE);
    }
    EXPECT_TRUE(newcomers(0)) << "a datagram's naming of the node";
    dispatcher.runOne();

    const WaitingCount connection = std::make_shared<std::atomic<int>>(0);
    {
        const FromStream from(connection);
        const FromSession unnamed(false);
        handler.nodeConnected(NODE);
    }
    {
        const FromStream from(connection);
        const FromSession session(false, NODE);
        for (int i = 0; i < 3; ++i)
            handler.postEvent(get);
    }
    const std::uint64_t own = Vorn::DispatcherBase::newcomerConnectionLane(
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(connection.get())));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(newcomers(own)) << "the new connection's work " << i;
        dispatcher.runOne();
    }
    EXPECT_FALSE(dispatcher.nextIs([](Vorn::DispatchHandler&) { return true; }));
    handler.unsubscribe(static_cast<ProviderEventSink*>(&calls));
    dispatcher.removeAllHandlers(false, true);
    MessageHandler::setDispatcher(nullptr);
}
