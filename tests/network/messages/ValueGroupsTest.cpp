#include "network/messages/EventLogInfo.h"
#include "network/messages/ListEntries.h"
#include "network/messages/SVClasses.h"
#include "network/messages/ValueGroups.h"
#include "network/messages/VenueTable.h"
#include "tests/network/FreshTrace.h"
#include "tests/network/messages/TestBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VANTLE_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTLE_TEST_LSAN 1
#endif
#endif
#ifdef VANTLE_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

using namespace zynbuslibrary;
using zbtest::hex;
using zbtest::toHex;

namespace {

template <class G>
std::string wire(const G& group)
{
    bytes out;
    group.encode(out);
    EXPECT_EQ(out.size(), group.getObjectSize());
    return toHex(out);
}

} // namespace

TEST(TypedEntryTest, WireFormsAndSizes)
{
    EXPECT_EQ(wire(SVInfo<float>(0x0102, DT_FLOAT32, 1.0f)), "01 02 06 3F 80 00 00");
    EXPECT_EQ(wire(SVInfo<double>(1, DT_FLOAT64, 1.0)), "00 01 07 3F F0 00 00 00 00 00 00");
    EXPECT_EQ(wire(SVInfo<unsigned short>(5, DT_UWORD, 0x1234)), "00 05 03 12 34");
    EXPECT_EQ(wire(SVInfo<char>(5, DT_BYTE, -1)), "00 05 00 FF");
    EXPECT_EQ(wire(SVInfo<long long>(5, DT_LONG64, -2)), "00 05 0A FF FF FF FF FF FF FF FE");
    EXPECT_EQ(wire(SVInfo<BLOCK>(1, DT_BLOCK, BLOCK(hex("0A 0B")))), "00 01 08 00 02 0A 0B");
    EXPECT_EQ(wire(SVInfo<BIGBLOCK>(7, DT_BIGBLOCK, BIGBLOCK(hex("01 02 03")))), "00 07 0C 00 00 00 03 01 02 03");
    EXPECT_EQ(wire(SVInfo<STRING>(5, DT_STRING, STRING("abc"))), "00 05 09 00 08 00 61 00 62 00 63 00 00");
    EXPECT_EQ(wire(AttributeInfo<int>(0x0102, DT_LONG, -2)), "01 02 04 FF FF FF FE");
    EXPECT_EQ(wire(AttributeInfo<unsigned int>(7, DT_ULONG, 258)), "00 07 05 00 00 01 02");
    EXPECT_EQ(wire(SVIDValue(5, 32767)), "00 05 7F FF");
    EXPECT_EQ(wire(SVIDValueString(1, STRING("ab"))), "00 01 00 06 00 61 00 62 00 00");
    EXPECT_EQ(wire(StoreID<STRING>(DT_STRING, STRING())), "09 00 02 00 00");
    EXPECT_EQ(wire(StoreID<unsigned short>(DT_UWORD, 0x1234)), "03 12 34");
    EXPECT_EQ(wire(BaseValueGroup(3)), "00 03");
}

TEST(TypedEntryTest, DecodeReadsTheIdOnlyAndCopiesAreDeep)
{
    SVInfo<int> entry;
    unsigned int position = 0;
    entry.decode(hex("00 09 04 00 00 00 01"), position);
    EXPECT_EQ(entry.getID(), 9);
    EXPECT_EQ(position, 2u);

    SVInfo<STRING> text(4, DT_STRING, STRING("x"));
    std::unique_ptr<BaseValueGroup> copy(text.copy());
    text.setValue(STRING("changed"));
    auto* typed = dynamic_cast<SVInfo<STRING>*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getValue(), "x");
    EXPECT_EQ(typed->getDataType(), DT_STRING);
}

TEST(ValueFactoryTest, ReadsEveryTypeAndSkipsUnknownOnes)
{
    bytes buffer = hex("00 01 00 FF"                          // BYTE -1
                       "00 02 01 C8"                          // UBYTE 200
                       "00 03 02 FF FE"                       // WORD -2
                       "00 04 05 00 00 01 02"                 // ULONG 258
                       "00 05 06 3F 80 00 00"                 // FLOAT32 1
                       "00 06 0B 80 00 00 00 00 00 00 01"     // ULONG64
                       "00 07 7E"                             // unknown type: nothing more read
                       "00 08 09 00 04 00 41 00 00"           // STRING "A"
                       "00 09 0C 00 00 00 01 05");            // BIGBLOCK
    ValueList list;
    unsigned int position = 0;
    while (position < buffer.size())
        SVInfoFactory::createAndAdd(buffer, position, list);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(dynamic_cast<SVInfo<char>*>(list.getObjectAt(0))->getValue(), -1);
    EXPECT_EQ(dynamic_cast<SVInfo<unsigned char>*>(list.getObjectAt(1))->getValue(), 200);
    EXPECT_EQ(dynamic_cast<SVInfo<short>*>(list.getObjectAt(2))->getValue(), -2);
    EXPECT_EQ(dynamic_cast<SVInfo<unsigned int>*>(list.getObjectAt(3))->getValue(), 258u);
    EXPECT_EQ(dynamic_cast<SVInfo<float>*>(list.getObjectAt(4))->getValue(), 1.0f);
    EXPECT_EQ(dynamic_cast<SVInfo<unsigned long long>*>(list.getObjectAt(5))->getValue(), 0x8000000000000001ull);
    EXPECT_EQ(list.getObjectAt(6)->getID(), 8);
    EXPECT_EQ(dynamic_cast<SVInfo<STRING>*>(list.getObjectAt(6))->getValue(), "A");
    EXPECT_EQ(dynamic_cast<SVInfo<BIGBLOCK>*>(list.getObjectAt(7))->getValue().getData(), hex("05"));

    ValueList attributes;
    position = 0;
    AttributeInfoFactory::createAndAdd(hex("00 01 7E 00 02"), position, attributes);
    EXPECT_EQ(position, 3u);
    EXPECT_TRUE(attributes.empty());
    AttributeInfoFactory::createAndAdd(hex("00 01 03 00 05"), position = 0, attributes);
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_NE(dynamic_cast<AttributeInfo<unsigned short>*>(attributes.getObjectAt(0)), nullptr);
}

TEST(ValueFactoryTest, ShortEntryFailsAndKeepsThePosition)
{
    nettest::captureOutput();
    for (const char* text : {"00 01", "00 01 04 00 00", "00 01 08 00 05 01 02", "00 01 09 00 08 00 41"}) {
        ValueList list;
        unsigned int position = 0;
        EXPECT_THROW(SVInfoFactory::createAndAdd(hex(text), position, list), NetworkException) << text;
        EXPECT_EQ(position, 0u);
        EXPECT_TRUE(list.empty());
    }
    testing::internal::GetCapturedStdout();
}

TEST(ValueListTest, EncodeDecodeCopyAndShortInput)
{
    ValueList ids;
    EXPECT_EQ(wire(ids), "00 00");
    ids.add(BaseValueGroup(3));
    ids.add(BaseValueGroup(4));
    bytes out;
    ids.encode(out);
    EXPECT_EQ(toHex(out), "00 02 00 03 00 04");

    ValueList back;
    back.add(BaseValueGroup(1));
    unsigned int position = 0;
    back.decode(out, position);
    ASSERT_EQ(back.size(), 3u); // decoding appends
    EXPECT_EQ(back.getObjectAt(1)->getID(), 3);
    EXPECT_EQ(back.getObjectAt(2)->getID(), 4);

    back.deepCopy(ids);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back.getObjectAt(0)->getID(), 1);
    EXPECT_EQ(back.getObjectAt(4)->getID(), 4);
    EXPECT_THROW(back.getObjectAt(5), std::out_of_range);

    // A count promising more than the buffer holds: the complete entries stay.
    ValueList partial;
    position = 0;
    nettest::captureOutput();
    EXPECT_THROW(partial.decode(hex("00 03 00 01 00 02 00"), position), NetworkException);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(partial.size(), 2u);

    ValueGroupsImpl<BaseDataTypeValue, unsigned char> small;
    EXPECT_EQ(wire(small), "00");
}

// A list writes its numeric entries straight into the buffer and hands the rest to the
// entries' own encode: the bytes are the entries' own, whatever the mix.
TEST(ValueListTest, ListBytesAreTheEntriesOwnInAnyMix)
{
    ValueList list;
    list.add(SVInfo<char>(1, DT_BYTE, -2));
    list.add(SVInfo<unsigned char>(2, DT_UBYTE, 0xFE));
    list.add(SVInfo<short>(3, DT_WORD, -300));
    list.add(SVInfo<unsigned short>(4, DT_UWORD, 0xBEEF));
    list.add(SVInfo<int>(5, DT_LONG, -70000));
    list.add(SVInfo<unsigned int>(6, DT_ULONG, 0xDEADBEEF));
    list.add(SVInfo<float>(7, DT_FLOAT32, -0.5f));
    list.add(SVInfo<double>(8, DT_FLOAT64, 1e300));
    list.add(SVInfo<long long>(9, DT_LONG64, -1234567890123LL));
    list.add(SVInfo<unsigned long long>(10, DT_ULONG64, 0xFEDCBA9876543210ULL));
    list.add(AttributeInfo<int>(11, DT_LONG, 7));
    list.add(SVIDValue(12, 0x7FFF));
    list.add(SVInfo<STRING>(13, DT_STRING, STRING("ab")));
    list.add(SVInfo<int>(14, DT_LONG, 1));
    list.add(BaseValueGroup(15));
    list.add(SVInfo<BLOCK>(16, DT_BLOCK, BLOCK(hex("01"))));
    list.add(SVInfo<unsigned short>(17, DT_UWORD, 2));
    bytes expected = hex("00 11");
    for (const BaseValueGroup* e : list.entries())
        e->encode(expected);
    bytes out = hex("AA");
    list.encode(out);
    EXPECT_EQ(toHex(out), "AA " + toHex(expected));
    EXPECT_EQ(out.size(), 1 + list.getObjectSize());
}

// Decoded entries are built in one block the list owns, and on the heap once that is used
// up (text and blocks take more room than numbers); the list ends both kinds, and copies
// and moves of it stay whole after the original is gone.
TEST(ValueListTest, DecodedEntriesOutliveTheirSourceInCopiesAndMoves)
{
    ValueList built;
    for (unsigned short i = 0; i < 30; ++i) {
        if (i % 3 == 0)
            built.add(SVInfo<STRING>(i, DT_STRING, STRING("a text longer than any small buffer holds")));
        else if (i % 3 == 1)
            built.add(SVInfo<BLOCK>(i, DT_BLOCK, BLOCK(bytes(40, static_cast<unsigned char>(i)))));
        else
            built.add(SVInfo<long long>(i, DT_LONG64, -i));
    }
    bytes encoded;
    built.encode(encoded);
    unsigned int position = 2;
    std::unique_ptr<ValueList> decoded(new ValueList());
    decoded->reserveFor(30, encoded, position, 3, TYPED_ENTRY_BYTES);
    for (int i = 0; i < 30; ++i)
        SVInfoFactory::createAndAdd(encoded, position, *decoded);
    ASSERT_EQ(position, encoded.size());

    ValueList copy(*decoded);
    ValueList moved(std::move(*decoded));
    EXPECT_TRUE(decoded->empty());
    decoded.reset();
    bytes fromCopy, fromMoved;
    copy.encode(fromCopy);
    moved.encode(fromMoved);
    EXPECT_EQ(toHex(fromCopy), toHex(encoded));
    EXPECT_EQ(toHex(fromMoved), toHex(encoded));
    EXPECT_EQ(dynamic_cast<SVInfo<long long>*>(moved.getObjectAt(29))->getValue(), -29);

    // Cleared and filled again from the heap.
    moved.clearCollection();
    moved.add(SVInfo<int>(1, DT_LONG, 1));
    EXPECT_EQ(wire(moved), "00 01 00 01 04 00 00 00 01");
}

TEST(ValueListTest, ListsTooLongForTheirCountAreRefused)
{
    ValueGroupsImpl<BaseDataTypeValue, unsigned char> small;
    for (int i = 0; i < 256; ++i)
        small.append(new VenueRecallAction<unsigned short>(1, 2, 3));
    ValueList big;
    for (int i = 0; i < 65536; ++i)
        big.append(new BaseValueGroup(1));
    bytes out = hex("AA");
    nettest::captureOutput();
    EXPECT_THROW(small.encode(out), NetworkException);
    EXPECT_THROW(big.encode(out), NetworkException);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, hex("AA"));
    big.clearCollection();
    EXPECT_TRUE(big.empty());
}

TEST(CollectionTest, ItemsEncodeWithTheirKeysAndOwnCopies)
{
    SVCollection attributes;
    EXPECT_EQ(attributes.getObjectSize(), 2u);
    ValueList one;
    one.add(AttributeInfo<unsigned char>(1, DT_UBYTE, 5));
    attributes.add(9, one);
    one.clearCollection(); // the collection keeps its own copy
    bytes out;
    attributes.encode(out);
    EXPECT_EQ(toHex(out), "00 01 00 09 00 01 00 01 01 05");
    EXPECT_EQ(attributes.getObjectSize(), out.size());

    ObjectCollection objects;
    objects.add(66051, new ObjectCollection::Item(66051));
    out.clear();
    objects.encode(out);
    EXPECT_EQ(toHex(out), "00 01 00 01 02 03 00 00");
    EXPECT_EQ(objects.getObjectSize(), 8u);

    // add(id, item) keeps the item's own id.
    objects.add(1, new ObjectCollection::Item(2));
    EXPECT_EQ(objects.getObjectAt(1)->getID(), 2u);

    ObjectCollection copy(objects);
    objects.clear();
    out.clear();
    objects.encode(out);
    EXPECT_EQ(toHex(out), "00 00");
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_THROW(copy.getObjectAt(2), std::out_of_range);
}

TEST(ListEntryTest, WireFormsRoundTrip)
{
    EXPECT_EQ(wire(VDInfo(2, 0x0105)), "02 01 05");
    EXPECT_EQ(wire(ObjectListInfo(258, 7)), "00 00 01 02 00 07");
    EXPECT_EQ(wire(SVListInfo(3, 7)), "00 03 00 07");
    EXPECT_EQ(wire(ShortSubscriptionInfo(9, 10)), "00 09 00 0A");
    EXPECT_EQ(wire(SubscriptionInfo(3, ZynbusAddressImpl(0x0102, 0, 0), 3, 100)),
              "00 03 00 01 02 00 00 00 00 00 03 00 00 00 00 64");
    NetworkInfo info(false, 0xC0A80114, 0xFFFFFF00, 0xC0A80101);
    std::string iface = wire(NetworkInfoInterface(0xFFFF, 1, info));
    EXPECT_EQ(iface.substr(0, 14), "00 00 FF FF 01");

    // Reserved fields are carried through decode and copy.
    SubscriptionInfo entry;
    unsigned int position = 0;
    entry.decode(hex("00 03 AA 00 05 01 00 02 03 00 04 BB CC CC 00 32"), position);
    EXPECT_EQ(position, 16u);
    std::unique_ptr<SubscriptionInfo> copy(entry.copy());
    EXPECT_EQ(copy->reserved1, 0xAA);
    EXPECT_EQ(copy->reserved3, 0xCCCC);
    EXPECT_EQ(copy->subscriberAddress, ZynbusAddressImpl(5, 1, 0x203));
    EXPECT_EQ(copy->period, 50);

    VDInfoList list;
    position = 0;
    list.decode(hex("00 00 FF"), position);
    EXPECT_EQ(position, 2u);
    EXPECT_TRUE(list.empty());
}

TEST(ListEntryTest, PairedListsStopAtTheShorterList)
{
    VDInfoList vds = makeVDInfoList({1, 2, 3}, {10, 20});
    ASSERT_EQ(vds.size(), 2u);
    EXPECT_EQ(vds.getObjectAt(1)->vdId, 2);
    EXPECT_EQ(vds.getObjectAt(1)->classId, 20);
    EXPECT_EQ(makeObjectListInfoList({5}, {2, 3}).size(), 1u);
    EXPECT_EQ(makeSVListInfoList({}, {1}).size(), 0u);
    SVIDValueList words = makeSVIDValueList({1, 2}, {32767});
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(dynamic_cast<SVIDValue*>(words.getObjectAt(0))->getValue(), 32767);
    EXPECT_EQ(makeSVIDValueStringList({1, 2, 3}, {STRING("a"), STRING("b")}).size(), 2u);
}

TEST(VenueTableTest, AddDeleteValidateAndPrint)
{
    VenueTable table;
    EXPECT_EQ(table.getRecallDataType(), DT_UWORD);
    EXPECT_TRUE(table.validate());
    nettest::captureOutput();
    table.vPrintVenueTable();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-------------------------------------------------------\nNumber of Venue Ids = 0\n");

    LocalAction a(2, STRING(), 0, LOCAL_ACTION_PRESET);
    EXPECT_TRUE(table.addLocalAction(1, a));
    EXPECT_TRUE(table.addLocalAction(1, a));
    EXPECT_EQ(table.getLocalActions(1)->size(), 1u);
    LocalAction otherVd(2, STRING(), 1, LOCAL_ACTION_PRESET);
    table.addLocalAction(1, otherVd);
    EXPECT_EQ(table.getLocalActions(1)->size(), 2u);

    EXPECT_FALSE(table.deleteLocalAction(7, a));
    EXPECT_TRUE(table.deleteLocalAction(1, a));
    EXPECT_TRUE(table.deleteLocalAction(1, otherVd));
    EXPECT_EQ(table.getLocalActions(1), nullptr);

    VenueTable text(DT_STRING);
    text.addLocalAction(3, LocalAction(0, STRING("%s%n"), 4, 7));
    EXPECT_FALSE(text.validate());
    nettest::captureOutput();
    text.vPrintVenueTable();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-------------------------------------------------------\nNumber of Venue Ids = 1\n"
              "Venue Recall Id 3\n\tLocal Recall String = %s%n\n\tVD Id = 4\n\tLocal Action = Unknown !!\n");
}

TEST(VenueMappingsTest, WireFormAndTableConversion)
{
    VenueTable table;
    table.addLocalAction(1, LocalAction(2, STRING(), 0, LOCAL_ACTION_PRESET));
    VenueRecallMappings mappings(table);
    EXPECT_EQ(wire(mappings), "00 01 03 00 01 01 00 02 00 04");
    EXPECT_EQ(wire(VenueRecallMappings(DT_STRING)), "00 00 09");

    VenueTable text(DT_STRING);
    text.addLocalAction(1, LocalAction(0, STRING("x"), 2, LOCAL_ACTION_SCENE));
    EXPECT_EQ(wire(VenueRecallMappings(text)), "00 01 09 00 01 01 00 04 00 78 00 00 02 02");

    // Type 1 reads numeric actions; type 5 reads only the first three bytes.
    VenueRecallMappings ones;
    unsigned int position = 0;
    ones.decode(hex("00 01 01 00 01 01 00 02 00 04"), position);
    EXPECT_EQ(position, 10u);
    ASSERT_EQ(ones.size(), 1u);
    VenueTable fromOnes = ones.toVenueTable();
    EXPECT_EQ(fromOnes.getRecallDataType(), DT_UWORD);
    EXPECT_EQ(fromOnes.getLocalActions(1)->at(0), LocalAction(2, STRING(), 0, LOCAL_ACTION_PRESET));

    VenueRecallMappings fives;
    position = 0;
    fives.decode(hex("00 01 05 00 01 01 00 02 00 04"), position);
    EXPECT_EQ(position, 3u);
    EXPECT_TRUE(fives.empty());

    VenueRecallMappings back;
    position = 0;
    back.decode(hex("00 01 09 00 01 01 00 04 00 78 00 00 02 02"), position);
    VenueTable rebuilt = back.toVenueTable();
    EXPECT_EQ(rebuilt.getRecallDataType(), DT_STRING);
    EXPECT_EQ(rebuilt.getLocalActions(1)->at(0), LocalAction(0, STRING("x"), 2, LOCAL_ACTION_SCENE));
}

TEST(VenueMappingsTest, MoreThan255ActionsAreRefused)
{
    VenueTable table;
    for (unsigned short i = 0; i < 256; ++i)
        table.addLocalAction(1, LocalAction(i, STRING(), 0, 0));
    VenueRecallMappings mappings(table);
    bytes out;
    nettest::captureOutput();
    EXPECT_THROW(mappings.encode(out), NetworkException);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.empty());
}

TEST(EventLogInfoTest, WireFormXmlAndShortInput)
{
    EventLogInfo entry(0x10006, 32795, 2, 1, STRING("12:00:00"), STRING("2014-01-01"), STRING(), BLOCK());
    bytes out;
    entry.encode(out);
    EXPECT_EQ(out.size(), 59u);
    EXPECT_EQ(entry.getObjectSize(), 59u);
    EXPECT_EQ(toHex(bytes(out.begin(), out.begin() + 9)), "00 06 80 1B 02 00 00 00 01");
    EventLogInfo back;
    unsigned int position = 0;
    back.decode(out, position);
    EXPECT_EQ(back, entry);
    EXPECT_EQ(position, 59u);

    EventLogInfoList empty;
    EXPECT_EQ(wire(empty), "00 00");

    EventLogInfo withBytes(1, 7, 2, 9, STRING("t"), STRING("d"), STRING("i"), BLOCK(hex("0A 14")));
    std::ostringstream xml;
    withBytes.getEventAsXml(5, xml);
    EXPECT_EQ(xml.str(), "<Event Node=\"5\" ID=\"7\" Category=\"1\" Priority=\"2\" Sequence=\"9\" Date=\"d\" "
                         "Time=\"t\" Info=\"i\" Additional=\"10 20\"/>");

    out.clear();
    withBytes.encode(out);
    out.pop_back(); // the additional bytes run past the end
    position = 0;
    nettest::captureOutput();
    EXPECT_THROW(back.decode(out, position), NetworkException);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(back, entry);
}

TEST(SVClassesTest, LookupAndLifecycle)
{
    EXPECT_EQ(SVClasses::instance(), nullptr);
    SVClasses::initialize();
    SVClasses* first = SVClasses::instance();
    ASSERT_NE(first, nullptr);
    SVClasses::initialize();
    EXPECT_EQ(SVClasses::instance(), first);
    struct Case {
        unsigned short id;
        const char* name;
    } cases[] = {
        {5, "SVClassGain"},   {768, "SVClassGain"},   {106, "SVClassGain"},  {179, "vmk reserves 179 - 250"},
        {200, "not found"},   {38, "not found"},      {251, "not found"},    {1250, "not found"},
        {1249, "1050 - 1249 Reserved for AVB"},       {691, "SVOutputModeKMw"}, {0, "SVClassOnOff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(first->getSVClassName(c.id), c.name) << c.id;
    SVClasses::uninitialize();
    EXPECT_EQ(SVClasses::instance(), nullptr);
    SVClasses::uninitialize();
    SVClasses::initialize();
    EXPECT_NE(SVClasses::instance(), nullptr);
    SVClasses::uninitialize();
}

TEST(SmallObjectPoolTest, EntriesAreReusedWithinAThreadAndMayEndOnAnother)
{
    // A released entry's block serves the next entry of its size on the same thread.
    auto* first = new SVInfo<int>(1, DT_LONG, 5);
    void* block = first;
    delete first;
    auto* second = new SVInfo<unsigned int>(2, DT_ULONG, 6);
    EXPECT_EQ(static_cast<void*>(second), block);
    EXPECT_EQ(wire(*second), "00 02 05 00 00 00 06");

    // Entries made on one thread end on another, and more than a list keeps go back to
    // the heap: every entry stays whole until it ends.
    std::vector<BaseValueGroup*> made;
    std::thread maker([&made] {
        for (unsigned short i = 0; i < SmallObjectPool::KEPT_PER_SIZE + 100; ++i)
            made.push_back(new SVInfo<STRING>(i, DT_STRING, STRING("entry " + std::to_string(i))));
    });
    maker.join();
    for (BaseValueGroup* entry : made) {
        auto* typed = dynamic_cast<SVInfo<STRING>*>(entry);
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->getValue(), STRING("entry " + std::to_string(typed->getID())));
        delete entry;
    }
    delete second;

    // Objects beyond the largest pooled size come from the heap.
    void* large = SmallObjectPool::allocate(SmallObjectPool::LARGEST + 1);
    EXPECT_NE(large, nullptr);
    SmallObjectPool::release(large, SmallObjectPool::LARGEST + 1);
}

#ifdef VANTLE_TEST_LSAN
TEST(SmallObjectPoolTest, BlocksWaitingInAListAreNoLeak)
{
    // Several blocks of one size wait in the list; the leak checker must still reach each.
    std::vector<BaseValueGroup*> made;
    for (int i = 0; i < 4; ++i)
        made.push_back(new SVInfo<double>(static_cast<unsigned short>(i), DT_FLOAT64, i));
    for (BaseValueGroup* entry : made)
        delete entry;
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
}
#endif
