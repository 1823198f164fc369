/*
 * Runs the ttshost program as a child process against a small test module and compares its output,
 * messages and exit status; further tests call the option parser directly. Each program test gets
 * a new temporary folder holding a broker configuration and an input text, and run() collects what
 * the child wrote into files there. The expected texts are exact, so they fix the print format
 * along with the behaviour.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "options.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// The configuration gives one module file three interface names. The "nosym" line names an entry
// function that the module does not export, for the failure test, and the SUFFIX tag supplies the
// "!" that appears at the end of the phone output.
struct TtshostFixture : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/ttshost_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    write("broker.conf",
          "interface cg2p/enu/echo " ECHOMOD_PATH " echo_GetInterface\n"
          "interface cg2p/enu/nosym " ECHOMOD_PATH " none_GetInterface\n"
          "interface pp/text_win936/mnc " ECHOMOD_PATH " echopp_GetInterface\n"
          "tag echo/configure SUFFIX !\n");
    write("text.txt", "ni\\hao\x10");
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Outcome run(const std::string& args) {
    // The command goes through the shell, which splits args at blanks; a test has to quote
    // anything that must stay together.
    std::string cmd = std::string(TTSHOST_PATH) + " " + args + " >" + (dir / "out").string() +
                      " 2>" + (dir / "err").string();
    int rc = std::system(cmd.c_str());
    // A child ended by a signal has no exit status and is reported as -1, which matches none of
    // the expected values.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir / "out"), slurp(dir / "err")};
  }
  std::string conf() { return "--config " + (dir / "broker.conf").string(); }
};

// The text is 7 bytes long: "ni", a backslash, "hao" and the byte 0x10. The marker count channel
// therefore holds 7 entries and the phone channel 8, the capitals plus the "!" from the tag. The
// printer escapes the backslash and the control byte, and channel 12 comes out before 8 although
// --print names them the other way round.
TEST_F(TtshostFixture, LoadsAModuleThroughTheConfigurationAndPrintsItsChannels) {
  Outcome r = run(conf() + " --interface cg2p/enu/echo --text " + (dir / "text.txt").string() +
              " --chunk --slot 13 --slot 14 --print 8,12 --log-level 3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "slot 13: 0x00000000 Success\n"
            "slot 14: 0x00000000 Success\n"
            "channel 12 (marker count): used 7, capacity 7\n"
            "  1 0 0 0 0 0 0\n"
            "channel 8 (phone): used 8, capacity 8\n"
            "  \"NI\\\\HAO\\x10!\"\n");
  EXPECT_NE(r.err.find("echo: trace: Entering echo_ObjOpen\n"), std::string::npos);
  EXPECT_EQ(r.err.find("error at exit"), std::string::npos);
}

// The 19 input bytes arrive as one message of 16 and one of 3. The second marker reads 16+3, so
// positions count from the start of the input and not of the message. The end-of-input status
// stops the loop and still leaves an exit status of 0.
TEST_F(TtshostFixture, PreprocessorMessagesUntilTheInputEnds) {
  write("input.txt", "0123456789abcdefXYZ");
  Outcome r = run(conf() + " --interface pp/text_win936/mnc --kind pp --messages --print 6,18 --input " +
                  (dir / "input.txt").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "message 1: 0x00000000 Success\n"
            "channel 6 (text): used 16, capacity 16\n"
            "  \"0123456789abcdef\"\n"
            "channel 18 (marker): used 1, capacity 1\n"
            "  [0] type 0x0001 src 0+16 out 0+16 value 0\n"
            "message 2: 0x00000000 Success\n"
            "channel 6 (text): used 3, capacity 3\n"
            "  \"XYZ\"\n"
            "channel 18 (marker): used 1, capacity 1\n"
            "  [0] type 0x0001 src 16+3 out 16+3 value 0\n"
            "message 3: 0x03002003 read input: end of input\n");
}

// Slot 15 of the test module leaves a 32-byte block behind. The run gets exit status 3, apart from
// the 1 and 2 of the failures below.
TEST_F(TtshostFixture, ABlockLeftOnTheHeapFailsTheRun) {
  Outcome r = run(conf() + " --interface cg2p/enu/echo --slot 15 --print 6");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("ttshost: error at exit: 1 heap block(s) still live (32 bytes)"),
            std::string::npos) << r.err;
}

// Status 2 stands for a command line that is wrong or names a file that cannot be read, status 1
// for a failure once the interface is looked up or called. Slot 16 is outside the range and gives
// 2, while slot 6 is a valid number with no function behind it and gives 1.
TEST_F(TtshostFixture, FailuresGiveAMessageAndAnExitStatus) {
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"--interface x", 2, "--config is required"},
      {conf(), 2, "--interface is required"},
      {"--module " ECHOMOD_PATH, 2, "--module and --entry go together"},
      {conf() + " --interface cg2p/enu/echo --slot 16", 2, "--slot must be 0 to 15"},
      {"--config /nonexistent.conf --interface a", 2, "cannot read the broker configuration"},
      {conf() + " --interface synth/none", 1, "no interface named synth/none"},
      {conf() + " --interface cg2p/enu/nosym", 1, "no entry function none_GetInterface"},
      {conf() + " --interface cg2p/enu/echo --version 3", 1, "0x80E02001"},
      {conf() + " --interface cg2p/enu/echo --slot 6", 1, "slot 6 is empty"},
      {conf() + " --interface cg2p/enu/echo --text /nonexistent", 2, "cannot read /nonexistent"},
  };
  for (const auto& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
  // The module file given directly, without a configuration.
  Outcome direct = run("--module " ECHOMOD_PATH " --entry echo_GetInterface --text " +
                       (dir / "text.txt").string() + " --slot 13 --print 8");
  EXPECT_EQ(direct.status, 0) << direct.err;
  // The closing quote follows the 0x10 byte directly: without the configuration there is no SUFFIX
  // tag and so no "!".
  EXPECT_NE(direct.out.find("\"NI\\\\HAO\\x10\""), std::string::npos) << direct.out;
  Outcome warn = run(conf() + " --interface cg2p/enu/echo --slot 13");   // no text: a warning
  EXPECT_EQ(warn.status, 0);
  // rfind with position 0 matches at the start only. The status 0x00E02005 lacks the top bit that
  // 0x80E02001 has above, and the run counts as a success.
  EXPECT_EQ(warn.out.rfind("slot 13: 0x00E02005", 0), 0u) << warn.out;
}

TEST(Options, HelpDocumentsTheGenericMode) {
  Options o;
  std::string error;
  ASSERT_TRUE(parseOptions({"--help"}, &o, &error));
  EXPECT_TRUE(o.help);
  for (const char* word : {"--interface", "--text", "--slot", "--chunk", "--messages", "--print"})
    EXPECT_NE(std::string(kUsage).find(word), std::string::npos) << word;
  // A --setparam value has two numbers and an optional text as third part. hasText tells a
  // parameter without text from one that has it, and repeated options keep their order.
  ASSERT_TRUE(parseOptions({"--config", "c", "--interface", "i", "--setparam", "135,2",
                            "--setparam", "0,0,spell", "--print", "6,8", "--kind", "pp",
                            "--messages"},
                           &o, &error))
      << error;
  ASSERT_EQ(o.setParams.size(), 2u);
  EXPECT_EQ(o.setParams[0].id, 135u);
  EXPECT_EQ(o.setParams[0].value, 2);
  EXPECT_FALSE(o.setParams[0].hasText);
  EXPECT_EQ(o.setParams[1].text, "spell");
  EXPECT_EQ(o.print.only, (std::set<int32_t>{6, 8}));
  Options g;
  EXPECT_FALSE(parseOptions({"--config", "c", "--interface", "i", "--messages"}, &g, &error));
  EXPECT_EQ(error, "--messages needs --kind pp");
}

// A channel may be given by number, decimal or hexadecimal (0x12 is 18), or by name, with a hyphen
// or a blank between the words. Four --print entries leave three ids here, because the set folds
// the repeated one.
TEST(Options, ChannelsByNumberOrName) {
  Options o;
  std::string error;
  ASSERT_TRUE(parseOptions({"--config", "c", "--interface", "i", "--print", "text,marker-count,39,marker string",
                            "--channel", "annotation=a.bin", "--channel", "0x12=m.bin", "--element", "segment=8",
                            "--element", "wide-text=2"},
                           &o, &error))
      << error;
  EXPECT_EQ(o.print.only, (std::set<int32_t>{6, 12, 39}));
  EXPECT_EQ(o.channelFiles, (std::vector<std::pair<int32_t, std::string>>{{10, "a.bin"}, {18, "m.bin"}}));
  EXPECT_EQ(o.print.elementSize, (std::map<int32_t, uint16_t>{{43, 8}, {23, 2}}));
  // Names are matched exactly: "Text" with a capital, the unknown "markers" and the underscore in
  // "marker_count" are refused, as are an empty id and an element size of 0.
  for (auto [option, value, message] : {
           std::tuple{"--print", "text,markers", "--print needs channel ids"},
           std::tuple{"--print", "Text", "--print needs channel ids"},
           std::tuple{"--channel", "marker_count=f", "--channel needs ID=FILE"},
           std::tuple{"--channel", "=f", "--channel needs ID=FILE"},
           std::tuple{"--element", "phone=0", "--element needs ID=SIZE"},
       }) {
    Options bad;
    EXPECT_FALSE(parseOptions({"--config", "c", "--interface", "i", option, value}, &bad, &error)) << value;
    EXPECT_EQ(error, message) << value;
  }
}

}  // namespace
