/*
 * Tests of the platform helpers: folding paths, creating unique temporary files and drawing random
 * identifiers. getrandom is replaced through Sys() so that name choice and the refusal of a zero
 * identifier are deterministic.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/platform.h"
#include "support/fixtures.h"

namespace kes::platform {
namespace {

// nameStart is the index after the last slash. For example, "/a/c.kschm" gives 3, and a trailing
// slash gives the full length because the name is empty.
TEST(FullPath, FoldsComponentsAndFindsTheFileName) {
    struct Case {
        std::u16string in, out;
        size_t nameStart;
    };
    const Case cases[] = {
        {u"/a/b/c.kschm", u"/a/b/c.kschm", 5},
        {u"//a///./b/../c.kschm", u"/a/c.kschm", 3},
        {u"/a/b/", u"/a/b/", 5},
        {u"/a/b/..", u"/a/", 3},
        {u"/", u"/", 1},
        {u"/../x", u"/x", 1},
    };
    for (const auto& c : cases) {
        std::u16string out;
        // A start value of 99 shows whether FullPath wrote start at all.
        size_t start = 99;
        ASSERT_TRUE(FullPath(c.in, out, start));
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(start, c.nameStart);
    }
}

TEST(FullPath, RelativePathsStartAtTheCurrentDirectory) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    std::u16string out;
    size_t start;
    ASSERT_TRUE(FullPath(u"x.kschm", out, start));
    std::u16string expected = test::Wide(cwd) + u"/x.kschm";
    // At the root, the working directory already ends in a slash.
    if (std::string(cwd) == "/")
        expected = u"/x.kschm";
    EXPECT_EQ(out, expected);
}

TEST(CreateTempFile, MakesDistinctExclusiveNames) {
    test::TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string path;
        int fd = CreateTempFile(dir.path() + "/", path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        std::string name = path.substr(dir.path().size() + 1);
        // The name is "ksc", then four hex digits, then ".tmp", for eleven characters in all.
        ASSERT_EQ(name.size(), 11u);
        EXPECT_EQ(name.substr(0, 3), "ksc");
        EXPECT_EQ(name.substr(7), ".tmp");
        // The first character that is not uppercase hex, counted from index 3, must be the dot at
        // index 7.
        EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 3), 7u) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
}

TEST(CreateTempFile, WalksPastTakenNames) {
    test::SystemCallsGuard guard;
    test::TempDir dir;
    // Always start at number 0 and take the first three names.
    Sys().getrandom = [](void* b, size_t n, unsigned) -> ssize_t {
        std::memset(b, 0, n);
        return static_cast<ssize_t>(n);
    };
    // With getrandom returning zeros, the search starts at 0000 and has to step past these three
    // existing names to 0003.
    for (const char* taken : {"ksc0000.tmp", "ksc0001.tmp", "ksc0002.tmp"}) {
        ::close(::creat(dir.File(taken).c_str(), 0644));
    }
    std::string path;
    int fd = CreateTempFile(dir.path() + "/", path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(path, dir.File("ksc0003.tmp"));
}

TEST(RandomIdentifier, IsNeverAllZero) {
    uint8_t a[16], b[16];
    ASSERT_TRUE(RandomIdentifier(a));
    ASSERT_TRUE(RandomIdentifier(b));
    // Two draws in a row are expected to differ.
    EXPECT_NE(std::memcmp(a, b, 16), 0);

    test::SystemCallsGuard guard;
    Sys().getrandom = [](void* buffer, size_t n, unsigned) -> ssize_t {
        std::memset(buffer, 0, n);
        return static_cast<ssize_t>(n);
    };
    EXPECT_FALSE(RandomIdentifier(a)) << "a source of zeros is refused, not trusted";
}

}  // namespace
}  // namespace kes::platform
