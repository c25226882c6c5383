#pragma once
// A small object tree built in code: a device with its node manager (VD 0) and VD 1 "Main",
// which holds "Strip" (object 5, state variables Gain, Mute and the sensor Meter) and, inside
// it, "EQ" (object 7, state variable Freq).
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"
#include "tests/framework/objects/Doubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Vorn::test {

// A callback that records what it sees.
class Recorder : public ObjectCallback {
public:
    Recorder(int type = 0, unsigned short svId = 0)
        : type(type)
        , svId(svId)
    {
    }
    void onSvChange(ZynObject& object, SVBase& sv, bool changed, const GlobalAddress&) override
    {
        changes.push_back({ &object, sv.getId(), changed });
    }
    void onSvValidate(ZynObject&, SVBase&, ZynValue& newValue, const GlobalAddress&) override
    {
        ++validations;
        if (raiseTo >= 0)
            newValue.fromDouble(raiseTo);
        if (refuse)
            throw VornException("refused");
    }
    void onAttributeChange(ZynObject&, AttributeBase&, const GlobalAddress&) override { ++attributeChanges; }
    void onSvAttributeChange(ZynObject&, SVBase&, unsigned short id, const GlobalAddress&) override
    {
        svAttributeChanges.push_back(id);
    }
    bool isLocked(ZynObject&, SVBase&, const GlobalAddress&) override { return locks; }
    void onPoChange(ZynObject&, ZynObject&, int) override { ++poChanges; }
    int getType() const override { return type; }
    unsigned short getSVId() const override { return svId; }

    struct Change {
        ZynObject* object;
        unsigned short svId;
        bool changed;
    };
    int type;
    unsigned short svId;
    std::vector<Change> changes;
    int validations = 0;
    int attributeChanges = 0;
    std::vector<unsigned short> svAttributeChanges;
    int poChanges = 0;
    double raiseTo = -1;
    bool refuse = false;
    bool locks = false;
};

// A device that records what reaches it.
class RecordingDevice : public Device {
public:
    RecordingDevice()
        : Device(1, 0x1234, 25, "Node")
    {
    }
    void onSvChange(VD& vd, ZynObject& object, SVBase& sv, bool changed, const GlobalAddress& origin) override
    {
        Device::onSvChange(vd, object, sv, changed, origin);
        svChanges.push_back({ &object, sv.getId() });
    }
    void onAttributeChange(VD&, ZynObject&, unsigned short id, AttributeBase&, const GlobalAddress&) override
    {
        attributeChanges.push_back(id);
    }
    void onSvAttributeChange(VD&, ZynObject&, SVBase&, unsigned short id, const GlobalAddress&) override
    {
        svAttributeChanges.push_back(id);
    }
    void onParameterChange(VD&, ZynObject&, unsigned int, unsigned int parameterId, const DAParameterIndex&,
                           DAParameterBase&) override
    {
        parameterChanges.push_back(parameterId);
    }
    void onCallbackChange(VD&, ZynObject&, ObjectCallback* callback, bool enabled, unsigned int count) override
    {
        callbackChanges.push_back({ callback, enabled, count });
        if (onCallbackReport)
            onCallbackReport(callback);
    }
    struct SvChange {
        ZynObject* object;
        unsigned short svId;
    };
    struct CallbackChange {
        ObjectCallback* callback;
        bool enabled;
        unsigned int count;
    };
    std::vector<SvChange> svChanges;
    std::vector<unsigned short> attributeChanges;
    std::vector<unsigned short> svAttributeChanges;
    std::vector<unsigned int> parameterChanges;
    std::vector<CallbackChange> callbackChanges;
    // Run with each callback change after it is recorded.
    std::function<void(ObjectCallback*)> onCallbackReport;
};

inline TestStructure stripClass()
{
    TestStructure s;
    s.svs = { { 1, "Gain", FLOAT32, SVBase::IN_PRESET, 11 },
              { 2, "Mute", UBYTE, SVBase::IN_PRESET, 12 },
              { 3, "Meter", FLOAT32, SVBase::SENSOR, 13 } };
    return s;
}

inline TestStructure eqClass()
{
    TestStructure s;
    s.svs = { { 1, "Freq", FLOAT32, SVBase::IN_PRESET, 21 } };
    return s;
}

struct Tree {
    Tree()
    {
        installDoubles();
        device = std::make_unique<RecordingDevice>();
        node = device->getNode();
        node->init(ZynObjectSettings());
        TestStructure vdClass;
        main = new VD(1, 100, "Main", vdClass);
        node->addVD(main);
        main->init(ZynObjectSettings());
        strip = new ZynObject(5, 200, "Strip", stripClass());
        main->addChildPO(strip);
        strip->init(ZynObjectSettings());
        eq = new ZynObject(7, 201, "EQ", eqClass());
        strip->addChildPO(eq);
        eq->init(ZynObjectSettings());
    }
    TestSV& sv(ZynObject* object, unsigned short id) { return static_cast<TestSV&>(*object->findSV(id, Admin)); }

    std::unique_ptr<RecordingDevice> device;
    Node* node = nullptr;
    VD* main = nullptr;
    ZynObject* strip = nullptr;
    ZynObject* eq = nullptr;
};

// A requester of one user, from the network.
inline NetObjectAddress user(unsigned short id)
{
    NetObjectAddress address(9, 1, 2);
    address.session.userId = id;
    return address;
}

}
