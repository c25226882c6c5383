// What the controller has subscribed to on each remote node, so that it can subscribe
// again when a node reconnects or one of its virtual devices appears or changes class, and
// the virtual devices active monitoring last saw on each node.
#pragma once

#include "framework/core/Address.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ZynBusControllerImpl;

struct ControllerSubscription {
    enum Type : unsigned int { Object = 0, StateVariable = 1, Discovery = 2 };

    unsigned short node = 0;
    Vorn::LocalObjectAddress object;
    unsigned short svId = 0;
    unsigned int type = Discovery;
    // Non-zero marks a sensor subscription.
    unsigned short period = 0;
    bool percent = false;
    // For an object subscription: the second flag of subscribe-all.
    bool objectFlag = false;

    bool sameAs(const ControllerSubscription& o) const
    {
        return node == o.node && type == o.type && object == o.object && svId == o.svId;
    }
    Vorn::LocalSVAddress svAddress() const { return Vorn::LocalSVAddress(object, svId); }
};

class ControllerSubscriptions {
public:
    struct VD_INFO {
        unsigned char vd = 0;
        unsigned short classId = 0;
    };
    struct NODE_INFO {
        std::list<std::shared_ptr<ControllerSubscription>> subscriptions;
        std::vector<VD_INFO> vds;
    };

    explicit ControllerSubscriptions(ZynBusControllerImpl* controller) : controller(controller) {}

    // False when the same subscription is held already. The first subscription of a node
    // starts its discovery (discover-node and get-virtual-devices).
    bool addSubscription(std::shared_ptr<ControllerSubscription>& subscription);
    void addDiscoverySubscription(unsigned short node);
    void removeDiscoverySubscription(unsigned short node);
    void removeSvSubscription(unsigned short node, const Vorn::LocalSVAddress& sv);
    void removeObjectSubscription(const Vorn::NetObjectAddress& address);
    void removeSubscriptionsForNode(unsigned short node);

    void resubscribeToNode(unsigned short node);
    void resubscribeForVDChange(unsigned short node, unsigned char vd);
    void resubscribeObject(const Vorn::NetObjectAddress& address);
    void resubscribeSV(unsigned short node, const Vorn::LocalSVAddress& sv);

    void activelyMonitorNodes();
    void activeMonitorVDResults(unsigned short node, const unsigned char& vd, const unsigned short& classId);
    void nodeDisconnected(unsigned short node);
    void printSubscriptions() {}

    // A copy of the records, for inspection.
    std::map<unsigned short, NODE_INFO> getNodes() const;

private:
    // Sends the subscriptions of a node that `match` accepts again; `firstOnly` stops after
    // the first.
    template <class Match>
    void resubscribe(unsigned short node, Match match, bool firstOnly);
    template <class Drop>
    void removeWhere(unsigned short node, Drop drop);
    void sendDiscovery(unsigned short node) const;

    std::map<unsigned short, NODE_INFO> nodes;
    ZynBusControllerImpl* controller;
    mutable std::mutex mutex;
};
