#include "diag/GroupStringCommand.h"
#include "diag/KWMessage.h"

#include <gtest/gtest.h>

namespace {

std::string parseOutput(KWMessage& m, bool* ok = nullptr)
{
    testing::internal::CaptureStdout();
    bool r = m.Parse();
    if (ok)
        *ok = r;
    return testing::internal::GetCapturedStdout();
}

}

TEST(KWMessage, ParsesTargetsValuesAndWritesThemBack)
{
    const struct {
        std::string text;
        KWMessage::KWCommand command;
        std::string path, object, sv, type;
        int kind;
        float value;
        std::string back;
    } cases[] = {
        {"set \"Main\\Ch1\\SV\\Gain\" \"-3.5\"", KWMessage::Set, "Main", "Ch1", "Gain", "", KWMessage::kNumber, -3.5f,
         "set \"Main\\Ch1\\SV\\Gain\" \"-3.5\""},
        {"get \"Main\\Ch1\\SV\\Gain\\f\"", KWMessage::Get, "Main", "Ch1", "Gain", "f", KWMessage::kNumber, 0.0f,
         "get \"Main\\Ch1\\SV\\Gain\\f\""},
        {"get \"A\\B\\C\\Obj\\SV\\Sv\"", KWMessage::Get, "A\\B\\C", "Obj", "Sv", "", KWMessage::kNumber, 0.0f,
         "get \"A\\B\\C\\Obj\\SV\\Sv\""},
        {"bump \"M\\O\\SV\\S\" \"\"5\"\"", KWMessage::Bump, "M", "O", "S", "", KWMessage::kNumber, 5.0f,
         "bump \"M\\O\\SV\\S\" \"5\""},
        {"set \"M\\O\\SV\\S\" \"\"", KWMessage::Set, "M", "O", "S", "", KWMessage::kNumber, 0.0f,
         "set \"M\\O\\SV\\S\" \"0\""},
        {"set \"M\\O\\SV\\S\" \"50%\"", KWMessage::Set, "M", "O", "S", "", KWMessage::kPercent, 50.0f,
         "set \"M\\O\\SV\\S\""},
        {"sub \"M\\O\\SV\\S\" \"abc\"", KWMessage::Sub, "M", "O", "S", "", KWMessage::kText, 0.0f,
         "sub \"M\\O\\SV\\S\" \"abc\""},
        {"sub \"M\\O\\SV\\S\" \"7\"", KWMessage::Sub, "M", "O", "S", "", KWMessage::kNumber, 7.0f,
         "sub \"M\\O\\SV\\S\""},
        {"setr \"M\\O\\SV\\S\" \"-\" \r\n", KWMessage::SetR, "M", "O", "S", "", KWMessage::kNumber, 0.0f,
         "setr \"M\\O\\SV\\S\""},
        {"get \"Main\\Ch1\\SV\\Gain  \"", KWMessage::Get, "Main", "Ch1", "Gain  ", "", KWMessage::kNumber, 0.0f,
         "get \"Main\\Ch1\\SV\\Gain  \""},
        {"SET \"M\\O\\SV\\S\" \"1\"", KWMessage::Invalid, "M", "O", "S", "", KWMessage::kNumber, 1.0f,
         " \"M\\O\\SV\\S\""},
    };
    for (const auto& c : cases) {
        KWMessage m(c.text);
        bool ok = false;
        EXPECT_EQ(parseOutput(m, &ok), "") << c.text;
        EXPECT_EQ(ok, c.command != KWMessage::Invalid) << c.text;
        EXPECT_EQ(m.getCommand(), c.command) << c.text;
        EXPECT_EQ(m.getPath(), c.path) << c.text;
        EXPECT_EQ(m.getObject(), c.object) << c.text;
        EXPECT_EQ(m.getSV(), c.sv) << c.text;
        EXPECT_EQ(m.getSVType(), c.type) << c.text;
        EXPECT_EQ(m.getType(), c.kind) << c.text;
        EXPECT_FLOAT_EQ(m.getValue(), c.value) << c.text;
        EXPECT_EQ(m.toString(), c.back) << c.text;
    }
}

TEST(KWMessage, ReportsTextsThatDoNotParse)
{
    KWMessage noTarget("set x 5");
    EXPECT_EQ(parseOutput(noTarget), "Unable to Parse Message: set x 5\n");
    EXPECT_FALSE(noTarget.isValid());

    KWMessage twoCharType("get \"Main\\Ch1\\SV\\Gain\\ab\"");
    EXPECT_EQ(parseOutput(twoCharType), "Unable to parse Target: Main\\Ch1\\SV\\Gain\\ab\n");
    EXPECT_EQ(twoCharType.getObject(), "");

    // The command word may hold quotes; the longest split wins.
    KWMessage glued("set\"a\\b\\SV\\c\"\"1\"");
    EXPECT_EQ(parseOutput(glued), "Unable to parse Target: 1\n");
    EXPECT_EQ(glued.getCommand(), KWMessage::Invalid);

    KWMessage built(KWMessage::Set, "P", "O", "S", "", std::string("on"));
    EXPECT_EQ(parseOutput(built), "Unable to parse Target: \n");
    EXPECT_EQ(built.getPath(), "P");
    EXPECT_EQ(built.toString(), "set \"P\\O\\SV\\S\" \"on\"");
    EXPECT_EQ(built.toStringNoType(), "set \"P\\O\\SV\\S\" \"on\"");
    EXPECT_EQ(built.toStringAT(), "set \"P\\O\\AT\\S\" \"on\"");

    KWMessage number(KWMessage::Set, "P", "O", "S", "f", 10000000.0f);
    EXPECT_EQ(number.toString(), "set \"P\\O\\SV\\S\\f\" \"1e+07\"");
    EXPECT_EQ(number.toStringAT(), "set \"P\\O\\AT\\S\\f\"");
}

TEST(KWMessage, CommandWordsMapBothWays)
{
    for (int n = 0; n <= 8; ++n) {
        auto command = static_cast<KWMessage::KWCommand>(n);
        EXPECT_EQ(KWMessage::StringToKWCommand(KWMessage::KWCommandToString(command)), command);
    }
    EXPECT_EQ(KWMessage::KWCommandToString(static_cast<KWMessage::KWCommand>(42)), "");
    EXPECT_EQ(KWMessage::StringToKWCommand("setx"), KWMessage::Invalid);
    EXPECT_TRUE(KWMessage::containsOnlyNumbers(" -1.5 "));
    EXPECT_TRUE(KWMessage::containsPercent("50%"));
    EXPECT_FALSE(KWMessage::containsPercent("50 %"));
}

TEST(GroupStringCommand, ParsesFieldsAndWritesThemBack)
{
    const struct {
        std::string text;
        bool ok;
        KWMessage::KWCommand command;
        unsigned group;
        std::string object, type;
        float value;
        bool on;
        std::string back;
    } cases[] = {
        {"set 3 Main\\Ch1\\SV\\Gain -6.5 GroupOn", true, KWMessage::Set, 3, "Ch1", "", -6.5f, true,
         "set 3 Main\\Ch1\\SV\\Gain -6.5 GroupOn"},
        {"set 3 Main\\Ch1\\SV\\Gain\\f 2 GroupOn", true, KWMessage::Set, 3, "Ch1", "f", 2.0f, true,
         "set 3 Main\\Ch1\\SV\\Gain\\f 2 GroupOn"},
        {"set 3 Main\\Ch1\\SV\\Gain GroupOff", true, KWMessage::Set, 3, "Ch1", "", 0.0f, false,
         "set 3 Main\\Ch1\\SV\\Gain 0 GroupOff"},
        {"set 3 Main\\Ch1\\SV\\Gain 1 grouPon", true, KWMessage::Set, 3, "Ch1", "", 1.0f, false,
         "set 3 Main\\Ch1\\SV\\Gain 1 GroupOff"},
        {"Set 1 M\\O\\SV\\S 1-2", true, KWMessage::Invalid, 1, "O", "", 1.0f, false, " 1 M\\O\\SV\\S 1 GroupOff"},
        {"set 3 Main\\Ch1\\SV\\Gain 1 GroupOn ", false, KWMessage::Invalid, 0, "", "", 0.0f, false,
         " 0 \\\\SV\\ 0 GroupOff"},
    };
    for (const auto& c : cases) {
        GroupStringCommand g(c.text);
        testing::internal::CaptureStdout();
        bool ok = g.Parse();
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(printed.empty(), c.ok) << c.text;
        EXPECT_EQ(g.getCommand(), c.command) << c.text;
        EXPECT_EQ(g.getGroupId(), c.group) << c.text;
        EXPECT_EQ(g.getObject(), c.object) << c.text;
        EXPECT_EQ(g.getSvType(), c.type) << c.text;
        EXPECT_FLOAT_EQ(g.getValue(), c.value) << c.text;
        EXPECT_EQ(g.isGroupOn(), c.on) << c.text;
        EXPECT_EQ(g.toString(), c.back) << c.text;
    }
    GroupStringCommand built(KWMessage::Bump, 2, "P", "O", "S", "", 0.5f, true);
    EXPECT_TRUE(built.Parse());
    EXPECT_EQ(built.toString(), "bump 2 P\\O\\SV\\S 0.5 GroupOn");
}
