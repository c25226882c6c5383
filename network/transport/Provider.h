// The provider: the library's interface for the side that serves a local object model to
// the network. Requests arrive through the provider sinks it subscribes at the message
// handler; every send is carried out by the peer's node on the network thread: at once
// when called there, otherwise posted to the library's I/O service with owned copies of
// its arguments. A send for a node that is not in the node table is dropped.
#pragma once

#include "network/messages/EventLogInfo.h"
#include "network/messages/ValueMessages.h"
#include "network/messages/VenueTable.h"
#include "network/transport/MessageHandler.h"
#include "network/transport/PeerSends.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace zynbuslibrary {

class MessageHandler;
class Nodes;
class Node;
struct DispatchUtil;

class Provider : public PeerSends {
public:
    virtual void subscribe(ProviderEventSink* sink) = 0;
    virtual void unsubscribe(ProviderEventSink* sink) = 0;
    virtual void provideObjects(const ZynbusAddress& peer, const std::vector<unsigned int>& objects,
                                const std::vector<unsigned short>& classIds) = 0;
    virtual void provideSVs(const ZynbusAddress& peer, const std::vector<unsigned short>& svIds,
                            const std::vector<unsigned short>& classIds) = 0;
    virtual void provideSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                DataType type, int value) = 0;
    virtual void provideSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                DataType type, long long value) = 0;
    virtual void provideSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                DataType type, double value) = 0;
    virtual void provideSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                DataType type, const char* value) = 0;
    virtual void provideSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                DataType type, const std::vector<unsigned char>& value) = 0;
    virtual void provideSVValues(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& values) = 0;
    virtual void provideSVValuesPercent(const ZynbusAddress& src, const ZynbusAddress& dst,
                                        const std::vector<unsigned short>& svIds,
                                        const std::vector<unsigned short>& percents) = 0;
    virtual void provideSVValuesString(const ZynbusAddress& src, const ZynbusAddress& dst,
                                       const std::vector<unsigned short>& svIds,
                                       const std::vector<STRING>& texts) = 0;
    // Not a send: the packer of the peer's node, or null when no such node is known. The
    // packer belongs to the thread that delivers the library's events (the dispatcher's)
    // and lives until that node disconnects.
    virtual PackMultiObjectSVSet* getMultiObjectPayloadForNode(const ZynbusAddress& peer) = 0;
    virtual void setSensorSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                  DataType type, int value) = 0;
    virtual void setSensorSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                  DataType type, long long value) = 0;
    virtual void setSensorSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                  DataType type, double value) = 0;
    virtual void setSensorSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId,
                                  DataType type, const char* value) = 0;
    virtual void sendAttributes(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& attributes) = 0;
    virtual void provideSvAttributes(const ZynbusAddress& src, const ZynbusAddress& dst, SVCollection& perSv) = 0;
    virtual void provideVenueTable(const ZynbusAddress& peer, VenueTable& table) = 0;
    virtual void sendOurGoodbyes() = 0;
    virtual void sendAddressUsed(unsigned short nodeAddress) = 0;

protected:
    ~Provider() = default;
};

extern template class PeerSendsImpl<Provider>;

class ProviderImpl : public PeerSendsImpl<Provider>, public NodePresenceObserver {
public:
    ProviderImpl(MessageHandler& handler, Nodes& nodes, DispatchUtil& dispatch);
    virtual ~ProviderImpl();
    ProviderImpl(const ProviderImpl&) = delete;
    ProviderImpl& operator=(const ProviderImpl&) = delete;

    ProviderImpl* getProvider() { return this; }

    void subscribe(ProviderEventSink* sink) override;
    void unsubscribe(ProviderEventSink* sink) override;
    void provideObjects(const ZynbusAddress& peer, const std::vector<unsigned int>& objects,
                        const std::vector<unsigned short>& classIds) override;
    void provideSVs(const ZynbusAddress& peer, const std::vector<unsigned short>& svIds,
                    const std::vector<unsigned short>& classIds) override;
    void provideSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                        int value) override;
    void provideSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                        long long value) override;
    void provideSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                        double value) override;
    void provideSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                        const char* value) override;
    void provideSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                        const std::vector<unsigned char>& value) override;
    void provideSVValues(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& values) override;
    void provideSVValuesPercent(const ZynbusAddress& src, const ZynbusAddress& dst,
                                const std::vector<unsigned short>& svIds,
                                const std::vector<unsigned short>& percents) override;
    void provideSVValuesString(const ZynbusAddress& src, const ZynbusAddress& dst,
                               const std::vector<unsigned short>& svIds, const std::vector<STRING>& texts) override;
    PackMultiObjectSVSet* getMultiObjectPayloadForNode(const ZynbusAddress& peer) override;
    void setSensorSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                          int value) override;
    void setSensorSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                          long long value) override;
    void setSensorSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                          double value) override;
    void setSensorSVValue(const ZynbusAddress& src, const ZynbusAddress& dst, unsigned short svId, DataType type,
                          const char* value) override;
    void sendAttributes(const ZynbusAddress& src, const ZynbusAddress& dst, ValueList& attributes) override;
    void provideSvAttributes(const ZynbusAddress& src, const ZynbusAddress& dst, SVCollection& perSv) override;
    void provideVenueTable(const ZynbusAddress& peer, VenueTable& table) override;
    void sendOurGoodbyes() override;
    void sendAddressUsed(unsigned short nodeAddress) override;

    // Node presence as the delivering thread sees it: a node added or connected gets a
    // packer on request; a node that disconnects or leaves drops its packer.
    void nodePresent(unsigned short node) override;
    void nodeGone(unsigned short node) override;

private:
    MessageHandler& _handler;
    std::set<unsigned short> _presentNodes;
    std::map<unsigned short, std::unique_ptr<PackMultiObjectSVSet>> _packers;
};

class IProviderFactory {
public:
    virtual ProviderImpl* MakeProvider(MessageHandler& handler, Nodes& nodes, DispatchUtil& dispatch) const = 0;
    virtual void DestroyProvider(ProviderImpl* provider) const = 0;

protected:
    ~IProviderFactory() = default;
};

class DefaultProviderFactory : public IProviderFactory {
public:
    ProviderImpl* MakeProvider(MessageHandler& handler, Nodes& nodes, DispatchUtil& dispatch) const override;
    void DestroyProvider(ProviderImpl* provider) const override;

    static DefaultProviderFactory _defaultFactory;
    // A replacement factory, used instead when set before the library is created.
    static IProviderFactory* _userFactory;
    static const IProviderFactory& current() { return _userFactory ? *_userFactory : _defaultFactory; }
};

} // namespace zynbuslibrary
