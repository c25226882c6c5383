#include "network/agent/OneShotSensorSvReadCallbacks.h"

#include "framework/objects/SVBase.h"
#include "framework/objects/ZynInterface.h"
#include "framework/objects/ZynObject.h"
#include "network/agent/ZynConversionUtils.h"
#include "network/messages/NetworkException.h"
#include "network/transport/Provider.h"

#include <sstream>
#include <type_traits>

using namespace zynbuslibrary;

namespace {

std::string addressText(unsigned short node, unsigned int vd, unsigned int object)
{
    std::ostringstream out;
    out << node << ":" << vd << ":" << object;
    return out.str();
}

} // namespace

OneShotSensorReadCallback::OneShotSensorReadCallback(Vorn::ObjectCallbackOwner* owner, Vorn::ZynInterface* zynInterface,
                                                     Provider* provider, const ZynbusAddress& object,
                                                     const ZynbusAddress& peer, const unsigned short& svId,
                                                     bool asPercent)
    : owner(owner), zynInterface(zynInterface), provider(provider), objectAddress(object), peerAddress(peer),
      peerOrigin(peer.getNode(), peer.getVD(), peer.getObject()), svId(svId), asPercent(asPercent)
{
}

OneShotSensorReadCallback::~OneShotSensorReadCallback() = default;

void OneShotSensorReadCallback::startSVSensorRead()
{
    if (readRunning)
        return;
    readRunning = 1;
    zynInterface->startSVSensorRead(
        Vorn::LocalSVAddress(objectAddress.getVD(), objectAddress.getObject(), svId), Vorn::Admin);
}

void OneShotSensorReadCallback::onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool,
                                           const Vorn::GlobalAddress& origin)
{
    if (origin.equals(peerOrigin) || !readRunning || sv.getId() != svId)
        return;
    Vorn::NetObjectAddress own;
    object.getNetAddress(own);
    ZynbusAddressImpl source(objectAddress.getNode(), own.vd, own.object);
    if (asPercent) {
        const unsigned short word = ZynConversionUtils::toPercentWord(sv.getValueAsNormalized(Vorn::Admin, false));
        provider->provideSVValuesPercent(source, peerAddress, {svId}, {word});
    } else {
        const Vorn::ZynValue value = sv.getValueAsZynValue(Vorn::Admin, false);
        ZynConversionUtils::withWireValue(value, [&](DataType type, const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, STRING>)
                provider->provideSVValue(source, peerAddress, svId, type, ZynConversionUtils::utf8(v).c_str());
            else if constexpr (!std::is_same_v<V, std::vector<unsigned char>>)
                provider->provideSVValue(source, peerAddress, svId, type, v);
        });
    }
    readRunning = 0;
    std::ostringstream trace;
    trace << "MultiSvSet " << addressText(source.getNode(), source.getVD(), source.getObject()) << " SV " << svId
          << " --> " << addressText(peerAddress.getNode(), peerAddress.getVD(), peerAddress.getObject()) << " SV "
          << svId << "\n\tSENSOR READ COMPLETE\n";
    repeatedTrace(std::string(), "%s", trace.str().c_str());
}

OneShotSensorSvReadCallbacks::OneShotSensorSvReadCallbacks(Vorn::ZynInterface* zynInterface,
                                                           boost::asio::io_context& ioService,
                                                           Vorn::DispatcherBase* dispatcher)
    : Vorn::DispatchTimer(ioService, dispatcher, _cleanUpTimeout), zynInterface(zynInterface)
{
    onTimeout();
}

OneShotSensorSvReadCallbacks::~OneShotSensorSvReadCallbacks()
{
    std::lock_guard<std::mutex> guard(lock);
    for (OneShotSensorReadCallback* callback : callbacks) {
        detach(callback);
        delete callback;
    }
    callbacks.clear();
}

void OneShotSensorSvReadCallbacks::detach(OneShotSensorReadCallback* callback)
{
    const ZynbusAddressImpl& object = callback->getObjectAddress();
    try {
        zynInterface->removePOCallback(Vorn::LocalObjectAddress(object.getVD(), object.getObject()), callback,
                                       Vorn::Admin);
    } catch (const std::exception&) {
        // The object is gone already.
    }
}

OneShotSensorReadCallback* OneShotSensorSvReadCallbacks::getCallback(const ZynbusAddress& object,
                                                                     const ZynbusAddress& peer, unsigned short svId)
{
    std::lock_guard<std::mutex> guard(lock);
    for (OneShotSensorReadCallback* callback : callbacks) {
        const ZynbusAddressImpl& o = callback->getObjectAddress();
        if (o.getNode() == object.getNode() && o.getVD() == object.getVD() && o.getObject() == object.getObject() &&
            callback->getPeerAddress().getNode() == peer.getNode() && callback->getRequestedSvId() == svId)
            return callback;
    }
    return nullptr;
}

void OneShotSensorSvReadCallbacks::addCallback(const ZynbusAddress& object, OneShotSensorReadCallback* callback)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        callbacks.push_back(callback);
    }
    zynInterface->addPOCallback(Vorn::LocalObjectAddress(object.getVD(), object.getObject()), callback, Vorn::Admin);
}

void OneShotSensorSvReadCallbacks::removeCallbacksForNode(const ZynbusAddress& peer)
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = callbacks.begin(); it != callbacks.end();) {
        if ((*it)->getPeerAddress().getNode() == peer.getNode()) {
            detach(*it);
            delete *it;
            it = callbacks.erase(it);
        } else {
            ++it;
        }
    }
}

void OneShotSensorSvReadCallbacks::destroyCallback(Vorn::ObjectCallback* callback)
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = callbacks.begin(); it != callbacks.end();) {
        if (*it == callback) {
            // The object being destroyed no longer refers to it.
            (*it)->clearPO();
            delete *it;
            it = callbacks.erase(it);
        } else {
            ++it;
        }
    }
}

void OneShotSensorSvReadCallbacks::onTimeout()
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = callbacks.begin(); it != callbacks.end();) {
        if (!(*it)->isReadRunning()) {
            detach(*it);
            delete *it;
            it = callbacks.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t OneShotSensorSvReadCallbacks::size()
{
    std::lock_guard<std::mutex> guard(lock);
    return callbacks.size();
}
