#pragma once
// What a console attaches to processing objects: the callbacks of subscriptions and
// asynchronous gets, which turn changes into notification lines, and the locks, which keep
// every other origin from changing a state variable.
#include "framework/console/Console.h"
#include "framework/controllaw/ControlLawStringFormat.h"
#include "framework/objects/ObjectCallback.h"

namespace Vorn {

class AttributeBase;
class SVBase;
class ZynObject;

class ConsoleCallback : public ObjectCallback {
public:
    // An attribute callback.
    ConsoleCallback(Console& console, const ZynString& pathText, const LocalObjectAddress& object,
                    unsigned int deviceId, unsigned short attributeId, bool throttled, bool reportAsSet, bool oneShot);
    // A state-variable callback.
    ConsoleCallback(Console& console, const ZynString& pathText, const LocalObjectAddress& object,
                    unsigned int deviceId, unsigned short svId, SvValueType valueType, bool throttled,
                    bool reportAsSet, bool oneShot, bool changesOnly);
    ~ConsoleCallback() override;

    void onSvChange(ZynObject& object, SVBase& sv, bool changed, const GlobalAddress& caller) override;
    void onSvAttributeChange(ZynObject& object, SVBase& sv, unsigned short attributeId,
                             const GlobalAddress& caller) override;
    void onAttributeChange(ZynObject& object, AttributeBase& attribute, const GlobalAddress& caller) override;
    ObjectCallbackOwner* getOwner() override;
    ZynString toString() override;
    int getType() const override;
    unsigned short getSVId() const override { return key.svId; }

    // The client's acknowledgement of a throttled line.
    void responseReceived();
    // The names of the object's chain of parents, outermost first, each followed by a separator.
    void getObjectPath(ZynObject* object, ZynString& text);

    ControlLawStringFormat format;
    Console* owner;
    ZynString pathText;
    ConsoleCallbackAddress key;
    bool svCallback;
    ZynString pendingLine;
    ZynString lineBuffer;
    bool awaitingAck = false;
    bool throttled;
    bool reportAsSet;
    bool oneShot;
    bool changesOnly;

private:
    ConsoleCallback(Console& console, const ZynString& pathText, bool svCallback, bool throttled, bool reportAsSet,
                    bool oneShot, bool changesOnly);
    void send();
    // The full name of a state variable: root, object path, "SV", separator, name.
    void appendSvName(ZynObject& object, SVBase& sv);
};

// A lock of one state variable, or of all state variables of an object, for the origin that
// made it: every other origin's change is turned into a change to the value it already has.
template <class Address>
class SVLock : public ObjectCallback {
public:
    SVLock(unsigned short svId, bool allSvs, const Address& holder)
        : svId(svId)
        , allSvs(allSvs)
        , holder(holder)
    {
    }
    void onSvValidate(ZynObject& object, SVBase& sv, ZynValue& value, const GlobalAddress& caller) override;
    bool isLocked(ZynObject& object, SVBase& sv, const GlobalAddress& caller) override;

    unsigned short svId;
    bool allSvs;
    Address holder;

protected:
    bool applies(ZynObject& object, SVBase& sv, const GlobalAddress& caller);
};

class ConsoleLock : public SVLock<ConsoleAddress> {
public:
    ConsoleLock(Console& console, unsigned short svId, bool allSvs, const ZynString& pathText);

    ObjectCallbackOwner* getOwner() override;
    ZynString toString() override;
    int getType() const override { return allSvs ? 0 : 1; }
    unsigned short getSVId() const override { return svId; }

    Console* owner;
    ZynString pathText;
};

}
