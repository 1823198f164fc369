// The host side of the preprocessors: the read-input feed and the named objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "coresvc/host.h"
#include "hostlib/engine.h"
#include "options.h"
#include "ppinput.h"

namespace fs = std::filesystem;

namespace {

// Ten bytes with a piece of 4 and a refusal at call 2 give, call by call, "abcd", nothing, "ef",
// "fghi", "j" and the end of input. Each read call takes the room in len and leaves the delivered
// count there, so len must be set again before every call.
TEST(PpFeed, PiecesNoInputNowAndGiveBack) {
  host::Engine engine(nullptr);
  PpHostOptions o;
  o.piece = 4;
  // The refused call counts as a call but consumes no bytes: the third call still starts at "e".
  o.noInputAt = {2};
  PpFeed feed(o, engine.heap());
  feed.setBytes("abcdefghij");
  PpSpecificResource spec = feed.resource();
  ASSERT_EQ(spec.kind, 0u);
  char buf[16];
  uint32_t len = sizeof buf;
  EXPECT_EQ(spec.readInput(&feed, &len, buf), 0u);
  EXPECT_EQ(std::string(buf, len), "abcd");
  len = sizeof buf;
  EXPECT_EQ(spec.readInput(&feed, &len, buf), LM_INPUT_NONE_NOW);
  EXPECT_EQ(len, 0u);
  len = 2;   // the room given wins over the piece size
  EXPECT_EQ(spec.readInput(&feed, &len, buf), 0u);
  EXPECT_EQ(std::string(buf, len), "ef");
  // buf + 1 is the "f" of "ef". Giving it back moves the read position from 6 to 5, which is why
  // the next piece starts with "f" again, and the byte is also kept for givenBack().
  EXPECT_EQ(spec.giveBack(&feed, 1, buf + 1), 0u);
  EXPECT_EQ(feed.givenBack(), "f");
  len = sizeof buf;
  EXPECT_EQ(spec.readInput(&feed, &len, buf), 0u);
  EXPECT_EQ(std::string(buf, len), "fghi");
  len = sizeof buf;
  EXPECT_EQ(spec.readInput(&feed, &len, buf), 0u);
  EXPECT_EQ(std::string(buf, len), "j");
  len = sizeof buf;
  EXPECT_EQ(spec.readInput(&feed, &len, buf), LM_INPUT_END);
}

// Pieces of 4 split the eight bytes into positions 0 to 3 and 4 to 7, so the marker at 1 comes
// with the first call and the one at 5 with the second. The type 32769 in the file is the 0x8001
// expected below, and the "#" line must yield no marker.
TEST(PpFeed, KindOneHandsOverTheMarkersOfEachPiece) {
  host::Engine engine(nullptr);
  fs::path file = fs::temp_directory_path() / ("ppfeed_markers_" + std::to_string(getpid()));
  std::ofstream(file) << "# position type value text\n1 8 7\n5 32769 0 spell\n";
  PpHostOptions o;
  o.piece = 4;
  // The test never sets inputKind itself; giving the marker option is enough for resource() to
  // report kind 1 below.
  ASSERT_EQ(parsePpOption("--host-markers", file.string(), &o, nullptr), 1);
  PpFeed feed(o, engine.heap());
  std::string error;
  ASSERT_TRUE(feed.loadMarkers(file.string(), &error)) << error;
  // The file goes away before the first read, so loadMarkers must have taken in everything it
  // needs.
  fs::remove(file);
  feed.setBytes("abcdefgh");
  PpSpecificResource spec = feed.resource();
  ASSERT_EQ(spec.kind, 1u);
  char buf[8];
  for (uint32_t expectType : {8u, 0x8001u}) {
    uint32_t len = sizeof buf;
    LmMarkerNode* chain = nullptr;
    ASSERT_EQ(spec.readInputMarkers(&feed, &len, buf, &chain), 0u);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->type, expectType);
    EXPECT_EQ(chain->next, nullptr);
    if (expectType == 0x8001u) {
      EXPECT_STREQ(chain->str, "spell");
      EXPECT_EQ(chain->outPos, 5u);
      // The marker's text is a heap block of its own beside the node. The receiver frees both, the
      // text first because its pointer lives in the node; the count of live blocks at the end
      // proves that nothing else was allocated.
      heap_Free(engine.heap(), chain->str);
    }
    heap_Free(engine.heap(), chain);
  }
  EXPECT_EQ(coresvc_HeapLiveBlocks(engine.heap()), 0u);
}

// Builds a folder with two regular files and a symbolic link whose name lies inside but whose
// target lies beside the folder. The process id in the names keeps test processes running at the
// same time apart.
struct Folder : ::testing::Test {
  fs::path dir, outside;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("audio_" + std::to_string(getpid()));
    outside = fs::temp_directory_path() / ("secret_" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "a.wav") << "x";
    std::ofstream(dir / "sub" / "b.wav") << "x";
    std::ofstream(outside) << "x";
    fs::create_symlink(outside, dir / "link.wav");
  }
  void TearDown() override {
    fs::remove_all(dir);
    fs::remove(outside);
  }
};

// Checks the path rule first on its own, then through the registered object. "sub/../a.wav" is
// refused although it would resolve to an allowed file, because a ".." part is not accepted in a
// name, while a leading "./" is. "link.wav" is refused for where it leads, and "sub" for being a
// directory.
TEST_F(Folder, TheFetcherOpensOnlyRegularFilesInsideItsFolder) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"a.wav", true},          {"sub/b.wav", true},     {"./a.wav", true},
      {"../a.wav", false},      {"sub/../a.wav", false}, {"sub", false},
      {"missing.wav", false},   {"link.wav", false},     {"http://host/a.wav", false},
      {"file:///etc/passwd", false}, {"", false},
  };
  std::string path;
  for (const Case& c : cases)
    EXPECT_EQ(NamedObjects::insideFolder(dir.string(), c.name, &path), c.ok) << c.name;
  // This is the full path of the very file that passes as "a.wav": an absolute name is refused
  // even when it points into the folder.
  std::string absolute = (dir / "a.wav").string();
  EXPECT_FALSE(NamedObjects::insideFolder(dir.string(), absolute.c_str(), &path));

  host::Engine engine(nullptr);
  PpHostOptions o;
  o.audioFolder = dir.string();
  o.inet = true;
  NamedObjects objects(engine.objects(), o);
  std::string error;
  ASSERT_TRUE(objects.load(&error)) << error;
  LmNamedObject* f = nullptr;
  ASSERT_EQ(objc_GetObject(engine.objects(), "AUDIO_FETCHER", &f), 0u);
  auto* iface = static_cast<const LmAudioFetcherInterface*>(f->iface);
  uint32_t result = 0;
  // The two numbers are the words of a handle. The same file is fetched with 1, 0 and refused with
  // 0, 0, so a caller must hold a non-zero handle first.
  EXPECT_EQ(iface->Fetch(f->word2, f->word3, "a.wav", 1, 0, &result), 0u);
  EXPECT_EQ(result, 1u);
  EXPECT_TRUE(lm_Failed(iface->Fetch(f->word2, f->word3, "../secret", 1, 0, &result)));
  EXPECT_TRUE(lm_Failed(iface->Fetch(f->word2, f->word3, "a.wav", 0, 0, &result)));
  // The report counts gets against releases, so the object got above shows up until it is released
  // and the text is empty afterwards.
  EXPECT_NE(objects.report().find("\"AUDIO_FETCHER\" got 1 time(s)"), std::string::npos);
  objc_ReleaseObject(engine.objects(), "AUDIO_FETCHER");
  EXPECT_EQ(objects.report(), "");
}

// A reading is framed as byte 0x11, a slash, the reading, two slashes and 0x11 again. One without
// a leading sign gets ">" in front, as "x1y2" does, while "+raw" keeps its own. The carriage
// return of the first line must not reach the answer, and the "#" line is no entry.
TEST(NamedObjects, TheUserDictionaryFramesItsAnswers) {
  fs::path file = fs::temp_directory_path() / ("dict_" + std::to_string(getpid()));
  std::ofstream(file, std::ios::binary) << "abc\tx1y2\r\nxyz\t+raw\n# comment\n";
  host::Engine engine(nullptr);
  PpHostOptions o;
  o.userDict = file.string();
  NamedObjects objects(engine.objects(), o);
  std::string error;
  ASSERT_TRUE(objects.load(&error)) << error;
  fs::remove(file);
  LmResource* rsrc = nullptr;
  ASSERT_EQ(InitRsrcFunction(engine.rsrc1(), engine.rsrc2(), &rsrc), 0u);
  char answer[64];
  // The framed answer for "abc" is 10 bytes long, and a room of exactly 10 is refused: the room
  // must be larger than the answer. "ab" shows that the beginning of a known word is no match.
  struct Case {
    const char* word;
    uint32_t room;
    bool found;
    std::string answer;
  } cases[] = {
      {"abc", 64, true, "\x11/>x1y2//\x11"},
      {"xyz", 64, true, "\x11/+raw//\x11"},
      {"abc", 10, false, ""},
      {"ab", 64, false, ""},
  };
  for (const Case& c : cases) {
    uint32_t len = c.room;
    LmStatus s = NamedObjects::lookup(rsrc, c.word, &len, answer);
    EXPECT_EQ(s == 0, c.found) << c.word;
    if (c.found) {
      EXPECT_EQ(std::string(answer, len), c.answer);
    }
  }
  // Whatever a lookup gets from the registry it must have released by now, after the refused words
  // as well as the found ones.
  EXPECT_EQ(objects.report(), "");
}

TEST(Options, PreprocessorHostOptions) {
  Options o;
  std::string error;
  ASSERT_TRUE(parseOptions({"--config", "c", "--interface", "i", "--kind", "pp", "--input", "f",
                            "--piece", "1", "--no-input-at", "2,5", "--input-kind", "1",
                            "--inet", "--front-end"},
                           &o, &error))
      << error;
  EXPECT_EQ(o.pp.piece, 1u);
  EXPECT_EQ(o.pp.noInputAt, (std::set<unsigned>{2, 5}));
  EXPECT_EQ(o.pp.inputKind, 1u);
  EXPECT_TRUE(o.pp.inet);
  EXPECT_TRUE(o.pp.frontEnd);
  // The piece values 0 and 1025 lie just outside the accepted range. The messages are compared
  // whole, so rewording one in the parser means changing it here too.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--piece", "0"}, "--piece must be 1 to 1024"},
      {{"--piece", "1025"}, "--piece must be 1 to 1024"},
      {{"--no-input-at", "0"}, "--no-input-at needs call numbers from 1"},
      {{"--input-kind", "2"}, "--input-kind must be 0 or 1"},
      {{"--front-end"}, "--front-end needs --kind pp and --input"},
  };
  for (const Case& c : cases) {
    // A fresh object for each case keeps values parsed before an earlier failure out of the next
    // one.
    Options bad;
    std::vector<std::string> args = {"--config", "c", "--interface", "i"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_FALSE(parseOptions(args, &bad, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
