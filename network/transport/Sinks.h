// The application's receivers of control-network traffic: the provider (serving side),
// the consumer (controlling side) and the event-log sink. Every operation has an empty
// default, so a sink implements only what it acts on.
#pragma once

#include "network/messages/Types.h"
#include "network/messages/ZynbusAddress.h"

#include <vector>

namespace zynbuslibrary {

class VenueTable;

class ProviderEventSink {
public:
    virtual void dataActive() {}
    virtual void requestAddressReceived(unsigned short) {}
    virtual void addressUsedReceived(unsigned short) {}
    virtual void setAddressReceived(const BLOCK&, unsigned short, const unsigned char*, bool, const STRING&,
                                    const STRING&, const STRING&)
    {
    }
    virtual void nodeDisconnected(const ZynbusAddress&) {}
    virtual void svSubscribeAllReceived(const ZynbusAddress&, const ZynbusAddress&, ChangeType, unsigned short, bool)
    {
    }
    virtual void svUnSubscribeAllReceived(const ZynbusAddress&, const ZynbusAddress&, ChangeType) {}
    virtual void svUnSubscribeReceived(const ZynbusAddress&, unsigned short, const ZynbusAddress&, unsigned short) {}
    virtual void svSubscriptionReceived(const ZynbusAddress&, unsigned short, const ZynbusAddress&, unsigned short,
                                        unsigned short, bool)
    {
    }
    virtual void svStringSubscriptionReceived(const ZynbusAddress&, unsigned short, const ZynbusAddress&,
                                              unsigned short)
    {
    }
    virtual void eventLogSubscribeReceived(const ZynbusAddress&, Category, unsigned short) {}
    virtual void eventLogUnSubscribeReceived(const ZynbusAddress&, Category) {}
    virtual void locateReceived(const ZynbusAddress&, int, const BLOCK&) {}
    virtual void resetReceived(const ZynbusAddress&, const BLOCK&) {}
    virtual void virtualDevicesRequested(const ZynbusAddress&) const {}
    virtual void objectsRequested(const ZynbusAddress&, const ZynbusAddress&) const {}
    virtual void svsRequested(const ZynbusAddress&, const ZynbusAddress&) const {}
    virtual void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short, int) {}
    virtual void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short, long long) {}
    virtual void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short, double) {}
    virtual void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short, const char*) {}
    virtual void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short,
                                const std::vector<unsigned char>&)
    {
    }
    virtual void svValueChangedPercent(const ZynbusAddress&, const ZynbusAddress&, unsigned short, unsigned short) {}
    virtual void svValueChangedString(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&,
                                      const STRING&)
    {
    }
    virtual void svValueBumped(const ZynbusAddress&, const ZynbusAddress&, unsigned short, int) {}
    virtual void svValueBumped(const ZynbusAddress&, const ZynbusAddress&, unsigned short, double) {}
    virtual void svValueBumpedPercent(const ZynbusAddress&, const ZynbusAddress&, unsigned short, unsigned short) {}
    virtual void svValueRequested(const ZynbusAddress&, const ZynbusAddress&, unsigned short) {}
    virtual void svValuesRequested(const ZynbusAddress&, const ZynbusAddress&, std::vector<unsigned short>) {}
    virtual void svValuesRequestedPercent(const ZynbusAddress&, const ZynbusAddress&, std::vector<unsigned short>&) {}
    virtual void svValuesRequestedAsString(const ZynbusAddress&, const ZynbusAddress&, std::vector<unsigned short>&)
    {
    }
    virtual void attributesRequested(const ZynbusAddress&, const ZynbusAddress&, const unsigned short*, unsigned int)
    {
    }
    virtual void attributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short, int) {}
    virtual void attributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short, long long) {}
    virtual void attributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short, double) {}
    virtual void attributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short, const char*) {}
    virtual void svAttributesRequested(const ZynbusAddress&, const ZynbusAddress&, unsigned short,
                                       const unsigned short*, unsigned int)
    {
    }
    virtual void svAttributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short, unsigned short,
                                         int)
    {
    }
    virtual void svAttributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short, unsigned short,
                                         double)
    {
    }
    virtual void svAttributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, unsigned short, unsigned short,
                                         const char*)
    {
    }
    virtual void storeMsgReceived(unsigned short, unsigned char) {}
    virtual void recallMsgReceived(unsigned short, unsigned char) {}
    virtual void venueTableLocalAction(unsigned short, unsigned short, unsigned char, unsigned char) {}
    virtual void venueTableLocalAction(unsigned short, const STRING&, unsigned char, unsigned char) {}
    virtual void getVenueTableMsgReceived(const ZynbusAddress&) {}

protected:
    ~ProviderEventSink() = default;
};

class ConsumerEventSink {
public:
    virtual void setAddressReceived(const BLOCK&, unsigned short, const unsigned char*, bool, const STRING&,
                                    const STRING&, const STRING&)
    {
    }
    virtual void nodeAdded(const ZynbusAddress&) {}
    virtual void nodeConnected(const ZynbusAddress&) {}
    virtual void nodeDisconnected(const ZynbusAddress&) {}
    virtual void removingNode(const ZynbusAddress&) {}
    virtual void virtualDeviceDetected(const ZynbusAddress&, const unsigned char&, const unsigned short&) {}
    virtual void objectDetected(const ZynbusAddress&, const unsigned int&, unsigned short) {}
    virtual void stateVariableDetected(const ZynbusAddress&, const unsigned short&, const unsigned short&) {}
    virtual void attributeDetected(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, int) {}
    virtual void attributeDetected(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, long long) {}
    virtual void attributeDetected(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, double) {}
    virtual void attributeDetected(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, const char*) {}
    virtual void svAttributeDetected(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&,
                                     const unsigned short&, int)
    {
    }
    virtual void svAttributeDetected(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&,
                                     const unsigned short&, long long)
    {
    }
    virtual void svAttributeDetected(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&,
                                     const unsigned short&, double)
    {
    }
    virtual void svAttributeDetected(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&,
                                     const unsigned short&, const char*)
    {
    }
    virtual void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, int) {}
    virtual void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, long long) {}
    virtual void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, double) {}
    virtual void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, const char*) {}
    virtual void svValueChanged(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&,
                                const std::vector<unsigned char>&)
    {
    }
    virtual void svValueChangedPercent(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&,
                                       unsigned short)
    {
    }
    virtual void svValueChangedString(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&,
                                      const STRING&)
    {
    }
    virtual void svValueBumped(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, int) {}
    virtual void svValueBumped(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, double) {}
    virtual void svValueBumpedPercent(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&,
                                      unsigned short)
    {
    }
    virtual void attributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, int) {}
    virtual void attributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, long long)
    {
    }
    virtual void attributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&, double) {}
    virtual void attributeValueChanged(const ZynbusAddress&, const ZynbusAddress&, const unsigned short&,
                                       const char*)
    {
    }
    virtual void notifyVenueTableReceived(const ZynbusAddress&, VenueTable&) {}
    virtual void eventLogSubscribeReceived(const ZynbusAddress&, Category, unsigned short) {}
    virtual void eventLogUnSubscribeReceived(const ZynbusAddress&, Category) {}
    virtual void locateReceived(const ZynbusAddress&, int, const BLOCK&) {}
    virtual void virtualDevicesRequested(const ZynbusAddress&) const {}
    virtual void attributesRequested(const ZynbusAddress&, const ZynbusAddress&, const unsigned short*, unsigned int)
    {
    }

protected:
    ~ConsumerEventSink() = default;
};

class EventLogEventSink {
public:
    // One event as XML text, valid only for the call.
    virtual void eventLogReceived(const char*) {}
    virtual void eventLogRequested(const ZynbusAddress&) {}

protected:
    ~EventLogEventSink() = default;
};

} // namespace zynbuslibrary
