// The check of a component's own model text: what a model may be, and the texts that try to make
// the simulator do something else.
#include <gtest/gtest.h>

#include "document/extensions.h"
#include "simulation/model_text.h"

namespace kes {
namespace {

// Each valid text must parse and pass the check; the case gives what the parse should find, over
// comment lines, an upper-case .MODEL with continuation lines, tabs and CRLF ends, a name with
// dots and a dash, and a subcircuit holding params and a nested .subckt.
TEST(ModelText, TakesOneModelOrOneSubcircuit) {
    struct Case {
        std::string text;
        bool subcircuit;
        // The type comes back upper-case ("d" gives "D") and stays empty for a subcircuit.
        std::string name, type;
        // The pins on the .subckt line: 4 for BUF, 8 for NE555, whose "params: R=1k" and nested
        // INNER pins are not counted; 0 for a .model.
        size_t ports;
    };
    const Case cases[] = {
        {".model 1N4148 D(IS=2.52n N=1.752 RS=0.568)", false, "1N4148", "D", 0},
        {"* Small-signal diode, µ-sized\n.MODEL d1n914 d (is=1e-14\n+ rs=1\n+ n=1)\n", false,
         "d1n914", "D", 0},
        {"\t.model BC547B  NPN(IS=1.8f BF=400)\r\n\r\n", false, "BC547B", "NPN", 0},
        {".model Q.2-x PMOS LEVEL=1 VTO=-1", false, "Q.2-x", "PMOS", 0},
        {".subckt BUF in out vcc vee\n"
         "* an ideal buffer\n"
         "E1 out 0 in 0 1\n"
         "R1 vcc vee 1Meg\n"
         ".model DX D(IS=1e-14)\n"
         "D1 out vcc DX\n"
         ".ends BUF\n",
         true, "BUF", "", 4},
        {".subckt NE555 1 2 3 4 5 6 7 8 params: R=1k\n"
         ".param half={R/2}\n"
         "+ quarter={R/4}\n"
         "R1 1 8 {half}\n"
         ".subckt INNER a b\nR1 a b 1\n.ends\n"
         "X1 2 3 INNER\n"
         ".ends\n",
         true, "NE555", "", 8},
    };
    for (const Case& c : cases) {
        SpiceModelInfo info;
        std::string reason;
        // ASSERT ends the test at the first text that does not parse, so the checks below never
        // read an info left from an earlier case.
        ASSERT_TRUE(ParseSpiceModelText(c.text, info, reason)) << c.text << "\n" << reason;
        // The plain check must accept every text the parse accepts.
        EXPECT_TRUE(CheckSpiceModelText(c.text, reason)) << c.text;
        EXPECT_EQ(info.subcircuit, c.subcircuit) << c.text;
        EXPECT_EQ(info.name, c.name) << c.text;
        // SpiceModelName reads the same name straight from the text, without a SpiceModelInfo.
        EXPECT_EQ(SpiceModelName(c.text), c.name) << c.text;
        EXPECT_EQ(info.type, c.type) << c.text;
        EXPECT_EQ(info.ports, c.ports) << c.text;
        // The deck's text: one card a line, each ending in a line end, nothing blank.
        EXPECT_TRUE(info.text.ends_with("\n")) << c.text;
        // The blank lines of the BC547B case, "\r\n\r\n", must leave no empty line behind.
        EXPECT_EQ(info.text.find("\n\n"), std::string::npos) << c.text;
        EXPECT_EQ(info.text.find('\r'), std::string::npos) << c.text;
    }
}

// Each text must fail the check, with a reason that contains the case's fragment.
TEST(ModelText, RefusesWhatIsNoModelAndWhatRunsThings) {
    struct Case {
        std::string text;
        std::string reason;  // a part of the reason
    };
    // Known type words are refused too when they reach outside the model (filesource, d_cosim), as
    // are A and N elements inside a subcircuit.
    const Case cases[] = {
        {"", "no .model card"},
        {"   \n* only a comment\n", "no .model card"},
        {"R1 a b 1k", "must begin with .model or .subckt"},
        {".model", "the name must follow .model"},
        {".model D1", "names the model and its type"},
        {".model D1 (IS=1)", "names the model and its type"},
        {".model D1 FROB(IS=1)", "model type \"FROB\""},
        {".model x filesource(file=in.txt)", "model type \"filesource\""},
        {".model x d_cosim(simulation=libevil.so)", "model type \"d_cosim\""},
        {".model a;b D", "model name"},
        {".model D1 D\n.model D2 D", "more than one .model card"},
        {"+ IS=1\n.model D1 D", "continues no card"},
        {".subckt S a b\nR1 a b 1", "has no .ends"},
        {".subckt S\nR1 a b 1\n.ends", "names the subcircuit and its pins"},
        {".subckt S a\n.ends T", "does not close .subckt S"},
        {".subckt S a b\nR1 a b 1\n.ends\nR2 a b 1", "goes on after the .ends"},
        {".ends", ".ends closes no .subckt"},
        {".subckt S a b\nA1 a b amod\n.ends", "\"A1\" is no element"},
        {".subckt S a b\nN1 a b osdimod\n.ends", "\"N1\" is no element"},
        {".subckt S a b\n1R a b 1\n.ends", "\"1R\" is no element"},
        // Control statements, other files and shell escapes, wherever they are put.
        {".model D1 D\n.control\nshell rm -rf ~\n.endc", "control statements (.control)"},
        {".subckt S a b\n.endc\n.ends", "control statements (.endc)"},
        {".include /etc/passwd", "cannot include other files (.include)"},
        {".subckt S a b\n.inc models.lib\n.ends", "cannot include other files (.inc)"},
        {".subckt S a b\n.lib /usr/lib/x.lib tt\n.ends", "cannot include other files (.lib)"},
        {".subckt S a b\n.exec echo hi\n.ends", "not .exec"},
        {".subckt S a b\n.shell echo hi\n.ends", "not .shell"},
        {".subckt S a b\n.option rshunt=1\n.ends", "not .option"},
        {".subckt S a b\n.options rshunt=1\n.ends", "not .options"},
        {".subckt S a b\n.temp 100\n.ends", "not .temp"},
        {".subckt S a b\n.tran 1u 1m\n.ends", "not .tran"},
        {".subckt S a b\n.end\n.ends", "not .end"},
        {".subckt S a b\n.func f(x) {x}\n.ends", "not .func"},
        {".param x=1\n.model D1 D", "not .param"},
        {".subckt S a b\nshell rm -rf ~\n.ends", "\"shell\" commands"},
        {".subckt S a b\nsystem reboot\n.ends", "\"system\" commands"},
        {".subckt S a b\nR1 a b `rm -rf ~`\n.ends", "backquotes"},
        {".model D1 D(IS=\"1e-14\")", "quoted texts"},
        {".subckt S a b\nB1 a b V=\"x\"\n.ends", "quoted texts"},
        // Bytes that are no text, or no text SPICE reads.
        {".model D1 D(IS=1)\x01", "control character"},
        {".model D1 D\r(IS=1)", "control character"},
        {".model D1 D\x1b[2J", "control character"},
        {"* \xc2\x85 next line\n.model D1 D", "control character"},
        {"* \xe2\x80\xae reversed\n.model D1 D", "control character"},
        {".model D\xc3\xa9 D", "other than ASCII outside comments"},
        {".model D1 D \xff", "not valid UTF-8"},
        {std::string(".model D1 D\0", 12), "control character"},
        {".model D1 D(\n* " + std::string(kMaxSpiceModelBytes, 'x') + "\n+ IS=1)",
         "longer than 32768 bytes"},
    };
    // The string built with length 12 keeps its trailing NUL byte, which a plain literal would
    // drop; the last case pads a comment with kMaxSpiceModelBytes characters, so the whole text is
    // longer than that limit.
    for (const Case& c : cases) {
        std::string reason;
        // Only the first 80 bytes go into a failure message, as the padded case is over 32 kB.
        EXPECT_FALSE(CheckSpiceModelText(c.text, reason)) << c.text.substr(0, 80);
        // A find rather than an equality, so the rest of the reason may be worded freely.
        EXPECT_NE(reason.find(c.reason), std::string::npos)
            << c.text.substr(0, 80) << "\n -> " << reason;
    }
}

TEST(ModelText, RenamesTheModelAndItsEnds) {
    SpiceModelInfo info;
    std::string reason;
    ASSERT_TRUE(
        ParseSpiceModelText("* buffer\n.subckt BUF a b\n.subckt IN x\n.ends IN\nE1 b 0 a 0 "
                            "1\n.ends BUF\n* done",
                            info, reason));
    // The comment lines before and after the cards are not in the result, and it ends with a line
    // end.
    EXPECT_EQ(RenameSpiceModel(info, "BUF_2"),
              ".subckt BUF_2 a b\n.subckt IN x\n.ends IN\nE1 b 0 a 0 1\n.ends BUF_2\n");
    // info is reused; the second parse replaces the subcircuit's fields.
    ASSERT_TRUE(ParseSpiceModelText(".model D1 D(IS=1)\n+ N=2", info, reason));
    // The continuation line "+ N=2" is kept as written, and a line end is added after it.
    EXPECT_EQ(RenameSpiceModel(info, "U_D1"), ".model U_D1 D(IS=1)\n+ N=2\n");
    // An unchecked text still shows the name meant, for the list of models.
    EXPECT_EQ(SpiceModelName(".model D1 D\n.control"), "D1");
    // Without a .model or .subckt card there is no name to show.
    EXPECT_EQ(SpiceModelName("R1 a b 1"), "");
}

}  // namespace
}  // namespace kes
