// Carries a call of the provider or the consumer to the peer node it concerns, on the
// library's network thread: at once when the caller is on it, otherwise posted to the
// library's I/O service with the owned copies the call was bound to. A call for a node
// that is not in the node table when it runs is dropped.
#pragma once

#include "network/transport/Nodes.h"
#include "network/transport/PeerSends.h"
#include "network/transport/ZynbusLibrary.h"

#include <boost/asio/post.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <utility>

namespace zynbuslibrary {

template <class Call>
void onNetworkThread(DispatchUtil& dispatch, Call call)
{
    if (dispatch.onNetworkThread())
        call();
    else
        boost::asio::post(dispatch.ioService, std::move(call));
}

template <class Send>
void onNode(DispatchUtil& dispatch, Nodes& nodes, unsigned short node, Send send)
{
    onNetworkThread(dispatch, [&nodes, node, send = std::move(send)]() mutable {
        if (Node* peer = nodes.getNode(ZynbusAddressImpl(node)))
            send(*peer);
    });
}

// Reads what the network thread owns and returns it to the caller. While the network
// thread runs, the read is posted to it and awaited (at most a second, after which the
// fallback is returned); while it does not run, nothing changes the table and the read is
// made here.
template <class Result, class Read>
Result readOnNetworkThread(DispatchUtil& dispatch, Read read, Result fallback)
{
    if (dispatch.onNetworkThread() || !dispatch.threadIdValid.load())
        return read();
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(read));
    std::future<Result> result = task->get_future();
    boost::asio::post(dispatch.ioService, [task] { (*task)(); });
    if (result.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
        return fallback;
    return result.get();
}

// The owned form of a value argument: a text is copied, anything else is kept as it is.
inline STRING ownedValue(const char* text)
{
    return STRING(text ? text : "");
}
template <class V>
const V& ownedValue(const V& value)
{
    return value;
}

template <class Interface>
template <class Send>
void PeerSendsImpl<Interface>::toNode(const ZynbusAddress& dst, Send send) const
{
    onNode(_dispatch, _nodes, dst.getNode(), std::move(send));
}

template <class Interface>
template <class V, class Send>
void PeerSendsImpl<Interface>::valueToNode(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                           DataType type, const V& value, Send send) const
{
    toNode(dst, [s = ZynbusAddressImpl(src), d = ZynbusAddressImpl(dst), svId, type, v = ownedValue(value),
                 send](Node& node) mutable { send(node, s, d, svId, type, v); });
}

} // namespace zynbuslibrary
