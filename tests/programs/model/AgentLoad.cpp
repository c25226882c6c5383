#include "tests/programs/model/AgentLoad.h"

#include "network/messages/ListMessages.h"
#include "network/messages/MessageIds.h"
#include "network/messages/SubscriptionMessages.h"

#include <poll.h>

#include <algorithm>
#include <sstream>

using namespace zynbuslibrary;

namespace agentpeer {

namespace {

constexpr unsigned short UserEqClass = 1916;
constexpr unsigned short UByteClass = 1501;

struct Listener {
    std::unique_ptr<Peer> peer;
    std::vector<int> heard; // by the SV's place among the written ones
};

// Takes the peer's updates into `heard`; returns how many newly carried `value`.
long hear(Listener& listener, const std::vector<unsigned short>& svs, int value)
{
    long count = 0;
    for (const bytes& message : listener.peer->take()) {
        if (MessageHeader(message).getMessageId() != MSG_MULTI_OBJECT_SV_SET)
            continue;
        const MultiObjectSVSetInformation update(message);
        for (unsigned short o = 0; o < update.getObjectCount(); ++o)
            for (unsigned short e = 0; e < update.getObjectEntryCount(o); ++e) {
                const auto* entry = dynamic_cast<const SVInfo<unsigned char>*>(update.getEntryAt(o, e));
                const auto at = entry ? std::find(svs.begin(), svs.end(), entry->getID()) : svs.end();
                if (at == svs.end())
                    continue;
                int& heard = listener.heard[static_cast<std::size_t>(at - svs.begin())];
                if (entry->getValue() == value && heard != value)
                    ++count;
                heard = entry->getValue();
            }
    }
    return count;
}

long unheard(const std::vector<Listener>& listeners, int value)
{
    long missing = 0;
    for (const Listener& listener : listeners)
        missing += std::count_if(listener.heard.begin(), listener.heard.end(), [&](int v) { return v != value; });
    return missing;
}

// One set of every SV to `value`.
MultiSVSet setAll(const Peer& setter, const LoadTarget& target, const std::vector<unsigned short>& svs,
    unsigned char value)
{
    ValueList entries;
    for (unsigned short sv : svs)
        entries.add(SVInfo<unsigned char>(sv, DT_UBYTE, value));
    return MultiSVSet(ZynbusAddressImpl(setter.node), setter.at(target.vd, target.object), entries);
}

} // namespace

MultiSVSet setOf(const Peer& setter, const LoadTarget& target, unsigned short sv, unsigned char value)
{
    return setAll(setter, target, { sv }, value);
}

LoadTarget prepareLoad(Peer& setter, testsupport::ModelProcess& unit)
{
    LoadTarget target;
    const ZynbusAddressImpl me(setter.node);
    ValueList configuration;
    configuration.add(SVInfo<unsigned int>(2, DT_ULONG, 3));
    setter.send(MultiSVSet(me, setter.at(0, 0), configuration));
    if (!setter.awaitLine(unit, "Config 3 now active", std::chrono::minutes(3)))
        return target;

    // A configuration switch is slow on a busy host: the waits are long.
    setter.send(GetObjectList(me, setter.at(target.vd, 0)));
    const bytes objectReply = setter.next(MSG_GET_OBJECT_LIST, std::chrono::minutes(1));
    if (objectReply.empty())
        return target;
    const GetObjectListInformation objects(objectReply);
    for (unsigned short i = 0; i < objects.getEntryCount() && target.object == 0; ++i)
        if (objects.getEntryAt(i)->classId == UserEqClass)
            target.object = objects.getEntryAt(i)->objectId;
    if (target.object == 0)
        return target;

    setter.send(GetSVList(me, setter.at(target.vd, target.object)));
    const bytes svReply = setter.next(MSG_GET_SV_LIST, std::chrono::minutes(1));
    if (svReply.empty())
        return target;
    const GetSVListInformation svs(svReply);
    for (unsigned short i = 0; i < svs.getEntryCount(); ++i)
        if (svs.getEntryAt(i)->classId == UByteClass)
            target.svs.push_back(svs.getEntryAt(i)->svId);
    return target;
}

LoadResult runSubscriptionLoad(Peer& setter, const LoadTarget& target, int peerCount, int subscriptions,
    const std::function<bool(long)>& more, std::chrono::milliseconds limit)
{
    LoadResult result;
    const std::vector<unsigned short> svs(target.svs.begin(),
        target.svs.begin() + std::min<std::ptrdiff_t>(subscriptions, static_cast<std::ptrdiff_t>(target.svs.size())));
    if (svs.size() != static_cast<std::size_t>(subscriptions)) {
        result.failure = "the unit has " + std::to_string(target.svs.size()) + " SVs to write";
        return result;
    }
    // Every round must change the SVs: they start from 0, set and read back before anyone
    // subscribes.
    setter.send(setAll(setter, target, svs, 0));
    ValueList ids;
    for (unsigned short sv : svs)
        ids.add(BaseValueGroup(sv));
    setter.send(MultiSVGet(ZynbusAddressImpl(setter.node), setter.at(target.vd, target.object), ids));
    if (setter.next(MSG_MULTI_SV_GET).empty()) {
        result.failure = "the SVs could not be read";
        return result;
    }

    std::vector<Listener> listeners;
    // Signs of life every 5 s from the setter and every peer set up, while peers are set up and
    // while a round waits: on a busy host either may outlast the unit's silence limit (25 s).
    auto lastSign = std::chrono::steady_clock::now();
    auto signs = [&] {
        if (std::chrono::steady_clock::now() - lastSign <= std::chrono::seconds(5))
            return;
        lastSign = std::chrono::steady_clock::now();
        setter.keepAlive();
        for (Listener& listener : listeners)
            listener.peer->keepAlive();
    };
    for (int i = 0; i < peerCount; ++i) {
        signs();
        Listener listener;
        const unsigned short node = static_cast<unsigned short>(100 + i);
        listener.peer = std::make_unique<Peer>("127.0.1." + std::to_string(i + 1), node);
        if (!listener.peer->ok) {
            result.failure = "peer " + std::to_string(node) + ": " + listener.peer->failure;
            return result;
        }
        SubscriptionInfoList entries;
        for (std::size_t k = 0; k < svs.size(); ++k)
            entries.add(SubscriptionInfo(svs[k], ZynbusAddressImpl(node, 1, 0), static_cast<unsigned short>(k + 1), 0));
        listener.peer->send(
            MultiSVSubscribe(ZynbusAddressImpl(node), listener.peer->at(target.vd, target.object), entries));
        // A new session's messages are a newcomer's: the setter's sets, a standing session's,
        // may be taken before them. A get answered after the subscription shows it taken.
        listener.peer->send(
            MultiSVGet(ZynbusAddressImpl(node), listener.peer->at(target.vd, target.object), agentpeer::ids({ svs[0] })));
        if (listener.peer->next(MSG_MULTI_SV_GET, std::chrono::seconds(60)).empty()) {
            result.failure = "peer " + std::to_string(node) + ": its subscription was not taken";
            return result;
        }
        listener.heard.assign(svs.size(), -1);
        listeners.push_back(std::move(listener));
    }

    for (int value = 1; more(result.rounds); value = 1 - value) {
        signs();
        setter.send(setAll(setter, target, svs, static_cast<unsigned char>(value)));
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::vector<pollfd> fds;
        for (Listener& listener : listeners)
            fds.push_back(pollfd { listener.peer->fd(), POLLIN, 0 });
        while (unheard(listeners, value) > 0) {
            signs();
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            // In slices, for the signs of life.
            const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left.count(), 1000)));
            if (ready < 0)
                break;
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents & POLLIN)
                    result.updates += hear(listeners[i], svs, value);
        }
        result.missing = unheard(listeners, value);
        if (result.missing > 0) {
            std::ostringstream failure;
            failure << "round " << result.rounds << ": " << result.missing << " of " << peerCount * subscriptions
                    << " values " << value << " not heard";
            result.failure = failure.str();
            return result;
        }
        ++result.rounds;
    }
    return result;
}

} // namespace agentpeer
