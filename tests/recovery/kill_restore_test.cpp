// The editor killed with SIGKILL after it wrote a recovery copy, started again: the question
// comes, Restore brings back the drawing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "recovery/recovery.h"
#include "support/fixtures.h"

namespace kes {
namespace {

using namespace kes::test;

// The editor's environment: its own state and settings folders, offscreen.
std::string Environment(const TempDir& dir) {
    return "env HOME='" + dir.path() + "' XDG_STATE_HOME='" + dir.File("state") +
           "' XDG_CONFIG_HOME='" + dir.File("config") + "' QT_QPA_PLATFORM=offscreen ";
}

TEST(KillAndRestore, DrawingComesBackAfterSigkill) {
    TempDir dir;
    ::mkdir(dir.File("config").c_str(), 0700);
    ::mkdir(dir.File("config/Kestrine").c_str(), 0700);
    WriteText(dir.File("config/Kestrine/kestrine.conf"), "[recovery]\nintervalSeconds=1\n");
    const std::string editor = BinDir() + "/recovery_editor";

    // Started through the shell's exec, so the process id is the editor's own.
    const std::string out = dir.File("draw.out");
    const ProgramResult started = RunCommand(Environment(dir) + "sh -c 'exec \"" + editor +
                                             "\" draw >\"" + out + "\" 2>/dev/null' & echo $!");
    ASSERT_EQ(started.code, 0);
    const pid_t pid = pid_t(std::atoi(started.out.c_str()));
    ASSERT_GT(pid, 0);

    // Waits for the event, not for a time: the record that follows the first copy.
    const std::string recovery = dir.File("state/kestrine/recovery");
    std::string record;
    for (int i = 0; i < 600 && record.empty(); ++i) {
        const ProgramResult found = RunCommand("ls " + recovery + "/s*/1.rec 2>/dev/null");
        if (found.code == 0 && !found.out.empty()) {
            record = found.out;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_FALSE(record.empty()) << "no copy was written: " << ReadText(out);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // The signal is delivered at once, the end follows: waited for, as the editor is no child.
    uint64_t ticks = 0;
    for (int i = 0; i < 600 && recovery::ProcessStartTicks(int(pid), ticks); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(recovery::ProcessStartTicks(int(pid), ticks));
    const std::string drawn = ReadText(out);
    ASSERT_EQ(drawn.rfind("drawn ", 0), 0u) << drawn;
    const std::string objects = "objects " + drawn.substr(6);

    const ProgramResult restored = RunCommand(Environment(dir) + "'" + editor + "' restore");
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(restored.out.substr(0, restored.out.find("title ")),
              "asked 1\nrefused 0\n" + objects);
    EXPECT_NE(restored.out.find("title Untitled project (recovered) * - Kestrine"),
              std::string::npos)
        << restored.out;
    // The drawing: the wire from (2, 2) to (8, 2) and on to (8, 6).
    EXPECT_NE(restored.out.find("wire 2 2 8 2\n"), std::string::npos) << restored.out;
    EXPECT_NE(restored.out.find("wire 8 2 8 6\n"), std::string::npos) << restored.out;

    // The restoring editor ended normally: nothing is left to offer.
    EXPECT_EQ(RunCommand("ls -A " + recovery + " | grep '^s'").out, "")
        << RunCommand("find " + recovery + " -type f -exec sh -c 'echo {}; cat {}' ';'").out;
}

}  // namespace
}  // namespace kes
