// The binary design loader: the four sections of an image, staged and handed over only
// when the whole image was read.
#include "framework/xml/XmlDeserialiser.h"

#include "framework/objects/ZynObjectFactory.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

using namespace Vorn;

namespace {

// The smallest configuration record: a name in the stream's string form.
struct TestConfig {
    ZynString name;
    void deserialize(ZynStream& stream) { stream >> name; }
};

struct XmlDeserialiserTest : ::testing::Test {
    XmlDeserialiserTest() { Vorn::test::installDoubles(); }
    ~XmlDeserialiserTest() override
    {
        VDFactory::removeStructure(900);
        ZynObjectFactory::removeStructure(900);
    }

    // An image with one interface, one VD class and one PO class (both id 900) and two
    // configurations; `cut` bytes are dropped from its end.
    std::vector<unsigned char> image(unsigned int cut = 0)
    {
        ZynMemoryStream stream;
        stream << 1u;
        DeviceAbstractionInterface interface(300, "Img");
        interface.setProperty("channels", ZynValue(2u));
        interface.serialize(stream);
        Vorn::test::TestStructure structure;
        structure.svs = { { 1, "Gain", FLOAT32, SVBase::IN_PRESET, 11 } };
        stream << 1u << static_cast<unsigned short>(900) << ZynString("ImgVD");
        structure.serializeStructure(stream);
        stream << 1u << static_cast<unsigned short>(900) << ZynString("ImgPO");
        structure.serializeStructure(stream);
        stream << 2u << ZynString("first") << ZynString("second");
        std::vector<unsigned char> bytes(stream.getSize());
        stream.read(bytes.data(), stream.getSize());
        bytes.resize(bytes.size() - cut);
        return bytes;
    }

    bool registered() const
    {
        return VDFactory::getStructuresMap().count(900) || ZynObjectFactory::getStructuresMap().count(900);
    }

    DeviceAbstractionFactory factory;
    std::list<TestConfig> configurations{ TestConfig{ "kept" } };
};

TEST_F(XmlDeserialiserTest, WholeImageRegistersClassesAndAppendsConfigurations)
{
    const auto bytes = image();
    ASSERT_TRUE(XmlDeserialiser::loadXmlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), factory,
                                                   configurations));
    EXPECT_EQ(300u, factory.getInterface(ZynString("Img"))->getType());
    EXPECT_EQ(ZynValue(2u), factory.getInterface(ZynString("Img"))->getProperties().at("channels"));
    // A VD class and a PO class may share an id: they go to different factories.
    EXPECT_EQ(900, VDFactory::getClassID("ImgVD"));
    EXPECT_EQ(900, ZynObjectFactory::getClassID("ImgPO"));
    ASSERT_EQ(3u, configurations.size());
    EXPECT_EQ(ZynString("second"), configurations.back().name);
}

TEST_F(XmlDeserialiserTest, ShortOrEmptyImagesChangeNothing)
{
    const unsigned char one = 0;
    EXPECT_FALSE(XmlDeserialiser::loadXmlFromMemory(&one, 1, factory, configurations));

    const unsigned char zeros[16] = {};
    EXPECT_TRUE(XmlDeserialiser::loadXmlFromMemory(zeros, sizeof zeros, factory, configurations));
    EXPECT_THROW(XmlDeserialiser::loadXmlFromMemory(zeros, 0, factory, configurations), ZynStreamReadException);

    // Cut inside the last configuration, and inside the first section: nothing of the
    // image reaches the factories or the list.
    const unsigned int full = static_cast<unsigned int>(image().size());
    for (unsigned int cut : { 2u, full - 6 }) {
        const auto bytes = image(cut);
        EXPECT_THROW(XmlDeserialiser::loadXmlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()),
                                                        factory, configurations),
                     std::exception);
        EXPECT_FALSE(registered());
        EXPECT_THROW(factory.getInterface(ZynString("Img")), std::exception);
    }
    ASSERT_EQ(1u, configurations.size());
    EXPECT_EQ(ZynString("kept"), configurations.front().name);
}

}
