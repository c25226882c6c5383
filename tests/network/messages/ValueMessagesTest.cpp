#include "network/messages/ValueMessages.h"
#include "tests/network/FreshTrace.h"
#include "tests/network/messages/TestBytes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zynbuslibrary;
using zbtest::hex;
using zbtest::payloadOf;
using zbtest::received;
using zbtest::toHex;

namespace {

const ZynbusAddressImpl SOURCE(0x0102, 3, 0x040506);
const ZynbusAddressImpl DESTINATION(0x0A0B, 1, 2);

ValueList ids(std::initializer_list<unsigned short> list)
{
    ValueList out;
    for (unsigned short id : list)
        out.add(BaseValueGroup(id));
    return out;
}

// Encodes the message, decodes it with class M and checks that it encodes the same payload.
template <class M>
std::unique_ptr<M> roundTrip(const M& built)
{
    bytes all;
    built.encode(all);
    std::unique_ptr<M> back(new M(all));
    EXPECT_EQ(toHex(payloadOf(*back)), toHex(payloadOf(built)));
    EXPECT_EQ(back->getFlags(), built.getFlags());
    EXPECT_EQ(back->getHeader().getMessageLength(), built.getHeader().getMessageLength());
    return back;
}

class ShortValueMessages : public testing::Test {
protected:
    void SetUp() override { nettest::captureOutput(); }
    void TearDown() override { testing::internal::GetCapturedStdout(); }
};

} // namespace

TEST(ValueMessageTest, BuiltPayloadsAndLengths)
{
    MultiSVGet empty(SOURCE, DESTINATION, ValueList());
    EXPECT_EQ(toHex(payloadOf(empty)), "00 00");
    EXPECT_EQ(empty.calculatePayloadLength(), 2u);
    EXPECT_EQ(empty.getHeader().getMessageLength(), 27u);

    ValueList one;
    one.add(SVInfo<unsigned short>(2, DT_UWORD, 0x1234));
    MultiSVSet set(SOURCE, DESTINATION, one);
    EXPECT_EQ(toHex(payloadOf(set)), "00 01 00 02 03 12 34");
    EXPECT_EQ(set.getHeader().getMessageLength(), 32u);
    EXPECT_EQ(set.getFlags(), 0);
    MultiSVSetInformation setInfo(SOURCE, DESTINATION, one);
    EXPECT_EQ(toHex(payloadOf(setInfo)), "00 01 00 02 03 12 34");
    EXPECT_EQ(setInfo.getFlags(), FLAG_INFORMATION);

    EXPECT_EQ(toHex(payloadOf(MultiSVGet(SOURCE, DESTINATION, ids({1, 2})))), "00 02 00 01 00 02");
    EXPECT_EQ(toHex(payloadOf(MultiSVGetPercent(SOURCE, DESTINATION, ids({7})))), "00 01 00 07");

    ValueList percent;
    percent.add(SVIDValue(5, 32767));
    EXPECT_EQ(toHex(payloadOf(MultiSVGetPercentInformation(SOURCE, DESTINATION, percent))), "00 01 00 05 7F FF");
    EXPECT_EQ(toHex(payloadOf(MultiSVSetPercent(SOURCE, DESTINATION, percent))), "00 01 00 05 7F FF");
    EXPECT_EQ(toHex(payloadOf(MultiSVBumpPercent(SOURCE, DESTINATION, percent))), "00 01 00 05 7F FF");

    SVIDValueStringList texts;
    texts.add(SVIDValueString(1, STRING("ab")));
    MultiSVGetValueStringInformation textInfo(SOURCE, DESTINATION, texts);
    EXPECT_EQ(toHex(payloadOf(textInfo)), "00 01 00 01 00 06 00 61 00 62 00 00");
    EXPECT_EQ(textInfo.calculatePayloadLength(), 12u);
    // The request carries the ids only.
    MultiSVGetValueString textRequest(SOURCE, DESTINATION, texts);
    EXPECT_EQ(toHex(payloadOf(textRequest)), "00 01 00 01");
    EXPECT_EQ(textRequest.getHeader().getMessageLength(), 29u);

    ValueList step;
    step.add(SVInfo<float>(3, DT_FLOAT32, -1.0f));
    EXPECT_EQ(toHex(payloadOf(MultiSVBump(SOURCE, DESTINATION, step))), "00 01 00 03 06 BF 80 00 00");
    EXPECT_EQ(MultiSVBumpInformation(SOURCE, DESTINATION, step).getFlags(), FLAG_INFORMATION);
}

TEST(ValueMessageTest, EveryFormDecodesWhatItsBuilderWrote)
{
    ValueList typed;
    typed.add(SVInfo<int>(1, DT_LONG, -5));
    typed.add(SVInfo<STRING>(2, DT_STRING, STRING("\xE2\x82\xAC")));
    typed.add(SVInfo<BLOCK>(3, DT_BLOCK, BLOCK(hex("01 02"))));
    typed.add(SVInfo<double>(4, DT_FLOAT64, 0.25));
    ValueList words;
    words.add(SVIDValue(9, 0xFFFF));
    SVIDValueStringList texts;
    texts.add(SVIDValueString(4, STRING("x")));

    roundTrip(MultiSVSet(SOURCE, DESTINATION, typed));
    roundTrip(MultiSVSetInformation(SOURCE, DESTINATION, typed));
    roundTrip(MultiSVGet(SOURCE, DESTINATION, ids({1, 2, 3})));
    roundTrip(MultiSVGetInformation(SOURCE, DESTINATION, typed));
    roundTrip(MultiSVGetPercent(SOURCE, DESTINATION, ids({4})));
    roundTrip(MultiSVGetPercentInformation(SOURCE, DESTINATION, words));
    roundTrip(MultiSVSetPercent(SOURCE, DESTINATION, words));
    roundTrip(MultiSVSetPercentInformation(SOURCE, DESTINATION, words));
    roundTrip(MultiSVGetValueStringInformation(SOURCE, DESTINATION, texts));
    roundTrip(MultiSVBump(SOURCE, DESTINATION, typed));
    roundTrip(MultiSVBumpInformation(SOURCE, DESTINATION, typed));
    roundTrip(MultiSVBumpPercent(SOURCE, DESTINATION, words));
    auto bump = roundTrip(MultiSVBumpPercentInformation(SOURCE, DESTINATION, words));
    EXPECT_EQ(dynamic_cast<SVIDValue*>(bump->getEntryAt(0))->getValue(), 65535);

    auto request = roundTrip(MultiSVGetValueString(SOURCE, DESTINATION, texts));
    ASSERT_EQ(request->getEntryCount(), 1);
    EXPECT_EQ(request->getEntryAt(0)->getID(), 4);
    EXPECT_EQ(request->getEntryAt(0)->getValue(), "");

    // A set request decodes with the information form into equal entries.
    bytes all;
    MultiSVSet(SOURCE, DESTINATION, typed).encode(all);
    MultiSVSetInformation info(all);
    ASSERT_EQ(info.getEntryCount(), 4);
    EXPECT_EQ(info.getEntryAt(0)->getDataType(), DT_LONG);
    EXPECT_EQ(dynamic_cast<SVInfo<int>*>(info.getEntryAt(0))->getValue(), -5);
    EXPECT_EQ(dynamic_cast<SVInfo<STRING>*>(info.getEntryAt(1))->getValue(), "\xE2\x82\xAC");
    EXPECT_EQ(dynamic_cast<SVInfo<BLOCK>*>(info.getEntryAt(2))->getValue().getData(), hex("01 02"));
    EXPECT_EQ(dynamic_cast<SVInfo<double>*>(info.getEntryAt(3))->getValue(), 0.25);
    EXPECT_EQ(info.getSourceAddress(), SOURCE);
    EXPECT_EQ(info.getDestinationAddress(), DESTINATION);
}

TEST(ValueMessageTest, DecodesReceivedPayloads)
{
    MultiSVGet trailing(received(MSG_MULTI_SV_GET, 0, hex("00 00 01 02 03")));
    EXPECT_EQ(trailing.getEntryCount(), 0);
    EXPECT_THROW(trailing.getEntryAt(0), std::out_of_range);

    MultiSVGet withSession(received(MSG_MULTI_SV_GET, 0, hex("00 02 00 0A 00 0B"), true));
    EXPECT_EQ(withSession.getHeader().getHeaderLength(), 27);
    ASSERT_EQ(withSession.getEntryCount(), 2);
    EXPECT_EQ(withSession.getEntryAt(1)->getID(), 0x0B);

    // An entry of an unknown data type is skipped; the count is still read in full.
    MultiSVSetInformation skipped(received(MSG_MULTI_SV_SET, 0, hex("00 02 00 01 14 00 02 01 05")));
    ASSERT_EQ(skipped.getEntryCount(), 1);
    EXPECT_EQ(skipped.getEntryAt(0)->getID(), 2);

    MultiSVGetValueStringInformation text(
        received(MSG_MULTI_SV_GET_VALUE_STRING, FLAG_INFORMATION, hex("00 01 00 01 00 06 00 61 00 62 00 00")));
    EXPECT_EQ(text.getEntryAt(0)->getValue(), "ab");

    MultiSVGetPercentInformation percent(received(MSG_MULTI_SV_GET_PERCENT, FLAG_INFORMATION, hex("00 01 00 05 7F FF")));
    EXPECT_EQ(dynamic_cast<SVIDValue*>(percent.getEntryAt(0))->getValue(), 32767);
}

TEST_F(ShortValueMessages, ValueMessagesRejectShortPayloads)
{
    EXPECT_THROW(MultiSVGet(received(MSG_MULTI_SV_GET, 0, hex("00 03 00 01 00 02"))), NetworkException);
    EXPECT_THROW(MultiSVSetInformation(received(MSG_MULTI_SV_SET, 0, hex("00 01 00 01 08 00 09 01"))),
                 NetworkException);
    EXPECT_THROW(MultiSVSetPercent(received(MSG_MULTI_SV_SET_PERCENT, 0, hex("00 01 00 01 00"))), NetworkException);
    EXPECT_THROW(MultiSVGetValueStringInformation(received(MSG_MULTI_SV_GET_VALUE_STRING, 4, hex("00 01 00 01 00"))),
                 NetworkException);
    EXPECT_THROW(MultiSVGet(hex("02 19 00 00")), NetworkException);
}

TEST(ValueMessageTest, BuiltMessageOwnsCopies)
{
    ValueList mine;
    mine.add(SVInfo<int>(1, DT_LONG, 10));
    {
        MultiSVSet set(SOURCE, DESTINATION, mine);
        dynamic_cast<SVInfo<int>*>(mine.getObjectAt(0))->setValue(11);
        EXPECT_EQ(dynamic_cast<SVInfo<int>*>(set.getEntryAt(0))->getValue(), 10);
    }
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(dynamic_cast<SVInfo<int>*>(mine.getObjectAt(0))->getValue(), 11);
}

TEST(MultiObjectSVSetTest, PayloadAndAccessors)
{
    ObjectCollection none;
    MultiObjectSVSetInformation empty(SOURCE, DESTINATION, none);
    EXPECT_EQ(toHex(payloadOf(empty)), "00 00");
    EXPECT_EQ(empty.calculatePayloadLength(), 2u);

    ValueList entries;
    entries.add(SVInfo<unsigned short>(5, DT_UWORD, 0x1234));
    entries.add(SVInfo<unsigned char>(6, DT_UBYTE, 0x7F));
    ObjectCollection objects;
    objects.add(0x123, entries);
    MultiObjectSVSetInformation info(SOURCE, DESTINATION, objects);
    EXPECT_EQ(toHex(payloadOf(info)), "00 01 00 00 01 23 00 02 00 05 03 12 34 00 06 01 7F");
    EXPECT_EQ(info.calculatePayloadLength(), 17u);
    EXPECT_EQ(info.getFlags(), FLAG_INFORMATION);
    MultiObjectSVSet request(SOURCE, DESTINATION, objects);
    EXPECT_EQ(request.getFlags(), 0);

    auto back = roundTrip(info);
    ASSERT_EQ(back->getObjectCount(), 1);
    EXPECT_EQ(back->getObjectAddress(0), 0x123u);
    EXPECT_EQ(back->getObjectEntryCount(0), 2);
    EXPECT_EQ(dynamic_cast<SVInfo<unsigned char>*>(back->getEntryAt(0, 1))->getValue(), 0x7F);
    EXPECT_THROW(back->getEntryAt(0, 2), std::out_of_range);
    EXPECT_THROW(back->getObjectAddress(1), std::out_of_range);
    roundTrip(request);

    // An entry of data type 20: the bytes after its type byte are the next entry.
    MultiObjectSVSetInformation skipped(
        received(MSG_MULTI_OBJECT_SV_SET, 0, hex("00 01 00 00 00 07 00 02 00 01 14 00 02 01 05")));
    ASSERT_EQ(skipped.getObjectEntryCount(0), 1);
    EXPECT_EQ(skipped.getEntryAt(0, 0)->getID(), 2);
}

// A decoded message builds its objects, lists and entries in memory it frees as a whole.
// Entries of every kind, lists grown past the room set aside for them, moves and copies
// taken out of the message and a payload that takes several blocks stay whole after the
// message is gone; a payload cut short inside an object keeps the objects before it.
TEST(MultiObjectSVSetTest, DecodedObjectsOutliveTheMessageInCopiesAndMoves)
{
    const auto entriesOf = [](unsigned int object, unsigned short count) {
        ValueList entries;
        for (unsigned short i = 0; i < count; ++i) {
            switch ((object + i) % 5) {
            case 0: entries.add(SVInfo<unsigned short>(i, DT_UWORD, static_cast<unsigned short>(object + i))); break;
            case 1: entries.add(SVInfo<float>(i, DT_FLOAT32, 0.5f * i)); break;
            case 2: entries.add(SVInfo<STRING>(i, DT_STRING, STRING("a text longer than any small buffer"))); break;
            case 3: entries.add(SVInfo<BLOCK>(i, DT_BLOCK, BLOCK(bytes(40, static_cast<unsigned char>(i))))); break;
            default: entries.add(SVInfo<long long>(i, DT_LONG64, -static_cast<long long>(object) * i)); break;
            }
        }
        return entries;
    };
    for (unsigned int objectCount : { 1u, 10u, 400u }) {
        ObjectCollection objects;
        for (unsigned int object = 0; object < objectCount; ++object) {
            ValueList entries = entriesOf(object, static_cast<unsigned short>(1 + object % 12));
            objects.add(0x10000 + object, entries);
        }
        const MultiObjectSVSetInformation built(SOURCE, DESTINATION, objects);
        bytes wire;
        built.encode(wire);

        std::unique_ptr<MultiObjectSVSetInformation> decoded(new MultiObjectSVSetInformation(wire));
        ASSERT_EQ(decoded->getObjectCount(), objectCount);
        EXPECT_TRUE(payloadOf(*decoded) == payloadOf(built)) << objectCount;

        ObjectCollection copied(decoded->getObjects());
        ValueList& first = decoded->getObjects().getObjectAt(0)->getValueGroups();
        ValueList moved(std::move(first));
        ValueList grown(entriesOf(7, 3));
        ValueList& last = decoded->getObjects().getObjectAt(static_cast<unsigned short>(objectCount - 1))->getValueGroups();
        for (unsigned short i = 0; i < 40; ++i)
            last.add(SVInfo<int>(i, DT_LONG, i));
        const bytes lastWire = [&] {
            bytes out;
            last.encode(out);
            return out;
        }();
        decoded.reset();

        EXPECT_TRUE(payloadOf(MultiObjectSVSetInformation(SOURCE, DESTINATION, copied)) == payloadOf(built))
            << objectCount;
        bytes movedWire, firstWire;
        moved.encode(movedWire);
        ValueList firstEntries = entriesOf(0, 1);
        firstEntries.encode(firstWire);
        EXPECT_TRUE(movedWire == firstWire) << objectCount;
        ValueList lastEntries = entriesOf(objectCount - 1, static_cast<unsigned short>(1 + (objectCount - 1) % 12));
        for (unsigned short i = 0; i < 40; ++i)
            lastEntries.add(SVInfo<int>(i, DT_LONG, i));
        bytes expectedLast;
        lastEntries.encode(expectedLast);
        EXPECT_TRUE(lastWire == expectedLast) << objectCount;
    }

    // Decoding into a message that holds objects already: a payload cut inside its second
    // object adds the first and not the second.
    ObjectCollection two;
    ValueList a = entriesOf(1, 3), b = entriesOf(2, 4);
    two.add(0x21, a);
    two.add(0x22, b);
    bytes wire;
    MultiObjectSVSetInformation(SOURCE, DESTINATION, two).encode(wire);
    MultiObjectSVSetInformation target(wire);
    wire.resize(wire.size() - 3);
    nettest::captureOutput();
    EXPECT_THROW(target.decodePayload(wire), NetworkException);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(target.getObjectCount(), 3);
    EXPECT_EQ(target.getObjectAddress(2), 0x21u);
    EXPECT_EQ(target.getObjectEntryCount(2), 3);
}

TEST_F(ShortValueMessages, MultiObjectSVSetRejectsShortPayloads)
{
    for (const char* payload : {"00 01 00 00 00 07 00 01", "00 02 00 00 00 07 00 00", "00 01 00 00 00 07 00 01 00 01 0C 00 00 00 05 01",
                                "00 01 00 00"})
        EXPECT_THROW(MultiObjectSVSetInformation(received(MSG_MULTI_OBJECT_SV_SET, 0, hex(payload))), NetworkException)
            << payload;
}

TEST(PackMultiObjectSVSetTest, GroupsRunsAndDropsRepeats)
{
    PackMultiObjectSVSet packer;
    EXPECT_EQ(packer.getCurrentObject(), PackMultiObjectSVSet::OBJECT_UNDEFINED);
    const unsigned int object = (10u << 24) | 7u;
    unsigned short sv = 5;
    packer.addSVInfo(object, sv, DT_UWORD, 0x1234);
    packer.addSVInfo(object, sv, DT_UWORD, 0x1234);
    EXPECT_EQ(packer.getEntryCount(), 1);
    packer.addSVInfo(object, sv, DT_UWORD, 0x1235);
    EXPECT_EQ(packer.getEntryCount(), 2);
    EXPECT_EQ(packer.getVirtualDeviceId(), 10);
    EXPECT_EQ(packer.getCurrentObject(), 7u);

    // Floats compare as numbers: NaN never repeats; a value cut to the type's width does.
    unsigned short f = 6;
    packer.addSVInfo(object, f, DT_FLOAT32, std::nan(""));
    packer.addSVInfo(object, f, DT_FLOAT32, std::nan(""));
    EXPECT_EQ(packer.getEntryCount(), 4);
    unsigned short b = 7;
    packer.addSVInfo(object, b, DT_UBYTE, 0x101);
    packer.addSVInfo(object, b, DT_UBYTE, 0x201);
    EXPECT_EQ(packer.getEntryCount(), 5);
    // Strings and blocks are always kept.
    unsigned short s = 8;
    packer.addSVInfo(object, s, DT_STRING, STRING("a"));
    packer.addSVInfo(object, s, DT_STRING, STRING("a"));
    packer.addSVInfo(object, s, DT_BIGBLOCK, BLOCK(hex("01")));
    EXPECT_EQ(packer.getEntryCount(), 8);

    // A type the overload does not take adds nothing but closes the previous run.
    unsigned short other = 1;
    EXPECT_FALSE(packer.addSVInfo(8u, other, DT_FLOAT32, 3));
    EXPECT_EQ(packer.getEntryCount(), 8);
    EXPECT_EQ(packer.getFinishedObjects().size(), 1u);
    EXPECT_TRUE(packer.getCurrentList().empty());

    packer.addSVInfo(8u, other, DT_LONG64, -1LL);
    packer.addSVInfo(object, sv, DT_UWORD, 1); // back to the first object: a third record
    ObjectCollection out = packer.finaliseAndClearPayload();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.getObjectAt(0)->getID(), 7u);
    EXPECT_EQ(out.getObjectAt(0)->getValueGroups().size(), 8u);
    EXPECT_EQ(out.getObjectAt(1)->getID(), 8u);
    EXPECT_EQ(out.getObjectAt(2)->getID(), 7u);
    auto* big = dynamic_cast<SVInfo<BIGBLOCK>*>(out.getObjectAt(0)->getValueGroups().getObjectAt(7));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->getDataType(), DT_BIGBLOCK);
    EXPECT_EQ(packer.getEntryCount(), 0);
    EXPECT_TRUE(packer.getFinishedObjects().empty());
    EXPECT_EQ(packer.getCurrentObject(), PackMultiObjectSVSet::OBJECT_UNDEFINED);

    packer.finalisePayload();
    EXPECT_TRUE(packer.getFinishedObjects().empty());
}

TEST(PackMultiObjectSVSetTest, ReportsFullAtOneHundredAndKeepsPacking)
{
    PackMultiObjectSVSet packer;
    for (unsigned short sv = 0; sv < 99; ++sv)
        EXPECT_FALSE(packer.addSVInfo(1u, sv, DT_LONG, sv));
    unsigned short last = 99;
    EXPECT_TRUE(packer.addSVInfo(1u, last, DT_LONG, 99));
    unsigned short extra = 100;
    EXPECT_TRUE(packer.addSVInfo(1u, extra, DT_LONG, 100));
    EXPECT_EQ(packer.getEntryCount(), 101);
    packer.clearPayload();
    EXPECT_EQ(packer.getEntryCount(), 0);
    EXPECT_EQ(packer.getCurrentList().size(), 101u);
}
