#include "platform/core/Paths.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Paths, AbsolutePathsMoveBelowTheRoot)
{
    testsupport::TempRoot root;
    EXPECT_EQ(platform::hostPath("/mnt/nandfs/usr/config.db"), root.dir() + "/mnt/nandfs/usr/config.db");
    EXPECT_EQ(platform::hostPath("relative/file"), "relative/file");
    EXPECT_EQ(platform::hostPath(""), "");
}

TEST(Paths, NoRootLeavesPathsAsTheyAre)
{
    std::string before = platform::root();
    platform::setRoot("");
    EXPECT_EQ(platform::hostPath("/dev/ser5"), "/dev/ser5");
    platform::setRoot("/");
    EXPECT_EQ(platform::hostPath("/dev/ser5"), "/dev/ser5");
    platform::setRoot(before);
}

TEST(Paths, TrailingSlashesOfTheRootAreDropped)
{
    std::string before = platform::root();
    platform::setRoot("/tmp/x//");
    EXPECT_EQ(platform::hostPath("/a"), "/tmp/x/a");
    platform::setRoot(before);
}

struct Args {
    explicit Args(std::vector<std::string> a) : text(std::move(a))
    {
        for (auto& s : text)
            ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(text.size()); }
    std::vector<std::string> text;
    std::vector<char*> ptrs;
};

TEST(Paths, RootOptionIsTakenOutOfTheArguments)
{
    testsupport::TempRoot root;
    std::string before = platform::root();
    Args args({"model", "-node", "12", "-root", root.dir(), "-nodsp"});
    int argc = args.argc();
    std::string error;
    ASSERT_TRUE(platform::takeRootOption(argc, args.ptrs.data(), error));
    ASSERT_EQ(argc, 4);
    EXPECT_STREQ(args.ptrs[1], "-node");
    EXPECT_STREQ(args.ptrs[2], "12");
    EXPECT_STREQ(args.ptrs[3], "-nodsp");
    EXPECT_EQ(args.ptrs[4], nullptr);
    EXPECT_EQ(platform::root(), root.dir());
    platform::setRoot(before);
}

TEST(Paths, RootOptionErrors)
{
    for (auto argsText : std::vector<std::vector<std::string>>{{"p", "-root"}, {"p", "-root", "/no/such/folder/here"}}) {
        Args args(argsText);
        int argc = args.argc();
        std::string error;
        EXPECT_FALSE(platform::takeRootOption(argc, args.ptrs.data(), error));
        EXPECT_FALSE(error.empty());
    }
}

}
