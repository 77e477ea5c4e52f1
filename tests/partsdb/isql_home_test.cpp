/*
 * Tests ResolveIsqlHome, which writes the home directory into a caller's buffer and returns
 * nonzero on success. A set variable is returned unchanged. An empty or unset variable falls back
 * to an isqldbhome directory beside the program, or beside the parent of a bin directory.
 * Oversized values and bad buffers give 0, and UnresolvedIsqlHomeReason says why. HomeVariable
 * saves the variable when built and puts it back when destroyed, so each test can change it
 * freely.
 */
#include "partsdb/isql_home.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kes {
namespace {

// Sets or clears the home variable for one test and puts the old value back afterwards.
class HomeVariable {
  public:
    // Records whether the variable existed at all, so the destructor can tell "was unset" apart
    // from "was empty".
    HomeVariable() {
        const char* v = std::getenv(kIsqlHomeVariable);
        had_ = v != nullptr;
        if (had_)
            old_ = v;
    }
    ~HomeVariable() {
        if (had_) {
            ::setenv(kIsqlHomeVariable, old_.c_str(), 1);
        } else {
            ::unsetenv(kIsqlHomeVariable);
        }
    }
    void Set(const std::string& v) { ::setenv(kIsqlHomeVariable, v.c_str(), 1); }
    void Clear() { ::unsetenv(kIsqlHomeVariable); }

  private:
    bool had_;
    std::string old_;
};

std::string Resolve(size_t size = kIsqlHomeBytes, int* result = nullptr) {
    char out[1024];
    int r = ResolveIsqlHome(out, size);
    if (result)
        *result = r;
    return r ? out : "<none>";
}

TEST(ResolveIsqlHome, VariableStandsAsItIs) {
    HomeVariable var;
    for (std::string value : {"/data/parts", "relative/dir/", "/does/not/exist", " spaced "}) {
        var.Set(value);
        EXPECT_EQ(Resolve(), value);
    }
    var.Set(std::string(259, 'a'));
    EXPECT_EQ(Resolve(), std::string(259, 'a'));
    var.Set(std::string(260, 'a'));
    // 259 characters pass and 260 fail, so a value must fit kIsqlHomeBytes together with its
    // terminator. An oversized variable is an error, not a cue to use the default.
    EXPECT_EQ(Resolve(), "<none>") << "too long, and the default is not tried";
    EXPECT_STREQ(UnresolvedIsqlHomeReason(), "KESTRINE_ISQL_HOME is too long for a home directory");
    var.Set("/abc");
    // "/abc" needs 5 bytes with its terminator, so a size of 4 is one short.
    EXPECT_EQ(Resolve(5), "/abc");
    EXPECT_EQ(Resolve(4), "<none>");
}

TEST(ResolveIsqlHome, EmptyVariableMeansTheDefaultBesideTheProgram) {
    HomeVariable var;
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string program(self, size_t(n));
    // For example, /opt/kes/bin/tool gives dir /opt/kes/bin, which ends in /bin and becomes
    // /opt/kes/isqldbhome. A program at /opt/kes/tool gives /opt/kes/isqldbhome directly.
    std::string dir = program.substr(0, program.rfind('/'));
    std::string expected =
        (dir.ends_with("/bin") ? dir.substr(0, dir.rfind('/')) : dir) + "/isqldbhome";
    // The default must itself fit with its terminator, or the checks below would test an
    // impossible case.
    if (expected.size() >= kIsqlHomeBytes)
        GTEST_SKIP() << "the build lies too deep for the default";
    var.Set("");
    EXPECT_EQ(Resolve(), expected);
    var.Clear();
    EXPECT_EQ(Resolve(), expected);
    int result = 1;
    // A size equal to the path length leaves no byte for the terminator.
    EXPECT_EQ(Resolve(expected.size(), &result), "<none>") << "one byte short";
    EXPECT_EQ(result, 0);
    EXPECT_NE(std::string(UnresolvedIsqlHomeReason(expected.size())).find("beside the program"),
              std::string::npos);
}

TEST(ResolveIsqlHome, BufferGuards) {
    char out[4];
    EXPECT_EQ(ResolveIsqlHome(nullptr, 260), 0);
    EXPECT_EQ(ResolveIsqlHome(out, 1), 0);
    EXPECT_EQ(ResolveIsqlHome(out, 0), 0);
    // A size past 32 bits is refused even though the buffer pointer is valid.
    EXPECT_EQ(ResolveIsqlHome(out, size_t(UINT32_MAX) + 1), 0);
}

}  // namespace
}  // namespace kes
