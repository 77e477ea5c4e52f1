// The results as CSV text and as a file that replaces an old one only when complete.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>

#include "platform/platform.h"
#include "support/fixtures.h"
#include "waveform/waveform_csv.h"

namespace kes {
namespace {

using test::ReadText;
using test::SystemCallsGuard;
using test::TempDir;
using test::WriteText;

// Three transient points that test number formatting: 1e-06 comes out in exponent form, 1/3 in the
// shortest digits that read back to the same double, and a NaN current as "nan".
SimulationResults Transient() {
    SimulationResults r;
    r.analysis = Analysis::Transient;
    r.x = {0, 1e-6, 1.0 / 3};
    r.traces = {{"V(IN)", false, "IN", {0, 5, 5}, {}},
                {"V(OUT)", false, "OUT", {0, 0.1, 2.0 / 3}, {}},
                {"I(V1)", true, "V1", {0, -1.5e-3, NAN}, {}}};
    return r;
}

TEST(WaveformCsv, TransientAndAcTablesWithFullPrecision) {
    EXPECT_EQ(WaveformDataCsv(Transient()),
              "time,V(IN),V(OUT),I(V1)\r\n"
              "0,0,0,0\r\n"
              "1e-06,5,0.1,-0.0015\r\n"
              "0.3333333333333333,5,0.6666666666666666,nan\r\n");

    SimulationResults ac;
    ac.analysis = Analysis::AcSweep;
    ac.x = {1, 1e6};
    // In an AC sweep each trace gives two columns, its dB from values and its degrees from phase,
    // headed VdB/Vphase or IdB/Iphase by the trace's current flag.
    ac.traces = {{"V(OUT)", false, "OUT", {-0.0001, -60.00043}, {-0.36, -89.99}},
                 {"I(V1)", true, "V1", {-60, -120}, {90, 0.5}}};
    EXPECT_EQ(WaveformDataCsv(ac),
              "frequency,VdB(OUT),Vphase(OUT),IdB(V1),Iphase(V1)\r\n"
              "1,-1e-04,-0.36,-60,90\r\n"
              "1e+06,-60.00043,-89.99,-120,0.5\r\n");

    // Every number reads back to the same double, whatever locale the process runs in.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Written under a locale whose decimal separator is a comma; the check after restoring "C"
    // shows the text still uses a point.
    const std::string text = WaveformDataCsv(Transient());
    std::setlocale(LC_ALL, "C");
    EXPECT_NE(text.find("0.3333333333333333,"), std::string::npos);
    EXPECT_EQ(std::stod("0.3333333333333333"), 1.0 / 3);
}

TEST(WaveformCsv, NamesAreQuotedAndShortTracesLeaveFieldsEmpty) {
    SimulationResults r;
    r.analysis = Analysis::Transient;
    r.x = {0, 1};
    // Names holding a comma, a quote or a newline are wrapped in quotes with inner quotes doubled;
    // the second trace has one value, so its field in the second row is left empty.
    r.traces = {{"V(A,B)", false, "A,B", {1, 2}, {}},
                {"V(say \"hi\")", false, "say \"hi\"", {3}, {}},
                {"V(two\nlines)", false, "two\nlines", {4, 5}, {}}};
    EXPECT_EQ(WaveformDataCsv(r),
              "time,\"V(A,B)\",\"V(say \"\"hi\"\")\",\"V(two\nlines)\"\r\n"
              "0,1,3,4\r\n"
              "1,2,,5\r\n");
}

TEST(WaveformCsv, WrittenWholeOrTheOldFileStays) {
    TempDir dir;
    const std::string path = dir.File("wave.csv");
    std::string error;
    ASSERT_TRUE(WriteResultsCsv(Transient(), path, error)) << error;
    EXPECT_EQ(ReadText(path), WaveformDataCsv(Transient()));

    WriteText(path, "old,data\r\n");
    {
        SystemCallsGuard guard;
        // Every write fails with ENOSPC, so the error must carry the system message, the earlier
        // file must stay as it was, and no partial file may be left beside it.
        platform::Sys().write = [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        EXPECT_FALSE(WriteResultsCsv(Transient(), path, error));
    }
    EXPECT_EQ(error, "cannot write " + path + ": No space left on device");
    EXPECT_EQ(ReadText(path), "old,data\r\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"wave.csv"});

    // A directory is not a file to write.
    EXPECT_FALSE(WriteResultsCsv(Transient(), dir.path(), error));
    EXPECT_NE(error.find("cannot write " + dir.path()), std::string::npos);
}

}  // namespace
}  // namespace kes
