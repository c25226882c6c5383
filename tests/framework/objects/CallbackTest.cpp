#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// Adds, removes or destroys other callbacks from inside its change report.
class Meddler : public Recorder {
public:
    void onSvChange(ZynObject& object, SVBase& sv, bool changed, const GlobalAddress& caller) override
    {
        Recorder::onSvChange(object, sv, changed, caller);
        if (toAdd) {
            object.addCallback(toAdd);
            toAdd = nullptr;
        }
        if (toRemove) {
            object.removeCallback(toRemove);
            toRemove = nullptr;
        }
    }
    ObjectCallback* toAdd = nullptr;
    ObjectCallback* toRemove = nullptr;
};

class Owner : public ObjectCallbackOwner {
public:
    void destroyCallback(ObjectCallback* callback) override
    {
        handedBack.push_back(callback);
        delete callback;
    }
    std::vector<ObjectCallback*> handedBack;
};

class OwnedCallback : public Recorder {
public:
    explicit OwnedCallback(Owner* owner)
        : owner(owner)
    {
    }
    ObjectCallbackOwner* getOwner() override { return owner; }
    Owner* owner;
};

}

TEST(Callbacks, ChangesClimbToTheDeviceAndRunEveryObjectWideCallbackOnTheWay)
{
    Tree t;
    Recorder onMain, onStrip, gainOnly(1, 1), wrongSv(1, 2);
    t.main->addCallback(&onMain);
    t.strip->addCallback(&onStrip);
    t.strip->addCallback(&gainOnly);
    t.strip->addCallback(&wrongSv);
    Recorder freqOnStrip(1, 1);
    t.strip->removeCallback(&gainOnly);
    EXPECT_THROW(t.strip->addCallback(&gainOnly), VornException); // never again after removal
    Recorder gain(1, 1);
    t.strip->addCallback(&gain);

    t.sv(t.strip, 1).setValueFromUnits(3, user(1), true);
    ASSERT_EQ(gain.changes.size(), 1u);
    EXPECT_TRUE(gain.changes[0].changed);
    EXPECT_TRUE(wrongSv.changes.empty());
    EXPECT_EQ(onStrip.changes.size(), 1u);
    ASSERT_EQ(onMain.changes.size(), 1u);
    EXPECT_EQ(onMain.changes[0].object, t.strip);
    ASSERT_EQ(t.device->svChanges.size(), 1u);
    EXPECT_EQ(t.device->svChanges[0].object, t.strip);

    // A state variable of a child reaches object-wide callbacks only.
    t.sv(t.eq, 1).setValueFromUnits(5, user(1), true);
    EXPECT_EQ(gain.changes.size(), 1u);
    EXPECT_EQ(onStrip.changes.size(), 2u);
    EXPECT_EQ(onMain.changes.size(), 2u);

    // The same value again is reported as not changed.
    t.sv(t.strip, 1).setValueFromUnits(3, user(1), true);
    EXPECT_FALSE(gain.changes.back().changed);
}

TEST(Callbacks, SensorChangesStayWithTheirOwner)
{
    Tree t;
    Recorder onStrip, onMain;
    t.strip->addCallback(&onStrip);
    t.main->addCallback(&onMain);
    t.sv(t.strip, 3).setValueFromUnits(1, Admin, true);
    EXPECT_EQ(onStrip.changes.size(), 1u);
    EXPECT_TRUE(onMain.changes.empty());
    EXPECT_TRUE(t.device->svChanges.empty());
}

TEST(Callbacks, RegistryChangesDuringAWalkWaitForItsEnd)
{
    Tree t;
    Meddler first;
    Recorder second, late;
    t.strip->addCallback(&first);
    t.strip->addCallback(&second);
    size_t reportsBefore = t.device->callbackChanges.size();

    first.toAdd = &late;
    first.toRemove = &second;
    t.sv(t.strip, 1).setValueFromUnits(1, Admin, true);
    EXPECT_TRUE(second.changes.empty()); // removed before its turn
    EXPECT_TRUE(late.changes.empty()); // added during the walk
    ASSERT_EQ(t.device->callbackChanges.size(), reportsBefore + 1); // reported when the walk ended
    EXPECT_EQ(t.device->callbackChanges.back().callback, &late);

    t.sv(t.strip, 1).setValueFromUnits(2, Admin, true);
    EXPECT_EQ(late.changes.size(), 1u);
    EXPECT_TRUE(second.changes.empty());
}

TEST(Callbacks, ACallbackAddedInTheSameRoundAndRemovedByAnEarlierReportIsNotReported)
{
    Tree t;
    Meddler first, second;
    Recorder early, late;
    t.strip->addCallback(&first);
    t.strip->addCallback(&second);
    first.toAdd = &early;
    second.toAdd = &late;
    size_t reportsBefore = t.device->callbackChanges.size();
    t.device->onCallbackReport = [&](ObjectCallback* reported) {
        if (reported == &early)
            t.strip->removeCallback(&late);
    };
    t.sv(t.strip, 1).setValueFromUnits(1, Admin, true);
    ASSERT_EQ(t.device->callbackChanges.size(), reportsBefore + 1);
    EXPECT_EQ(t.device->callbackChanges.back().callback, &early);
    t.device->onCallbackReport = nullptr;

    t.sv(t.strip, 1).setValueFromUnits(2, Admin, true);
    EXPECT_EQ(early.changes.size(), 1u);
    EXPECT_TRUE(late.changes.empty());
}

TEST(Callbacks, OrderDisableAndCounts)
{
    Tree t;
    std::vector<int> order;
    struct Tagged : Recorder {
        Tagged(std::vector<int>& order, int tag)
            : order(order)
            , tag(tag)
        {
        }
        void onSvChange(ZynObject&, SVBase&, bool, const GlobalAddress&) override { order.push_back(tag); }
        std::vector<int>& order;
        int tag;
    };
    Tagged a(order, 1), b(order, 2);
    t.strip->addCallback(&a);
    t.strip->addCallback(&b);
    EXPECT_EQ(t.device->callbackChanges.back().count, 2u);
    b.setEnabled(false);
    EXPECT_FALSE(t.device->callbackChanges.back().enabled);
    EXPECT_EQ(t.device->callbackChanges.back().count, 1u);
    t.sv(t.strip, 1).setValueFromUnits(1, Admin, true);
    b.setEnabled(true);
    t.sv(t.strip, 1).setValueFromUnits(2, Admin, true);
    EXPECT_EQ(order, (std::vector<int> { 1, 1, 2 }));
}

TEST(Callbacks, ValidationCanRaiseOrRefuseAValue)
{
    Tree t;
    Recorder raise, after, refuse;
    raise.raiseTo = 12;
    t.strip->addCallback(&raise);
    t.main->addCallback(&after);
    t.node->enableValidation(true);
    t.sv(t.strip, 1).setValueFromUnits(10, Admin, true);
    EXPECT_EQ(t.sv(t.strip, 1).value.toDouble(), 12);
    EXPECT_EQ(after.validations, 1);

    refuse.refuse = true;
    t.strip->addCallback(&refuse);
    EXPECT_THROW(t.sv(t.strip, 1).setValueFromUnits(20, Admin, true), VornException);
    EXPECT_EQ(t.sv(t.strip, 1).value.toDouble(), 12);

    // A disabled state variable ignores sets while validation is on, and takes them when off.
    t.strip->removeCallback(&refuse);
    t.sv(t.strip, 2).setEnabled(false, Admin);
    t.sv(t.strip, 2).setValueFromUnits(1, Admin, true);
    EXPECT_EQ(t.sv(t.strip, 2).value.toDouble(), 0);
    t.node->enableValidation(false);
    t.sv(t.strip, 2).setValueFromUnits(1, Admin, true);
    EXPECT_EQ(t.sv(t.strip, 2).value.toDouble(), 1);
}

TEST(Callbacks, LockQueriesAndAttributeReports)
{
    Tree t;
    Recorder lockAll;
    EXPECT_FALSE(t.strip->isSVLocked(t.sv(t.strip, 1), Admin));
    lockAll.locks = true;
    t.main->addCallback(&lockAll);
    EXPECT_TRUE(t.strip->isSVLocked(t.sv(t.strip, 1), Admin));
    EXPECT_TRUE(t.eq->isSVLocked(t.sv(t.eq, 1), Admin));

    Recorder watcher;
    t.strip->addCallback(&watcher);
    t.sv(t.strip, 2).setEnabled(false, user(4));
    t.sv(t.strip, 2).setEnabled(false, user(4));
    EXPECT_EQ(watcher.svAttributeChanges, std::vector<unsigned short> { 0xFFFF });
    EXPECT_EQ(t.device->svAttributeChanges, std::vector<unsigned short> { 0xFFFF });

    t.strip->setAttributeValueFromString(1, "Renamed", Admin);
    EXPECT_EQ(watcher.attributeChanges, 1);
    EXPECT_EQ(t.device->attributeChanges, std::vector<unsigned short> { 1 });
    EXPECT_THROW(t.strip->setAttributeValueFromDouble(2, 5, user(4)), SecurityException);
    EXPECT_EQ(t.strip->findAttribute(static_cast<unsigned short>(2))->getValueAsDouble(), 0);
}

TEST(Callbacks, PushReportsEveryNonSensorStateVariableOfTheTree)
{
    Tree t;
    Recorder onMain;
    t.main->addCallback(&onMain);
    t.main->pushSVs(true);
    // Strip: Gain and Mute (Meter is a sensor); EQ: Freq.
    ASSERT_EQ(onMain.changes.size(), 3u);
    EXPECT_EQ(t.device->svChanges.size(), 3u);
    for (const auto& change : onMain.changes)
        EXPECT_TRUE(change.changed);
}

TEST(Callbacks, DestroyingAnObjectDetachesItsCallbacksAndHandsOwnedOnesBack)
{
    Tree t;
    Owner owner;
    auto* owned = new OwnedCallback(&owner);
    auto* plain = new Recorder();
    t.eq->addCallback(owned);
    t.eq->addCallback(plain);
    t.strip->removeChildPO(7);
    EXPECT_EQ(owner.handedBack, std::vector<ObjectCallback*> { owned });
    EXPECT_FALSE(plain->hasPO());
    delete plain; // must not reach the deleted object
}

TEST(Callbacks, PendingCallbacksAreDetachedWhenTheObjectDiesDuringAWalk)
{
    Tree t;
    struct Killer : Recorder {
        void onPoChange(ZynObject& parent, ZynObject&, int) override
        {
            parent.addCallback(pending);
        }
        Recorder* pending = nullptr;
    };
    Killer killer;
    Recorder pending;
    killer.pending = &pending;
    t.strip->addCallback(&killer);
    TestStructure empty;
    t.strip->addChildPO(new ZynObject(30, 1, "New", empty)); // the walk adds `pending`
    EXPECT_TRUE(pending.hasPO());
    t.strip->removeCallback(&killer);
    t.main->removeChildPO(5);
    EXPECT_FALSE(pending.hasPO());
    EXPECT_FALSE(killer.hasPO());
}

TEST(Callbacks, ParameterReportsSkipSensors)
{
    Tree t;
    DA_SystemSinksInterface sinks;
    auto* da = new DeviceAbstraction(3, "Sink", sinks, nullptr);
    t.strip->addDeviceAbstractionReference(3, "Sink", da, true);
    da->setParentPO(t.strip);
    da->setParameterFromString(0xFDE90002, "x", DAParameterIndex(0, 0));
    EXPECT_EQ(t.device->parameterChanges, std::vector<unsigned int> { 0xFDE90002 });

    TestDAParameter sensor(FLOAT32, 0xFDE90009, "meter", DAParameterBase::SENSOR, 0, 1, 1, "", "", ZynValue(0.0f),
                           ZynValue(1.0f), ZynValue(0.0f));
    t.strip->onParameterChange(3, 0xFDE90009, DAParameterIndex(0, 0), sensor);
    EXPECT_EQ(t.device->parameterChanges.size(), 1u);
}
