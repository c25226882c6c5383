#include "programs/tethermux/File.h"

#include "tests/programs/tethermux/BridgeFixture.h"
#include "tests/support/TempRoot.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tethermux::File;
namespace fs = std::filesystem;

std::string host(const std::string& unitPath)
{
    return platform::hostPath(unitPath);
}

mode_t modeOf(const std::string& unitPath)
{
    struct stat st {};
    ::stat(host(unitPath).c_str(), &st);
    return st.st_mode & 07777;
}

TEST(FilePaths, NamesParentsAndChildren)
{
    struct Case {
        const char* path;
        const char* name;
        const char* upToLastSlash;
    };
    const Case cases[] = {
        { "/mnt/nandfs/a.txt", "a.txt", "/mnt/nandfs" },
        { "/mnt", "mnt", "/" },
        { "/", "", "/" },
        { "plain", "plain", "plain" },
        { "/a/b/", "", "/a/b" },
        { "", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        File f(c.path);
        EXPECT_EQ(c.name, f.getFileName());
        EXPECT_EQ(c.upToLastSlash, f.getPathUpToLastSlash());
        EXPECT_EQ(File(c.upToLastSlash), f.getParentDirectory());
    }
    EXPECT_EQ("/mnt/x", File("/mnt").getChildFile("x").getFullPathName());
    EXPECT_EQ("/mnt/x", File("/mnt/").getChildFile("x").getFullPathName());
    EXPECT_EQ("/x", File("").getChildFile("x").getFullPathName());
    EXPECT_EQ("/abs", File("/mnt").getChildFile("/abs").getFullPathName());
    EXPECT_EQ("~home", File("/mnt").getChildFile("~home").getFullPathName());
    EXPECT_NE(File("a/"), File("a"));
}

TEST(FileEmptyPath, HasFixedAnswers)
{
    testsupport::TempRoot root;
    File empty("");
    std::vector<File> children;
    EXPECT_FALSE(empty.exists());
    EXPECT_TRUE(empty.isDirectory());
    EXPECT_TRUE(empty.deleteFile());
    EXPECT_TRUE(empty.createDirectory());
    EXPECT_FALSE(empty.hasWriteAccess());
    EXPECT_FALSE(empty.create());
    EXPECT_EQ(0, empty.findChildFiles(children));
}

TEST(FileQueries, OnAMissingEntry)
{
    testsupport::TempRoot root;
    root.write("/mnt/sdfs/.keep", "");
    File missing("/mnt/sdfs/none");
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(0, missing.getSize());
    EXPECT_EQ(0, missing.getLastAccessTime().toMilliseconds());
    EXPECT_EQ(0, missing.getLastModificationTime().toMilliseconds());
    EXPECT_EQ(0, missing.getCreationTime().toMilliseconds());
    EXPECT_TRUE(missing.hasWriteAccess()); // its folder's permission
}

TEST(FileChanges, CreateDirectoryMakesEveryMissingAncestor)
{
    testsupport::TempRoot root;
    EXPECT_TRUE(File("/mnt/a/b/c/").createDirectory());
    EXPECT_TRUE(fs::is_directory(host("/mnt/a/b/c")));
    // A relative path whose first part is missing has no parent to make.
    EXPECT_FALSE(File("missing-first/b").createDirectory());

    root.write("/mnt/file", "x");
    EXPECT_FALSE(File("/mnt/file").createDirectory());
    EXPECT_TRUE(File("/mnt/file").create());
    EXPECT_EQ("x", root.read("/mnt/file"));
    EXPECT_TRUE(File("/mnt/a").create()); // a folder is there: nothing made
    EXPECT_TRUE(fs::is_directory(host("/mnt/a")));
}

TEST(FileChanges, DeleteAndDeleteRecursively)
{
    testsupport::TempRoot root;
    root.write("/t/a", "1");
    root.write("/t/sub/b", "2");
    EXPECT_FALSE(File("/t").deleteFile());
    EXPECT_TRUE(File("/t/none").deleteFile());
    EXPECT_TRUE(File("/t").deleteRecursively());
    EXPECT_FALSE(fs::exists(host("/t")));
}

TEST(FileListing, ChildrenAndADanglingLink)
{
    testsupport::TempRoot root;
    root.write("/mnt/one", "1");
    std::vector<File> children;
    EXPECT_EQ(1, File("/mnt/").findChildFiles(children));
    ASSERT_EQ(1u, children.size());
    EXPECT_EQ("/mnt//one", children[0].getFullPathName());

    // A dangling link ends the listing where it is met.
    fs::create_symlink(root.dir() + "/nowhere", host("/mnt/broken"));
    children.clear();
    int count = File("/mnt").findChildFiles(children);
    EXPECT_LE(count, 1);
    EXPECT_EQ(static_cast<size_t>(count), children.size());
}

TEST(FileCopy, CopiesBytesAndModeAndKeepsTheSourceOnFailure)
{
    testsupport::TempRoot root;
    tethermuxtest::ConsoleCapture console;
    root.write("/mnt/src", "contents");
    ::chmod(host("/mnt/src").c_str(), 0640);
    File src("/mnt/src");
    EXPECT_TRUE(src.copyFileTo(File("/mnt/dst")));
    EXPECT_EQ("contents", root.read("/mnt/dst"));
    EXPECT_EQ(0640u, modeOf("/mnt/dst"));
    EXPECT_TRUE(src.copyFileTo(src));
    EXPECT_TRUE(src.moveFileTo(src));
    EXPECT_EQ("contents", root.read("/mnt/src"));

    EXPECT_FALSE(src.copyFileTo(File("/mnt/missing/dst")));
    EXPECT_EQ("copy: failed to open destination file /mnt/missing/dst\n", console.text());
    EXPECT_EQ("contents", root.read("/mnt/src"));

    root.write("/mnt/full/x", "x");
    EXPECT_FALSE(src.moveFileTo(File("/mnt/full")));
    EXPECT_EQ("contents", root.read("/mnt/src"));
}

TEST(FileCopy, AReadErrorFailsTheCopy)
{
    testsupport::TempRoot root;
    tethermuxtest::ConsoleCapture console;
    root.write("/mnt/folder/x", "x");
    // A folder opens but cannot be read: no empty "copy" counts as success.
    File folder("/mnt/folder");
    EXPECT_FALSE(folder.native_copyFile("/mnt/folder", "/mnt/out"));
    EXPECT_EQ("copy: failed to read source file\n", console.text());
}

TEST(FileCopy, FolderTreesAndNotIntoThemselves)
{
    testsupport::TempRoot root;
    root.write("/mnt/tree/a", "A");
    root.write("/mnt/tree/sub/b", "B");
    EXPECT_TRUE(File("/mnt/tree").copyDirectoryTo(File("/mnt/copy")));
    EXPECT_EQ("A", root.read("/mnt/copy/a"));
    EXPECT_EQ("B", root.read("/mnt/copy/sub/b"));
    EXPECT_FALSE(File("/mnt/tree").copyDirectoryTo(File("/mnt/tree/sub/again")));
    EXPECT_FALSE(fs::exists(host("/mnt/tree/sub/again")));
    // Other spellings of a path inside the tree (repeated separators, "." steps, a link).
    fs::create_directory_symlink(host("/mnt/tree/sub"), host("/mnt/link"));
    for (const char* inside : {"/mnt//tree/sub/again", "/mnt/./tree/again", "/mnt/tree/./", "/mnt/link/again"}) {
        EXPECT_FALSE(File("/mnt/tree").copyDirectoryTo(File(inside))) << inside;
        EXPECT_FALSE(fs::exists(host("/mnt/tree/sub/again"))) << inside;
        EXPECT_FALSE(fs::exists(host("/mnt/tree/again"))) << inside;
    }
    EXPECT_FALSE(File("/mnt/tree/a").copyDirectoryTo(File("/mnt/x")));

    // A NUL byte in a path names nothing (cut there, it would name the root).
    File nul(std::string("/\0/mnt", 7));
    EXPECT_FALSE(nul.exists());
    nul.deleteRecursively();
    EXPECT_FALSE(nul.copyDirectoryTo(File("/mnt/out")));
    EXPECT_EQ("A", root.read("/mnt/tree/a"));
}

// A folder of the root that lies on another file system (a memory file system).
class CrossDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = "/dev/shm/vantle-xdev-XXXXXX";
        if (!fs::is_directory("/dev/shm") || !::mkdtemp(pattern.data()))
            GTEST_SKIP() << "no second file system";
        other_ = pattern;
        struct stat a {}, b {};
        ::stat(root_.dir().c_str(), &a);
        ::stat(other_.c_str(), &b);
        if (a.st_dev == b.st_dev)
            GTEST_SKIP() << "no second file system";
        fs::create_directories(host("/mnt"));
        fs::create_symlink(other_, host("/mnt/sdfs"));
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!other_.empty()) {
            fs::permissions(other_, fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(other_, ec);
        }
    }

    testsupport::TempRoot root_;
    std::string other_;
};

TEST_F(CrossDevice, AFolderMoveCopiesTheTreeAndThenRemovesTheSource)
{
    root_.write("/mnt/nandfs/tree/a", "A");
    root_.write("/mnt/nandfs/tree/sub/b", "B");
    EXPECT_TRUE(File("/mnt/nandfs/tree").moveFileTo(File("/mnt/sdfs/tree")));
    EXPECT_EQ("A", root_.read("/mnt/sdfs/tree/a"));
    EXPECT_EQ("B", root_.read("/mnt/sdfs/tree/sub/b"));
    EXPECT_FALSE(fs::exists(host("/mnt/nandfs/tree")));
}

TEST_F(CrossDevice, AFailedCopyNeverDeletesTheSource)
{
    root_.write("/mnt/nandfs/file", "keep me");
    EXPECT_FALSE(File("/mnt/nandfs/file").moveFileTo(File("/mnt/sdfs/missing/file")));
    EXPECT_EQ("keep me", root_.read("/mnt/nandfs/file"));

    // A file whose reads fail: the copy fails, so the source stays where it is.
    root_.write("/mnt/nandfs/tree/a", "A");
    fs::create_symlink("/proc/self/mem", host("/mnt/nandfs/tree/mem"));
    fs::create_symlink("/proc/self/mem", host("/mnt/nandfs/mem"));
    EXPECT_FALSE(File("/mnt/nandfs/mem").moveFileTo(File("/mnt/sdfs/mem")));
    EXPECT_TRUE(fs::is_symlink(host("/mnt/nandfs/mem")));
    EXPECT_FALSE(File("/mnt/nandfs/tree").moveFileTo(File("/mnt/sdfs/tree")));
    EXPECT_EQ("A", root_.read("/mnt/nandfs/tree/a"));
    EXPECT_TRUE(fs::is_symlink(host("/mnt/nandfs/tree/mem")));
}

TEST(FileAttributes, ReadOnlyAndWritableModes)
{
    testsupport::TempRoot root;
    root.write("/mnt/f", "x");
    ::chmod(host("/mnt/f").c_str(), 04755);
    File f("/mnt/f");
    EXPECT_TRUE(f.setReadOnly(true, false));
    EXPECT_EQ(0555u, modeOf("/mnt/f"));
    ::chmod(host("/mnt/f").c_str(), 0444);
    EXPECT_TRUE(f.setReadOnly(false, false));
    EXPECT_EQ(0666u, modeOf("/mnt/f"));

    root.write("/mnt/d/inner", "y");
    EXPECT_TRUE(File("/mnt/d").setReadOnly(true, true));
    EXPECT_EQ(0444u, modeOf("/mnt/d/inner") & 0666u);
    EXPECT_TRUE(File("/mnt/d").setReadOnly(false, true));
    EXPECT_EQ(0222u, modeOf("/mnt/d/inner") & 0222u);
    EXPECT_FALSE(File("/mnt/none").setReadOnly(true, false));
}

TEST(FileAttributes, TimeSetters)
{
    testsupport::TempRoot root;
    root.write("/mnt/f", "x");
    File f("/mnt/f");
    EXPECT_TRUE(f.setLastModificationTime(tethermux::Time(int64_t(1000000000) * 1000)));
    EXPECT_EQ(int64_t(1000000000) * 1000, f.getLastModificationTime().toMilliseconds());
    EXPECT_EQ(0, f.getLastAccessTime().toMilliseconds());
    EXPECT_TRUE(f.setLastAccessTime(tethermux::Time(int64_t(2000) * 1000)));
    EXPECT_EQ(2000000, f.getLastAccessTime().toMilliseconds());
    EXPECT_EQ(0, f.getLastModificationTime().toMilliseconds());
}

}
