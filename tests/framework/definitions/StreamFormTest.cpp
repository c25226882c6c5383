// The typed definitions through the structure stream: every data type of every family
// copies unchanged, older layouts read, and corrupt records fail cleanly.
#include "tests/framework/typed/FakeOwner.h"

#include "framework/structure/MemberGroup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Vorn;
using namespace typedtest;

namespace {

template <typename T>
struct Tag {
    using type = T;
};

template <typename F>
void forEveryType(F&& f)
{
    f(Tag<signed char>{});
    f(Tag<unsigned char>{});
    f(Tag<short>{});
    f(Tag<unsigned short>{});
    f(Tag<int>{});
    f(Tag<unsigned int>{});
    f(Tag<float>{});
    f(Tag<double>{});
    f(Tag<ZynBlock>{});
    f(Tag<ZynString>{});
    f(Tag<long long>{});
    f(Tag<unsigned long long>{});
    f(Tag<ZynBigBlock>{});
    f(Tag<ZynUnits>{});
    f(Tag<ZynPercent>{});
    f(Tag<ZynError>{});
}

// A distinct value of T for each k.
template <typename T>
T sample(int k)
{
    if constexpr (std::is_same<T, ZynString>::value)
        return ZynString("text" + std::to_string(k));
    else if constexpr (std::is_same<T, ZynBigBlock>::value)
        return ZynBigBlock(ByteString(static_cast<size_t>(k + 2), static_cast<unsigned char>(0x40 + k)));
    else if constexpr (std::is_same<T, ZynBlock>::value)
        return ZynBlock(ByteString(static_cast<size_t>(k + 1), static_cast<unsigned char>(0x30 + k)));
    else if constexpr (std::is_same<T, ZynUnits>::value)
        return ZynUnits(k - 0.25);
    else if constexpr (std::is_same<T, ZynPercent>::value)
        return ZynPercent(k + 0.5);
    else if constexpr (std::is_same<T, ZynError>::value)
        return ZynError(static_cast<unsigned int>(k * 1000));
    else if constexpr (std::is_floating_point<T>::value)
        return static_cast<T>(k * 1.5 - 4);
    else
        return static_cast<T>(k * 7 - 3);
}

template <class Member>
Member& childAt(const StructureNode& parent, size_t index)
{
    return dynamic_cast<Member&>(*parent.getChildrenMap().at(index));
}

std::vector<unsigned char> bytesOf(const StructureNode& node)
{
    ZynMemoryStream stream;
    node.serialize(stream);
    return stream.getData();
}

}

TEST(TypedStreamForms, EveryTypeOfEveryFamilyCopiesUnchanged)
{
    forEveryType([](auto tag) {
        using T = typename decltype(tag)::type;
        const ZynDataType type = zynDataTypeOf<T>();
        SCOPED_TRACE(getDataTypeName(type));

        ZynObjectStructure root;
        auto* sv = new SVDefinition<T>(5, 4242, "Gain", "Vol", 0x50012, 3, sample<T>(1), sample<T>(2), sample<T>(3));
        sv->setEnums({ "Off", "On" });
        sv->addProperty("Colour", ZynValue(3));
        sv->setCondition("NumChans > 1");
        sv->setDebugInfo("@ LINE : 9");
        sv->addMember(new EnumDefinition("Extra", false));
        root.addMember(sv);
        auto* plain = new SVDefinition<T>(6, 0, "Mute", "", 0x10000, 7, sample<T>(4), sample<T>(5), sample<T>(6));
        root.addMember(plain);
        auto* attribute = new AttributeDefinition<T>(7, "Mode", sample<T>(7), sample<T>(8), sample<T>(9));
        attribute->addMember(new PropertyInstanceDefinition<T>("Shade", true, "x * 2", sample<T>(10)));
        root.addMember(attribute);
        auto* fixed = new DAParameterValueDefinition<T>("Level", "gain", DAParameterIndex(2, 1));
        fixed->setValue(sample<T>(11));
        root.addMember(fixed);
        root.addMember(new DAParameterValueDefinition<T>("Level", "gain", DAParameterIndex(0, 3), "sv * 2"));
        unsigned int counter = 1;
        root.initializeDefinitions(nullptr, counter, CURRENT_STREAM_VERSION);

        std::unique_ptr<ZynObjectStructure> copy(root.clone());
        ASSERT_EQ(copy->getChildrenMap().size(), 5u);

        auto& svCopy = childAt<SVDefinition<T>>(*copy, 0);
        EXPECT_EQ(svCopy.getUniqueId(), 1u);
        EXPECT_EQ(svCopy.getId(), 5);
        EXPECT_EQ(svCopy.getClassId(), 4242);
        EXPECT_EQ(svCopy.getName(), "Gain");
        EXPECT_EQ(svCopy.getAlias(), "Vol");
        EXPECT_EQ(svCopy.getFlags(), 0x50012u);
        EXPECT_EQ(svCopy.getDefaultInstanceFlags(), 3);
        EXPECT_TRUE(svCopy.areEnumsSet());
        EXPECT_EQ(svCopy.getEnums(), (std::vector<ZynString>{ "Off", "On" }));
        EXPECT_TRUE(svCopy.getMin() == sample<T>(1));
        EXPECT_TRUE(svCopy.getMax() == sample<T>(2));
        EXPECT_TRUE(svCopy.getDefault() == sample<T>(3));
        EXPECT_EQ(svCopy.getControlLaw(), SVDefinition<T>::defaultControlLaw()) << "unknown law id falls back";
        EXPECT_EQ(svCopy.getProperty("Colour", ZynValue(0)), ZynValue(3));
        EXPECT_EQ(svCopy.getCondition(), "NumChans > 1");
        EXPECT_EQ(svCopy.getDebugInfo(), "@ LINE : 9");
        EXPECT_EQ(childAt<EnumDefinition>(svCopy, 0).getText(), "Extra");

        auto& plainCopy = childAt<SVDefinition<T>>(*copy, 1);
        EXPECT_EQ(plainCopy.getUniqueId(), 2u);
        EXPECT_EQ(plainCopy.getAlias(), "");
        EXPECT_FALSE(plainCopy.areEnumsSet());
        EXPECT_FALSE(plainCopy.hasOwnEnums());

        auto& attributeCopy = childAt<AttributeDefinition<T>>(*copy, 2);
        EXPECT_EQ(attributeCopy.getUniqueId(), 3u);
        EXPECT_EQ(attributeCopy.getId(), 7);
        EXPECT_EQ(attributeCopy.getName(), "Mode");
        EXPECT_TRUE(attributeCopy.getMin() == sample<T>(7));
        EXPECT_TRUE(attributeCopy.getMax() == sample<T>(8));
        EXPECT_TRUE(attributeCopy.getDefault() == sample<T>(9));
        auto& property = childAt<PropertyInstanceDefinition<T>>(attributeCopy, 0);
        EXPECT_EQ(property.getPropertyName(), "Shade");
        EXPECT_TRUE(property.getFlag());
        EXPECT_EQ(property.getScript(), "x * 2");
        EXPECT_TRUE(property.getValue() == sample<T>(10));

        auto& fixedCopy = childAt<DAParameterValueDefinition<T>>(*copy, 3);
        EXPECT_EQ(fixedCopy.getDAName(), "Level");
        EXPECT_EQ(fixedCopy.getParameter(), "gain");
        EXPECT_EQ(fixedCopy.getIndex(), DAParameterIndex(2, 1));
        EXPECT_FALSE(fixedCopy.hasScript());
        EXPECT_TRUE(fixedCopy.getValue() == sample<T>(11));
        auto& scriptedCopy = childAt<DAParameterValueDefinition<T>>(*copy, 4);
        EXPECT_TRUE(scriptedCopy.hasScript());
        EXPECT_EQ(scriptedCopy.getScript(), "sv * 2");
        EXPECT_EQ(scriptedCopy.getIndex(), DAParameterIndex(0, 3));

        // Written again, the copy gives the same bytes (unique ids included).
        EXPECT_EQ(bytesOf(*copy), bytesOf(root));
    });
}

TEST(TypedStreamForms, ParameterDefinitionsOfEveryTypeCopyUnchanged)
{
    forEveryType([](auto tag) {
        using T = typename decltype(tag)::type;
        const ZynDataType type = zynDataTypeOf<T>();
        SCOPED_TRACE(getDataTypeName(type));
        DAParameterDefinition<T> original(0x160004, "gain", 0x11, 4, 0, "Cols", "", 1, sample<T>(1), sample<T>(2),
                                          sample<T>(3));
        VersionStream out(12);
        original.serialize(out);
        std::unique_ptr<DAParameterDefinitionBase> read(getTypeFactory(type)->createDAParameterDefinition());
        VersionStream in(12, out.bytes());
        read->deserialize(in);
        EXPECT_EQ(in.unread(), 0u);
        auto& typed = dynamic_cast<DAParameterDefinition<T>&>(*read);
        EXPECT_EQ(typed.getId(), 0x160004u);
        EXPECT_EQ(typed.getName(), "gain");
        EXPECT_EQ(typed.getFlags(), 0x11u);
        EXPECT_EQ(typed.getWidthOption(), "Cols");
        EXPECT_TRUE(typed.getMin() == sample<T>(1));
        EXPECT_TRUE(typed.getMax() == sample<T>(2));
        EXPECT_TRUE(typed.getDefault() == sample<T>(3));
        // Width 4 and height 0 make four elements, each the default.
        std::unique_ptr<DAParameterBase> parameter(typed.createParameter());
        EXPECT_EQ(parameter->getElementCount(), 4u);
        EXPECT_TRUE(parameter->isInPort());
        EXPECT_EQ(parameter->getValueAsZynValue(DAParameterIndex(3, 0)), ZynValue(sample<T>(3)));
    });
}

TEST(TypedStreamForms, ChildRecordsCarryMemberAndDataType)
{
    ZynObjectStructure root;
    root.addMember(new SVDefinition<float>(1, 0, "F", "", 0x10000, 7, 0.0f, 1.0f, 0.0f));
    root.addMember(new AttributeDefinition<ZynString>(2, "S", "", "", ""));
    root.addMember(new AttributeValueDefinition("Min", "3"));
    std::vector<unsigned char> bytes = bytesOf(root);
    // Member part of the root: no properties, empty condition and debug text, three children.
    const std::vector<unsigned char> head { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 3, 6 };
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + head.size()), head);
    std::unique_ptr<ZynObjectStructure> copy(root.clone());
    EXPECT_EQ(copy->getChildrenMap().at(1)->getMemberType(), 17);
    EXPECT_EQ(copy->getChildrenMap().at(1)->getMemberDataType(), STRING);
    auto& value = childAt<AttributeValueDefinition>(*copy, 2);
    EXPECT_EQ(value.getName(), "Min");
    EXPECT_EQ(value.getScript(), "3");
}

// A UByte state-variable definition record as older writers made it: no default instance
// flags before version 5, no property count in the bound records before version 9.
TEST(TypedStreamForms, OlderStateVariableLayoutsRead)
{
    for (unsigned int version : { 4u, 8u, 12u }) {
        SCOPED_TRACE(version);
        VersionStream in(version);
        in.writeZynUByte(UBYTE);
        in.writeZynULong(0);
        in.writeZynString("");
        in.writeZynString("");
        in.writeZynULong(0);
        in.writeZynULong(9);
        in.writeZynUWord(3);
        in.writeZynUWord(0);
        in.writeZynString("G");
        in.writeZynString("");
        in.writeZynULong(0x10000);
        if (version > 4)
            in.writeZynUWord(1);
        in.writeZynUByte(1);
        in.writeZynULong(0);
        // Bound records whose minimum and maximum fields differ from their value fields.
        for (unsigned char bound : { 2, 200 }) {
            in.writeZynUWord(0);
            in.writeZynString("");
            in.writeZynUByte(1);
            in.writeZynUByte(250);
            in.writeZynUByte(bound);
            in.writeZynULong(0);
            if (version > 8) {
                in.writeZynULong(1);
                in.writeZynString("k");
                ZynValue(5).serialize(in);
            }
        }
        in.writeZynUByte(7);
        std::unique_ptr<SVDefinitionBase> read(SVDefinitionBase::deserializeDefinition(in));
        auto& typed = dynamic_cast<SVDefinition<unsigned char>&>(*read);
        EXPECT_EQ(in.unread(), 0u);
        EXPECT_EQ(typed.getUniqueId(), 9u);
        EXPECT_EQ(typed.getDefaultInstanceFlags(), version > 4 ? 1 : 7);
        EXPECT_EQ(typed.getMin(), 2);
        EXPECT_EQ(typed.getMax(), 200);
        EXPECT_EQ(typed.getDefault(), 7);
        EXPECT_TRUE(typed.areEnumsSet());
        EXPECT_FALSE(typed.hasOwnEnums()) << "an empty own list reads back as none";
    }
}

TEST(TypedStreamForms, UnknownDataTypesAndShortRecordsFail)
{
    using Reader = std::function<void(ZynStream&)>;
    const Reader readers[] = {
        [](ZynStream& s) { delete SVDefinitionBase::deserializeDefinition(s); },
        [](ZynStream& s) { delete AttributeDefinitionBase::deserializeDefinition(s); },
        [](ZynStream& s) { delete DAParameterValueDefinitionBase::deserializeDefinition(s); },
        [](ZynStream& s) { delete PropertyInstanceDefinitionBase::deserializeDefinition(s); },
    };
    for (const Reader& read : readers) {
        for (unsigned char type : { 13, 124, 200 }) {
            VersionStream in(12, { type, 0, 0, 0, 0 });
            try {
                read(in);
                ADD_FAILURE() << "no failure for type " << int(type);
            } catch (const ZynStreamReadException& e) {
                EXPECT_STREQ(e.what(), "Stream read error");
            }
        }
        // A record cut short: the half-read definition is freed (the sanitizer checks).
        VersionStream cut(12, { UNITS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
        EXPECT_THROW(read(cut), ZynStreamReadException);
    }
    // A child record of member type 22 or 0 is refused.
    for (unsigned char memberType : { 0, 22 }) {
        VersionStream in(12, { 0, 0, 0, memberType });
        EXPECT_THROW(delete StructureNode::deserializeMember(in), ZynStreamReadException);
    }
}

TEST(TypedStreamForms, ParameterValueAndPropertyRecordLayouts)
{
    DAParameterValueDefinition<unsigned short> value("Level", "gain", DAParameterIndex(2, 1));
    value.setValue(0x1234);
    VersionStream out(12);
    DAParameterValueDefinitionBase::serializeDefinition(out, value);
    const std::vector<unsigned char> expected {
        UWORD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          // type, member part
        0, 0, 0, 5, 'L', 'e', 'v', 'e', 'l', 0, 0, 0, 4, 'g', 'a', 'i', 'n', // names
        0, 0, 0, 2, 0, 0, 0, 1, 0x12, 0x34, 0, 0, 0, 0, 0,                  // index, value, flag, script
    };
    EXPECT_EQ(out.bytes(), expected);

    // A has-script byte other than 1 reads as set.
    std::vector<unsigned char> scripted = expected;
    scripted[scripted.size() - 5] = 2;
    VersionStream in(12, scripted);
    std::unique_ptr<DAParameterValueDefinitionBase> read(DAParameterValueDefinitionBase::deserializeDefinition(in));
    EXPECT_TRUE(read->hasScript());

    PropertyInstanceDefinition<ZynUnits> units("N", true, "S", ZynUnits(1.5));
    VersionStream units12(12);
    PropertyInstanceDefinitionBase::serializeDefinition(units12, units);
    std::vector<unsigned char> bytes = units12.bytes();
    ASSERT_EQ(bytes.size(), 1u + 16u + 5u + 1u + 5u + 8u);
    EXPECT_EQ(bytes[0], UNITS);
    EXPECT_EQ(bytes[22], 1);
    EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 8, bytes.end()),
              (std::vector<unsigned char>{ 0x3F, 0xF8, 0, 0, 0, 0, 0, 0 }));
}

// Attribute records of streams before version 9 carry no attribute id of their own after
// the definition id.
TEST(TypedStreamForms, OlderAttributeRecordsRead)
{
    ZynObjectStructure written;
    written.addMember(new AttributeDefinition<unsigned char>(7, "Mode", 0, 9, 3));
    VersionStream stream(8);
    written.serialize(stream);
    stream.writeZynByte(1);
    stream.writeZynULong(1);
    stream.writeZynUWord(7);
    stream.writeZynString("Mode");
    for (unsigned char value : { 0, 9, 5 })
        stream.writeZynUByte(value);
    stream.writeZynULong(0);
    stream.writeZynUByte(0xAB);

    ZynObjectStructure read;
    read.deserializeStructure(stream, nullptr);
    std::unique_ptr<AttributeBase> attribute(read.deserializeAttribute(stream));
    EXPECT_EQ(attribute->getId(), 7);
    EXPECT_EQ(dynamic_cast<Attribute<unsigned char>&>(*attribute).getValue(), 5);
    EXPECT_EQ(attribute->getDefinition(), dynamic_cast<IAttributeDefinition*>(read.getDefinition(1)));
    EXPECT_EQ(stream.readZynUByte(), 0xAB);

    // A definition id that names no attribute definition.
    VersionStream wrong(12);
    written.serialize(wrong);
    wrong.writeZynByte(1);
    wrong.writeZynULong(5);
    ZynObjectStructure again;
    again.deserializeStructure(wrong, nullptr);
    try {
        delete again.deserializeAttribute(wrong);
        ADD_FAILURE() << "no exception";
    } catch (const VornException& e) {
        EXPECT_STREQ(e.what(), "Serialization error : Attribute definition not found.");
    }
}
