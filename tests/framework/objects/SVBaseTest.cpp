#include "framework/core/ZynMemoryStream.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

struct VersionedStream : ZynMemoryStream {
    unsigned int version = 12;
    unsigned int getProperty(unsigned int id) override
    {
        return id == PROPERTY_VERSION_ID ? version : ZynMemoryStream::getProperty(id);
    }
};

}

TEST(SVBase, FlagsAndEnabling)
{
    Tree t;
    TestSV& mute = t.sv(t.strip, 2);
    Recorder watcher;
    t.strip->addCallback(&watcher);
    mute.setEnabled(true, user(3));
    EXPECT_TRUE(watcher.svAttributeChanges.empty());
    mute.setEnabled(false, user(3));
    EXPECT_FALSE(mute.isEnabled());
    EXPECT_EQ(watcher.svAttributeChanges, std::vector<unsigned short> { 0xFFFF });

    mute.setInstanceFlags(SVBase::USE_MIN_OUT, Admin); // already set
    EXPECT_EQ(mute.pokes, 0);
    mute.clearInstanceFlags(SVBase::USE_MIN_OUT, Admin);
    EXPECT_FALSE(mute.usesMinOut());
    EXPECT_EQ(mute.pokes, 1);
    EXPECT_EQ(watcher.svAttributeChanges.size(), 2u);

    EXPECT_TRUE(t.sv(t.strip, 3).isSensor());
    EXPECT_TRUE(mute.isInPresets());
    EXPECT_FALSE(mute.noInitialSet());
    EXPECT_EQ(mute.getLocalSVAddress(), LocalSVAddress(1, 5, 2));
}

TEST(SVBase, AttributesByName)
{
    Tree t;
    TestSV& gain = t.sv(t.strip, 1);
    EXPECT_THROW(gain.getAttributeAsZynValue(ZynString("min")), BadAttributeException);
    EXPECT_EQ(gain.getAttributeAsZynValue(ZynString("Instance_Name")), ZynValue(ZynString("Gain")));
    gain.setAttributeFromZynValue(ZynString("Default"), ZynValue(5.0f), Admin);
    EXPECT_EQ(gain.value, ZynValue(5.0f));
    gain.setAttributeFromZynValue(6, ZynValue(7.0f), Admin);
    EXPECT_EQ(gain.value, ZynValue(5.0f));
    EXPECT_EQ(gain.defaultValue, ZynValue(7.0f));

    ZynMemoryStream stream;
    gain.serializeAttribute(stream, 3);
    gain.deserializeAttribute(stream, 2, Admin);
    EXPECT_EQ(gain.min, gain.max);
}

TEST(SVBase, StreamHead)
{
    TestSV sv(nullptr, 4, FLOAT32);
    sv.setName("");
    sv.setAlias("");
    EXPECT_TRUE(sv.hasName());
    EXPECT_FALSE(sv.hasAlias());
    EXPECT_EQ(sv.getAlias(), "");
    ZynMemoryStream stream;
    sv.serialize(stream);
    EXPECT_EQ(stream.getData()[0], 1); // an empty name is present
    TestSV named(nullptr, 4, FLOAT32);
    named.initBase("Kept", "Other");
    named.deserialize(stream);
    EXPECT_EQ(named.getName(), "");
    EXPECT_EQ(named.getAlias(), "Other"); // no alias in the stream: the current one stays

    // A version 1 stream ends the head after the instance flags.
    TestSV old(nullptr, 4, FLOAT32);
    old.initBase("Old", "");
    VersionedStream v1;
    v1.version = 1;
    v1.writeZynUByte(0);
    v1.writeZynUByte(0);
    v1.writeZynUWord(0x5);
    v1.writeZynFloat32(2.5f);
    old.deserialize(v1);
    EXPECT_EQ(old.getName(), "Old");
    EXPECT_EQ(old.getInstanceFlags(), 0x5);
    EXPECT_EQ(old.value, ZynValue(2.5f));
    EXPECT_EQ(v1.getReadPosition(), v1.getSize());
}
