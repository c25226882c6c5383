#include "diag/ArgHandler.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Owner {
    std::vector<std::string> calls;
    IArgHandler::Code result = IArgHandler::kContinue;

    IArgHandler::Code Flag()
    {
        calls.push_back("flag");
        return result;
    }
    IArgHandler::Code Int(const int& v)
    {
        calls.push_back("int " + std::to_string(v));
        return IArgHandler::kContinue;
    }
    IArgHandler::Code Two(const int& a, const int& b)
    {
        calls.push_back("two " + std::to_string(a) + " " + std::to_string(b));
        return IArgHandler::kContinue;
    }
    IArgHandler::Code Float(const float& v)
    {
        calls.push_back("float " + ToString(v));
        return IArgHandler::kContinue;
    }
    IArgHandler::Code Text(const std::string& v)
    {
        calls.push_back("text " + v);
        return IArgHandler::kContinue;
    }
};

struct Table {
    std::ostringstream out;
    Owner owner;
    CompoundArgHandler commands {"tool", "", "[x]", "A tool.", out};

    Table()
    {
        commands.AddArgHandler(new StringArgHandler<Owner>("module", "", "<path>", "d", &owner, &Owner::Text));
        commands.AddArgHandler(new FlagArgHandler<Owner>("flag", "f", "d", &owner, &Owner::Flag));
        commands.AddArgHandler(new IntArgHandler<Owner>("n", "", "<n>", "d", &owner, &Owner::Int));
        commands.AddArgHandler(new TwoIntArgHandler<Owner>("at", "", "<r> <c>", "d", &owner, &Owner::Two));
        commands.AddArgHandler(new FloatArgHandler<Owner>("set", "", "<v>", "d", &owner, &Owner::Float));
        commands.AddHelpHandler(new FlagArgHandler<Owner>("--old", "", "d", &owner, &Owner::Flag));
        commands.AddHelpHandler(new FlagArgHandler<Owner>("--help", "-h", "d", &owner, &Owner::Flag));
    }
    IArgHandler::Code run(std::vector<std::string> words) { return commands.Handle(words); }
};

}

TEST(ArgHandler, MatchesWordsLeftToRight)
{
    Table t;
    EXPECT_EQ(t.run({}), IArgHandler::kContinue);
    EXPECT_EQ(t.run({"", "set", "f", "n", "0x10", "at", "1", "-2", "set", "1.5dB"}), IArgHandler::kContinue);
    // An empty word selects the first handler with an empty terse label; a label taken as an
    // argument is no command.
    EXPECT_EQ(t.owner.calls, (std::vector<std::string> {"text set", "flag", "int 16", "two 1 -2", "float 1.5000000000"}));
    EXPECT_EQ(t.out.str(), "");
}

TEST(ArgHandler, ReportsFailuresAndStopsTheLine)
{
    const struct {
        std::vector<std::string> words;
        std::string log;
    } cases[] = {
        {{"GET", "flag"}, "error: unrecognized argument GET\nTry: 'tool --help' for more information.\n"},
        {{"n"}, "error: n requires 1 additional argument.\n"},
        {{"at", "1"}, "error: at requires 2 additional arguments.\n"},
        {{"n", "abc", "flag"}, "Try: 'tool --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        Table t;
        testing::internal::CaptureStderr();
        EXPECT_EQ(t.run(c.words), IArgHandler::kError);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(t.out.str(), c.log) << c.words[0];
        EXPECT_TRUE(t.owner.calls.empty());
        if (c.words[0] == "n" && c.words.size() > 1) {
            EXPECT_NE(err.find("error: n could not convert 'abc' to the required type."), std::string::npos);
        }
    }
    Table done;
    done.owner.result = IArgHandler::kDone;
    EXPECT_EQ(done.run({"flag", "n", "1"}), IArgHandler::kDone);
    EXPECT_EQ(done.owner.calls.size(), 1u);
}

TEST(ArgHandler, ConvertsAsStreamExtractionDoes)
{
    TypedArgConverter<int> ints;
    const struct {
        const char* text;
        bool ok;
        int value;
    } intCases[] = {{"0x10", true, 16}, {"0X10", true, 0}, {"-3", true, -3}, {"7abc", true, 7}, {" 5", true, 5},
                    {"abc", false, 0},  {"", false, 0},    {"99999999999", false, 0}};
    for (const auto& c : intCases) {
        int v = -1;
        EXPECT_EQ(ints.Convert(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    TypedArgConverter<float> floats;
    float f = 0;
    EXPECT_TRUE(floats.Convert("1e-3", &f));
    EXPECT_FLOAT_EQ(f, 0.001f);
    EXPECT_TRUE(floats.Convert(".5", &f));
    EXPECT_FLOAT_EQ(f, 0.5f);
    EXPECT_TRUE(floats.Convert("1.5dB", &f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_FALSE(floats.Convert("x", &f));
    EXPECT_EQ(ToString(42), "42");
    EXPECT_EQ(ToString(-0.25f), "-0.2500000000");
}

TEST(ArgHandler, SimpleHandlersCheckTheirWordCount)
{
    Owner owner;
    IntArgHandler<Owner> one("n", "", "", "", &owner, &Owner::Int);
    TwoIntArgHandler<Owner> two("at", "", "", "", &owner, &Owner::Two);
    FlagArgHandler<Owner> flag("f", "", "", &owner, &Owner::Flag);
    testing::internal::CaptureStderr();
    EXPECT_EQ(one.Handle({"1", "2"}), IArgHandler::kError);
    EXPECT_EQ(two.Handle({"1"}), IArgHandler::kError);
    EXPECT_EQ(flag.Handle({"x"}), IArgHandler::kError);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error: n requires exactly one argument."), std::string::npos);
    EXPECT_NE(err.find("error: at requires exactly two arguments."), std::string::npos);
    EXPECT_NE(err.find("error: f takes no arguments."), std::string::npos);
    EXPECT_EQ(one.GetNumRequiredArgs(), 1);
    EXPECT_EQ(two.GetNumRequiredArgs(), 2);
    EXPECT_TRUE(owner.calls.empty());
}

TEST(ArgHandler, SoftWrapBreaksAtBlanksLineFeedsOrInsideLongWords)
{
    std::string text = "aaaa bbbb cccc";
    EXPECT_EQ(GetSoftWrapLine(text, 9), "aaaa bbbb");
    EXPECT_EQ(text, "cccc");
    text = "ab\ncd";
    EXPECT_EQ(GetSoftWrapLine(text, 9), "ab");
    EXPECT_EQ(text, "cd");
    text = "abcdefghijkl";
    EXPECT_EQ(GetSoftWrapLine(text, 5), "abcde");
    EXPECT_EQ(text, "fghijkl");
    text = "abcde fgh";
    EXPECT_EQ(GetSoftWrapLine(text, 5), "abcde");
    EXPECT_EQ(text, "fgh");
    EXPECT_EQ(SoftWrap("one two three", 7, 5, "> ", "  "), "> one two\n  three");
    EXPECT_EQ(SoftWrap("x\n\n\ty", 52, 52, "    ", "    "), "    x\n    \n    \ty");
}

TEST(ArgHandler, HelpEntriesShowLabelsUsagesAndWrappedDescriptions)
{
    std::ostringstream out;
    Owner owner;
    CompoundArgHandler c("tool", "", "[x]", "A tool.", out);
    c.AddHelpTopic("Topic");
    c.AddArgHandler(new StringArgHandler<Owner>("moduleid", "mid", "<id>", "Pick it.", &owner, &Owner::Text));
    EXPECT_EQ(c.GetHelp(), "\ntool\n    A tool.\n\nusage: \n    tool [x]\n\nTopic\n-----\n\n"
                           "    moduleid <id> (or mid <id>)\n        Pick it.\n\n");
}
