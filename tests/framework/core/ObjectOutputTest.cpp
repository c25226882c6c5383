#include "framework/core/ObjectOutput.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vorn;

namespace {
struct Line {
    ObjectOutputType type;
    unsigned int number;
    std::string text;
};

class Recorder : public ObjectOutputHandler {
public:
    Recorder() { ObjectOutput::_handler = this; }
    ~Recorder() override { ObjectOutput::_handler = &ObjectOutput::_defaultHandler; }
    void handleText(ObjectOutputType type, unsigned int number, const std::string& text) override
    {
        lines.push_back({ type, number, text });
    }
    std::vector<Line> lines;
};
}

TEST(ObjectOutput, DefaultHandlerPrefixes)
{
    struct Case {
        unsigned int type;
        unsigned int number;
        const char* text;
        const char* printed;
    } cases[] = {
        { 0, 12, "ready", "Object12 : ready\n" },
        { 0, 0, "text", "Object0 : text\n" },
        { 1, 3, "a\n", "SV    3 : a\n\n" },
        { 2, 1, "x", "CC    1 : x\n" },
        { 3, 2, "", "DSP   2 : \n" },
        { 4, 9, "bad file", "XML : bad file\n" },
        { 5, 0, "l", "Lua : l\n" },
        { 6, 0, "boot", "App : boot\n" },
        { 7, 0, "never", "" },
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        ObjectOutput::_defaultHandler.handleText(static_cast<ObjectOutputType>(c.type), c.number, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST(ObjectOutput, FlushDeliversOneTextAndUnflushedTextIsLost)
{
    Recorder rec;
    {
        ObjectOutput out(ObjectOutputType::SV, 3);
        out << "a" << std::endl;
        out << std::flush;
        out << "lost";
    }
    ASSERT_EQ(rec.lines.size(), 2u);
    EXPECT_EQ(rec.lines[0].type, ObjectOutputType::SV);
    EXPECT_EQ(rec.lines[0].number, 3u);
    EXPECT_EQ(rec.lines[0].text, "a\n");
    EXPECT_EQ(rec.lines[1].text, "") << "a flush of an empty buffer still calls the handler";
}

TEST(ObjectOutput, TypedWritesBecomeLines)
{
    Recorder rec;
    ObjectOutput out(ObjectOutputType::Object, 1);
    ZynbusOutputStream s(out);
    s.writeZynByte(-1);
    s.writeZynUByte(200);
    s.writeZynWord(-2);
    s.writeZynUWord(3);
    s.writeZynLong(-4);
    s.writeZynULong(5);
    s.writeZynLong64(-6);
    s.writeZynULong64(7);
    s.writeZynFloat32(1.5f);
    s.writeZynFloat64(1.0 / 3.0);
    s.writeZynString("name");
    s.writeZynBlock(ZynBlock(ByteString(5, 0)));
    s.writeZynBigBlock(ZynBigBlock(ByteString(2, 0)));
    std::vector<std::string> expected = { "ZynByte -1\n", "ZynUByte 200\n", "ZynWord -2\n", "ZynUWord 3\n",
                                          "ZynLong -4\n", "ZynULong 5\n", "ZynLong64 -6\n", "ZynULong64 7\n",
                                          "ZynFloat32 1.5\n", "ZynFloat64 0.333333\n", "ZynString name\n",
                                          "ZynBlock 5bytes\n", "ZynULong 2\n" };
    ASSERT_EQ(rec.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rec.lines[i].text, expected[i]);
}
