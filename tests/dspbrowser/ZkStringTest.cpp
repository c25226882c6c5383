#include <climits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dspbrowser/ZkMem.h"
#include "dspbrowser/ZkString.h"

using Kelverstone::String;

namespace {

std::vector<std::string> pieces(const Kelverstone::SinglyLinkedList<String>& list)
{
    std::vector<std::string> out;
    for (auto* n = list.Head(); n; n = n->next)
        out.emplace_back(n->value.c_str());
    return out;
}

Kelverstone::sMemStats entry(unsigned type)
{
    return Kelverstone::GetMemStats().entry[type];
}

}

TEST(TrackedAllocation, CountsLiveBlocksLargestRequestAndTotal)
{
    auto before = entry(3);
    void* first = Kelverstone::smalloc(100, static_cast<Kelverstone::eAllocType>(3));
    void* second = Kelverstone::smalloc(40, static_cast<Kelverstone::eAllocType>(3));
    Kelverstone::sfree(first, static_cast<Kelverstone::eAllocType>(3));
    auto after = entry(3);
    EXPECT_EQ(after.liveCount - before.liveCount, 1);
    EXPECT_EQ(after.largestRequest, std::max(100u, before.largestRequest));
    EXPECT_EQ(after.totalBytes - before.totalBytes, 140u);
    Kelverstone::sfree(second, static_cast<Kelverstone::eAllocType>(3));
}

TEST(TrackedAllocation, EdgesOfTheRecord)
{
    // A zero-byte block is a real block and is counted.
    auto before4 = entry(4);
    void* empty = Kelverstone::smalloc(0, static_cast<Kelverstone::eAllocType>(4));
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(entry(4).liveCount - before4.liveCount, 1);
    Kelverstone::sfree(empty, static_cast<Kelverstone::eAllocType>(4));

    // A type above 15 is counted as type 0.
    auto before0 = entry(0);
    void* block = Kelverstone::smalloc(8, static_cast<Kelverstone::eAllocType>(20));
    EXPECT_EQ(entry(0).liveCount - before0.liveCount, 1);
    Kelverstone::sfree(block, static_cast<Kelverstone::eAllocType>(20));

    // Freeing null still counts a release; the count may go below zero.
    auto before9 = entry(9);
    Kelverstone::sfree(nullptr, Kelverstone::kAllocHashList);
    EXPECT_EQ(entry(9).liveCount - before9.liveCount, -1);
    Kelverstone::incrementAllocType(0, Kelverstone::kAllocHashList);
}

TEST(TrackedAllocation, StaysExactUnderConcurrentUse)
{
    auto before = entry(5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i)
                Kelverstone::sfree(Kelverstone::smalloc(16, static_cast<Kelverstone::eAllocType>(5)),
                                   static_cast<Kelverstone::eAllocType>(5));
        });
    for (auto& t : threads)
        t.join();
    auto after = entry(5);
    EXPECT_EQ(after.liveCount, before.liveCount);
    EXPECT_EQ(after.totalBytes - before.totalBytes, 4u * 2000u * 16u);
}

TEST(KelverstoneString, SharesValuesAndFreesTheLastReference)
{
    String().value();  // the shared empty value lives from its first use on
    auto values = entry(Kelverstone::kAllocStringVal).liveCount;
    auto texts = entry(Kelverstone::kAllocStringText).liveCount;
    {
        String a("hello");
        String b = a;
        EXPECT_EQ(a.value(), b.value());
        EXPECT_EQ(a.value()->refCount.load(), 2);
        String& self = b;
        b = self;  // self-assignment keeps the value alive
        EXPECT_STREQ(b.c_str(), "hello");
        String c;
        EXPECT_EQ(c.value(), String().value());  // the shared empty value
        c = a;
        EXPECT_EQ(a.value()->refCount.load(), 3);
        EXPECT_EQ(entry(Kelverstone::kAllocStringVal).liveCount - values, 1);
        EXPECT_EQ(entry(Kelverstone::kAllocStringText).liveCount - texts, 1);
    }
    EXPECT_EQ(entry(Kelverstone::kAllocStringVal).liveCount, values);
    EXPECT_EQ(entry(Kelverstone::kAllocStringText).liveCount, texts);
}

TEST(KelverstoneString, ConstructionAndConcatenation)
{
    EXPECT_STREQ(String("abcdef", 3u).c_str(), "abc");
    EXPECT_EQ(String("abcdef", 3u).length(), 3u);
    EXPECT_STREQ(String(String("a"), String("b")).c_str(), "ab");
    EXPECT_STREQ(String(String("a"), "b").c_str(), "ab");
    EXPECT_STREQ(String("a", String("b")).c_str(), "ab");
    EXPECT_STREQ(String("a", "b").c_str(), "ab");
    EXPECT_STREQ(String(String("a"), String("/"), String("b")).c_str(), "a/b");
    EXPECT_TRUE(String("abc") < String("abd"));
    EXPECT_FALSE(String("abc") < String("abc"));
    EXPECT_TRUE("abc" == String("abc"));

    std::ostringstream out;
    out.width(6);
    out.fill('.');
    out << String("ab");
    EXPECT_EQ(out.str(), "....ab");
}

TEST(KelverstoneString, Joins)
{
    String comma(",");
    EXPECT_STREQ(String(std::vector<String>{String("a"), String("b"), String("c")}, comma).c_str(), "a,b,c");
    EXPECT_EQ(String(std::vector<String>{}, comma).value(), String().value());

    // One empty piece makes a new value of its own.
    String joined(std::vector<String>{String("")}, comma);
    EXPECT_STREQ(joined.c_str(), "");
    EXPECT_NE(joined.value(), String().value());
    EXPECT_EQ(joined.value()->refCount.load(), 1);

    Kelverstone::SinglyLinkedList<String> list;
    EXPECT_EQ(String(list, comma).value(), String().value());
    list.PushBack(String("x"));
    list.PushBack(String("y"));
    EXPECT_STREQ(String(list, String(" - ")).c_str(), "x - y");
}

TEST(KelverstoneString, RendersNumbers)
{
    struct Case {
        String actual;
        const char* expected;
    };
    const Case cases[] = {
        {String(0u, 0u), ""},
        {String(0u, 3u), "000"},
        {String(7, 3u), "007"},
        {String(-7, 3u), "-007"},
        {String(123, 1u), "123"},
        {String(INT_MIN, 1u), "-2147483648"},
        {String(4294967295u, 1u), "4294967295"},
        {String(5u, 15u), "0000000005"},
        {String(2.5f), "2.5"},
        {String(3.0f), "3"},
        {String(0.1f), "0.1000000015"},
        {String(2.5f, 2u), "2.50"},
        {String(-0.001f, 2u), "-0.00"},
        {String(1.25f, 1u), "1.3"},
        {String(-1.25f, 1u), "-1.3"},
        {String(-0.0f), "0"},
        {String(7.0f, 0u), "7"},
        {String(1e10f, 2u), "10000000000.00"},
        {String(1e30f), "1000000015047466219876688855040"},
        {String(-3e38f, 1u), "-300000000549775575777803994281145270272.0"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.actual.c_str(), c.expected);

    char buffer[11];
    EXPECT_STREQ(String::RenderUnsignedInt(42, buffer, 4), "0042");
    EXPECT_EQ(buffer[10], '\0');
}

TEST(KelverstoneString, Searches)
{
    String empty;
    EXPECT_EQ(empty.find('a'), String::npos);
    EXPECT_EQ(empty.rfind('a'), String::npos);

    String text("a/b/c");
    EXPECT_EQ(text.find('/'), 1u);
    EXPECT_EQ(text.rfind('/'), 3u);
    EXPECT_EQ(text.find(String(""), 0), 0u);
    EXPECT_EQ(text.find(String("b/c"), 1), 2u);
    EXPECT_EQ(text.find(String("b/c"), 3), String::npos);
    EXPECT_EQ(text.find(String("a"), 5), String::npos);
    EXPECT_EQ(text.find(String("a/b/c/"), 0), String::npos);
    EXPECT_STREQ(text.substr(2).c_str(), "b/c");
    EXPECT_STREQ(text.substr(2, 1).c_str(), "b");
    EXPECT_STREQ(text.substr(5).c_str(), "");
}

TEST(KelverstoneString, Splits)
{
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a,b", ",", {"a", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a,", ",", {"a", ""}},
        {"", ",", {""}},
        {"a,b", "", {"a,b"}},
        {"one::two", "::", {"one", "two"}},
        {"plain", ",", {"plain"}},
    };
    Kelverstone::SinglyLinkedList<String> list;
    list.PushBack(String("stale"));
    for (const Case& c : cases) {
        String(c.text).Split(String(c.separator), list);
        EXPECT_EQ(pieces(list), c.expected) << c.text;
        EXPECT_EQ(list.Count(), c.expected.size());
    }
}

TEST(KelverstoneString, LegalNamesAndUnits)
{
    EXPECT_FALSE(String("").IsLegalName());
    EXPECT_TRUE(String(std::string(63, 'a').c_str()).IsLegalName());
    EXPECT_FALSE(String(std::string(64, 'a').c_str()).IsLegalName());
    for (char c : std::string("/*<>&$#{}")) {
        std::string name = std::string("ab") + c + "cd";
        EXPECT_FALSE(String(name.c_str()).IsLegalName()) << name;
    }
    EXPECT_TRUE(String("Sample Rate").IsLegalName());
    EXPECT_STREQ(String::IllegalNameCharacters().c_str(), "/*<>&$#{}");

    EXPECT_TRUE(String("").IsLegalUnits());
    EXPECT_TRUE(String(std::string(63, 'u').c_str()).IsLegalUnits());
    EXPECT_FALSE(String(std::string(64, 'u').c_str()).IsLegalUnits());
}

TEST(KelverstoneString, SharedAcrossThreads)
{
    String shared("shared text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared] {
            for (int i = 0; i < 5000; ++i) {
                String copy = shared;
                String empty;
                (void)copy;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared.value()->refCount.load(), 1);
}
