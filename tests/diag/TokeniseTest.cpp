#include "diag/Tokenise.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    tokenise(line, out);
    return out;
}

using W = std::vector<std::string>;

}

TEST(Tokenise, SplitsQuotesAndEndsAtLineFeed)
{
    const std::string dq = "\"";
    const std::string sq = "'";
    const struct {
        std::string line;
        W expected;
    } cases[] = {
        {"", {}},
        {" \t\v\f\a\b\r ", {}},
        {"  set  a   b ", {"set", "a", "b"}},
        {"abc\r\n", {"abc"}},
        {dq + "a b" + dq, {"a b"}},
        {sq + "a " + dq + "b" + dq + " c" + sq, {"a \"b\" c"}},
        {dq + "it's" + dq, {"it's"}},
        {dq + dq, {""}},
        {sq + sq, {""}},
        {"x " + dq + dq + " y", {"x", "", "y"}},
        {dq + "ab" + dq + "cd", {"ab", "cd"}},
        {"ab" + dq + "cd" + dq, {"ab", "cd"}},
        {"ab" + dq + dq, {"ab", ""}},
        {dq + "a" + dq + dq + "b" + dq, {"a", "b"}},
        {"a\\" + dq + "b", {"a\\"}},
        {"get " + dq + "abc", {"get"}},
        {"a b\nc d", {"a", "b"}},
        {"a " + dq + "b\nc" + dq, {"a"}},
        {"a\tb\vc\fd\ae\bf", {"a", "b", "c", "d", "e", "f"}},
        {std::string("a\0b \x80", 5), {std::string("a\0b", 3), "\x80"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words(c.line), c.expected) << c.line;
}

TEST(Tokenise, AppendsAfterWhatTheListHolds)
{
    W out {"first"};
    tokenise("a b", out);
    EXPECT_EQ(out, (W {"first", "a", "b"}));
}
