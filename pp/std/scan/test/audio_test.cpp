// The AUDIO escape through the named objects, the named objects' lifetime, the read-mode switch
// of the start conditions and the normalisation name announced at every scan.
#include <gtest/gtest.h>

#include <string>

#include "coresvc/host.h"
#include "harness.h"

// Runs texts holding an AUDIO escape through a scanner and compares the printed result line and
// the calls that a fake connection and fetcher received. The fakes write to g_audio, a global that
// a test clears before it reads the counts. Other tests follow the registry's reference counts,
// the readState arithmetic and the name marker of each scan.
#define ESC "\033"

namespace {

using scan_test::Feed;
using scan_test::Scanner;

struct Audio {
  std::string file;
  int opens = 0;
  int closes = 0;
  bool openFails = false;
  bool fetchFails = false;
};
Audio g_audio;

// Only a successful open is counted, so opens and closes must match even in the failing cases.
LmStatus inetOpen(void*, void*, LmSafeHandle* h) {
  if (g_audio.openFails) return 0x81000000u;
  ++g_audio.opens;
  h->w0 = 7;
  h->w1 = 9;
  return 0;
}
LmStatus inetClose(uintptr_t h0, uintptr_t h1) {
  if (h0 == 7 && h1 == 9) ++g_audio.closes;
  return 0;
}
LmStatus fetch(void* w2, void* w3, const char* file, uintptr_t h0, uintptr_t, uint32_t* result) {
  g_audio.file = file;
  // Fails unless the object's two words and the first handle word arrive as set up, so 4242 also
  // shows that they were passed on.
  if (g_audio.fetchFails || w2 != &g_audio || w3 != nullptr || h0 != 7) return 0x81000000u;
  *result = 4242;
  return 0;
}

LmInetInterface g_inet = {{}, inetOpen, inetClose};
LmAudioFetcherInterface g_fetcher = {{}, fetch};
LmNamedObject g_inetObject = {nullptr, &g_inet, nullptr, nullptr};
LmNamedObject g_fetcherObject = {nullptr, &g_fetcher, &g_audio, nullptr};

void addObjects(void* registry) {
  coresvc_RegistryAdd(registry, "INET", &g_inetObject);
  coresvc_RegistryAdd(registry, "AUDIO_FETCHER", &g_fetcherObject);
}

std::string firstScan(const std::string& text, void (*setup)(void*)) {
  Feed f;
  f.text = text;
  Scanner s(f, 1, setup);
  return s.all().front();
}

TEST(ScannerAudio, FetchedItemBecomesAMarkAndTheConnectionIsClosed) {
  g_audio = {};
  // The escape starts at source 1 and is 39 bytes long with the line feed, which the name leaves
  // out; a, the escape and b make 41.
  EXPECT_EQ(firstScan("a" ESC "\\AUDIO = \"x&quot;y&backslash;\nz.wav\" \\b", addObjects),
            "0|ab|4@0+41/0+2=3 8@0+41/0+2=21 38@1+39/1+0=4242");
  EXPECT_EQ(g_audio.file, "x\"y\\z.wav");
  EXPECT_EQ(g_audio.opens, 1);
  EXPECT_EQ(g_audio.closes, 1);
}

TEST(ScannerAudio, NoMarkWithoutObjectsOrWhenSomethingFails) {
  const std::string longName(257, 'n');
  struct Case {
    const char* what;
    std::string text;
    bool objects, openFails, fetchFails;
    int closes;
  };
  const Case cases[] = {
      {"no objects", ESC "\\AUDIO=\"x\"\\", false, false, false, 0},
      {"open fails", ESC "\\AUDIO=\"x\"\\", true, true, false, 0},
      {"fetch fails: the connection is still closed", ESC "\\AUDIO=\"x\"\\", true, false, true, 1},
      {"name over 256 bytes", ESC "\\AUDIO=\"" + longName + "\"\\", true, false, false, 0},
      {"double-byte character in the name", ESC "\\AUDIO=\"\xB0\xA1\"\\", true, false, false, 0},
      {"lone quotation mark: the rest is skipped", ESC "\\AUDIO=\"x\"y\\", true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_audio = {};
    g_audio.openFails = c.openFails;
    g_audio.fetchFails = c.fetchFails;
    std::string line = firstScan(c.text, c.objects ? addObjects : nullptr);
    // 38@ is how showList begins the marker of a fetched item.
    EXPECT_EQ(line.find("38@"), std::string::npos) << line;
    EXPECT_EQ(g_audio.closes, c.closes);
    EXPECT_EQ(g_audio.opens, c.closes);
  }
}

TEST(ScannerAudio, ObjectsAreHeldFromCreationToFree) {
  Feed f;
  f.text = "x";
  void* registry = nullptr;
  {
    Scanner s(f, 1, addObjects);
    registry = s.registry_;
    EXPECT_EQ(coresvc_RegistryRefs(registry, "INET"), 1u);
    EXPECT_EQ(coresvc_RegistryRefs(registry, "AUDIO_FETCHER"), 1u);
    // The scanner's destructor destroys the registry, so the context is freed here while the
    // counts can still be read.
    scn_FreeContext(&s.ctx_);
    EXPECT_EQ(coresvc_RegistryRefs(registry, "INET"), 0u);
    EXPECT_EQ(coresvc_RegistryRefs(registry, "AUDIO_FETCHER"), 0u);
  }
  // An object without an interface is let go at once.
  static LmNamedObject empty = {nullptr, nullptr, nullptr, nullptr};
  // A lambda without captures converts to the plain setup pointer; it can still name empty because
  // that is static.
  Scanner s(f, 1, [](void* r) { coresvc_RegistryAdd(r, "INET", &empty); });
  EXPECT_EQ(coresvc_RegistryRefs(s.registry_, "INET"), 0u);
  EXPECT_EQ(s.ctx()->inet, nullptr);
}

TEST(ScannerModes, ReadModeSwitchesTheStartConditions) {
  Feed f;
  f.text = "x";
  Scanner s(f);
  ScannerContext* c = s.ctx();
  struct Step {
    int16_t mode;
    uint32_t state;
    int cond;
  };
  // Each step starts from the state the last one left: a second mode 4 must not add 2 again.
  const Step steps[] = {{4, 2, SC_TERM}, {4, 2, SC_TERM}, {1, 0, SC_TEXT}, {3, 0, SC_TEXT}};
  for (const Step& st : steps) {
    scn_SetReadMode(c, st.mode);
    EXPECT_EQ(c->readState, st.state) << st.mode;
    EXPECT_EQ(scnx_Start(c), st.cond) << st.mode;
  }
  // The low bit survives the switch: 1 plus 2 is 3. The reset then drops it and leaves 2.
  c->readState = 1;
  scn_SetReadMode(c, 4);
  EXPECT_EQ(c->readState, 3u);
  EXPECT_EQ(scnx_Start(c), SC_TERMWEST);
  // A reset keeps terminator mode but nothing of an escape or span in progress.
  scn_ResetContext(c, 4);
  EXPECT_EQ(c->readState, 2u);
  EXPECT_EQ(scnx_Start(c), SC_TERM);
}

TEST(ScannerModes, EveryScanAnnouncesTheNormalisationName) {
  Feed f;
  f.text = ESC "\\TN=spell\\ab. cd";
  Scanner s(f);
  auto lines = s.all();
  ASSERT_EQ(lines.size(), 3u);
  // The escape is 11 bytes and the first sentence with its blank 4, so the second scan starts at
  // 15. Its name marker has length 0 there, as no escape stands at that place.
  EXPECT_EQ(lines[0], "1|ab.|4@0+15/0+3=0 28@0+11/0+0=\"spell\" 8@11+3/0+3=21");
  EXPECT_EQ(lines[1], "0|cd|4@15+2/3+2=3 28@15+0/3+0=\"spell\" 8@15+2/3+2=21");
}

}  // namespace
