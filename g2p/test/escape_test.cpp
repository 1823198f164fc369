// Spell and address codes written into the text and annotation tiers before the rules run.
#include "escape.h"
#include "fixture.h"

namespace {

// Checks two steps that write into the text and annotation tiers: one turns the names of 0x8001
// markers into spell and address codes, the other turns type 8 markers into inline mark numbers.
// The record tests build their input with make, run one step and compare what it left in the
// channels. Both tiers must come out equal byte for byte, the anchor's outLen must follow the new
// text length, and later markers must move with the text. The last test looks up codes by name
// without a record.
struct Mark {
  uint32_t type;
  uint32_t pos;         // text position (the anchor's base is added)
  const char* name;     // string of a 0x8001 marker, or null
};

// A base other than zero exposes a step that mixes up marker positions and text offsets: text
// position 3 is stored as 103.
constexpr uint32_t kBase = 100;

class EscapeTest : public G2pTest {
 protected:
  // A chunk at base 100 with the given markers after the anchor; strings go to channel 39.
  LdrRecord* make(const std::string& text, const std::vector<Mark>& marks, uint16_t capacity = 0) {
    LdrRecord* r = record();
    EXPECT_EQ(host::putChannel(r, LDR_CH_TEXT, text), 0u);
    EXPECT_EQ(host::putChannel(r, LDR_CH_ANNOTATION, text), 0u);
    // Zero leaves the channels as putChannel made them. A capacity equal to the text length leaves
    // no room, so the first insertion has to grow both tiers.
    if (capacity) {
      EXPECT_EQ(ldr_ResizeChannel(r, LDR_CH_TEXT, capacity), 0u);
      EXPECT_EQ(ldr_ResizeChannel(r, LDR_CH_ANNOTATION, capacity), 0u);
    }
    std::vector<LdrMarker> mk{{LDR_MK_ANCHOR, 0, 0, kBase, uint32_t(text.size()), 0}};
    std::string strings;
    for (const Mark& m : marks) {
      uint32_t value = 0;
      if (m.name) {
        // The marker holds the byte offset of its name, taken before the name is appended: "spell"
        // and then "normal" get 0 and 6, as each name is stored with its NUL.
        value = uint32_t(strings.size());
        strings += std::string(m.name) + '\0';
      }
      mk.push_back({m.type, 0, 0, kBase + m.pos, 0, value});
    }
    EXPECT_EQ(host::putChannel(r, LDR_CH_MARKER,
                               std::string(reinterpret_cast<char*>(mk.data()), mk.size() * sizeof(LdrMarker))),
              0u);
    // A lone NUL keeps the string channel present when no marker has a name. Without that channel
    // the step leaves the text alone, and a case would pass for the wrong reason.
    EXPECT_EQ(host::putChannel(r, LDR_CH_MARKER_STRING, strings.empty() ? std::string(1, '\0') : strings), 0u);
    return r;
  }

  static std::vector<uint32_t> positions(LdrRecord* r) {
    std::vector<uint32_t> out;
    LdrChannel* ch = channel(r, LDR_CH_MARKER);
    auto* m = static_cast<LdrMarker*>(ch->data);
    // Starts at 1 to skip the anchor, and takes the base off so that tests compare plain text
    // offsets.
    for (unsigned i = 1; i < ch->used; ++i) out.push_back(m[i].outPos - kBase);
    return out;
  }
};

const std::string kSpell = " \x0F" "S ";
// The literal is split because A is a hex digit and would otherwise be read as part of the \x0F
// escape.
const std::string kAddress = " \x0F" "A ";

struct Case {
  const char* name;
  std::string text;
  std::vector<Mark> marks;
  std::string expected;
};

TEST_F(EscapeTest, InsertsCodesAsTheMarkersSay) {
  // A code may not stand inside a word or class, so the step closes what is open, writes the code
  // and reopens it. With the marker at 3 in 1E L 10 abc 11 1F, the output is 1E L 10 11 1F, the
  // code, then 1E L 10 abc 11 1F. A mode still on at the end of the text gets its code a second
  // time there; "normal" ends it earlier with the single byte 17, and then nothing is appended.
  const Case cases[] = {
      {"no name marker", "\x10" "ab\x11\x1E" "Lc\x1F\x0F" "S", {{2, 1, nullptr}},
       "\x10" "ab\x11\x1E" "Lc\x1F\x0F" "S"},
      {"spell at the start", "abc", {{0x8001, 0, "spell"}}, kSpell + "abc" + kSpell},
      {"spell in a word in a class", "\x1E" "L\x10" "abc\x11\x1F", {{0x8001, 3, "spell"}},
       "\x1E" "L\x10\x11\x1F" + kSpell + "\x1E" "L\x10" "abc\x11\x1F" + kSpell},
      {"normal ends spelling", "abcdef", {{0x8001, 0, "spell"}, {0x8001, 3, "normal"}},
       kSpell + "abc\x17" "def"},
      {"second spell adds no code", "abcdef", {{0x8001, 0, "Spell"}, {0x8001, 3, "spell_x"}},
       kSpell + "abcdef" + kSpell},
      {"second spell in a word only closes and reopens", "\x10" "abcd\x11",
       {{0x8001, 1, "spell"}, {0x8001, 3, "spell"}},
       "\x10\x11" + kSpell + "\x10" "ab\x11\x10" "cd\x11" + kSpell},
      {"western class holds the code until it closes", "\x1E/ab\x1F" "cd", {{0x8001, 2, "spell"}},
       "\x1E/ab\x1F" + kSpell + "cd" + kSpell},
      {"spell in a two-letter class reopens it whole", "\x1E" "ad\x10" "a@b\x11\x1F" "ad", {{0x8001, 5, "spell"}},
       "\x1E" "ad\x10" "a\x11\x1F" + kSpell + "\x1E" "ad\x10" "@b\x11\x1F" "ad" + kSpell},
      {"address", "x@y", {{0x8001, 0, "ADDRESS"}}, kAddress + "x@y" + kAddress},
      {"spelling is no name", "abc", {{0x8001, 0, "spelling"}}, "abc"},
      {"spell toggle in the text", "ab\x0FScd", {{0x8001, 0, "spell"}},
       kSpell + "ab\x17\x0FS" "cd" + kSpell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LdrRecord* r = make(c.text, c.marks);
    ASSERT_EQ(g2p_InsertEscapeCodes(r), 0u);
    EXPECT_EQ(host::escapeBytes(bytes(r, LDR_CH_TEXT)), host::escapeBytes(c.expected));
    EXPECT_EQ(bytes(r, LDR_CH_ANNOTATION), bytes(r, LDR_CH_TEXT));
    LdrChannel* mk = channel(r, LDR_CH_MARKER);
    EXPECT_EQ(static_cast<LdrMarker*>(mk->data)[0].outLen, c.expected.size());
  }
}

TEST_F(EscapeTest, MovesEveryLaterMarkerAndGrowsFullTiers) {
  // The tiers are exactly full; markers of other types before and after the name marker.
  LdrRecord* r = make("abcdef", {{2, 1, nullptr}, {0x8001, 2, "spell"}, {2, 4, nullptr}, {32, 6, nullptr}}, 6);
  ASSERT_EQ(g2p_InsertEscapeCodes(r), 0u);
  // Six bytes become fourteen: one four-byte code at 2 and one at the end.
  EXPECT_EQ(host::escapeBytes(bytes(r, LDR_CH_TEXT)), host::escapeBytes("ab" + kSpell + "cdef" + kSpell));
  EXPECT_EQ(bytes(r, LDR_CH_ANNOTATION), bytes(r, LDR_CH_TEXT));
  // The name marker stays at 2, in front of its own code, while 4 and 6 move by four to 8 and 10.
  // The marker at the end of the text stays before the closing code, so it is not 14.
  EXPECT_EQ(positions(r), (std::vector<uint32_t>{1, 2, 8, 10}));
}

TEST_F(EscapeTest, MarkNumbersBecomeInlineSequencesInRecordOrder) {
  // Marks 7 at 0, 1234567890 (too long for a phone string) and 3 at 2, a word boundary at 2.
  LdrRecord* r = make("abcd", {{8, 0, nullptr}, {2, 2, nullptr}, {8, 2, nullptr}, {8, 2, nullptr}});
  auto* mk = static_cast<LdrMarker*>(channel(r, LDR_CH_MARKER)->data);
  mk[1].value = 7;
  mk[3].value = 1234567890;
  mk[4].value = 3;
  ASSERT_EQ(g2p_InsertMarkNumbers(r), 0u);
  EXPECT_EQ(host::escapeBytes(bytes(r, LDR_CH_TEXT)), host::escapeBytes(" \x11#7 ab \x11#3 cd"));
  EXPECT_EQ(bytes(r, LDR_CH_ANNOTATION), bytes(r, LDR_CH_TEXT));
  // The sequence for 7 is five bytes long, so everything at 2 moves to 7. The boundary is not
  // pushed by the mark at its own place, and the number that is too long writes nothing and pushes
  // nothing.
  EXPECT_EQ(positions(r), (std::vector<uint32_t>{0, 7, 7, 7}));
  // mk was fetched before the call, so this also relies on the markers being updated in place. The
  // length is 4 plus two sequences of five.
  EXPECT_EQ(mk[0].outLen, 14u);
}

// Many markers: the places equal those of the plain rule (each marker moves by the sequences of
// the marks before its place, a mark also by earlier marks at its own place), in n log n.
TEST_F(EscapeTest, ManyMarkNumbersTakeTheirPlacesInRecordOrder) {
  for (unsigned count : {5000u, 60000u}) {
    SCOPED_TRACE(count);
    std::string text(200, 'a');
    std::vector<Mark> marks;
    uint32_t seed = 12345;
    // A fixed seed gives the same markers on every run. The comma expression stores the new seed
    // and returns its middle bits, since the lowest bits of such a generator repeat quickly.
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    // Few enough marks that the text stays within a channel's 16-bit length.
    const unsigned markEvery = count <= 5000 ? 2 : 20;
    for (unsigned i = 0; i < count; ++i) marks.push_back({rnd() % markEvery == 0 ? 8u : 2u, rnd() % 201, nullptr});
    LdrRecord* r = make(text, marks);
    auto* mk = static_cast<LdrMarker*>(channel(r, LDR_CH_MARKER)->data);
    // Index 0 stands for the anchor, so marker i comes from marks[i - 1].
    std::vector<uint32_t> len(count + 1, 0), at(count + 1, 0);
    for (unsigned i = 1; i <= count; ++i) {
      // At most three digits, so no number is dropped for its length and each type 8 marker adds
      // five to seven bytes.
      mk[i].value = rnd() % 1000;
      at[i] = marks[i - 1].pos;
      if (mk[i].type == 8) len[i] = uint32_t(4 + std::to_string(mk[i].value).size());
    }
    // The expected places, quadratic only where the counts are small.
    std::vector<uint32_t> want(count + 1, 0);
    if (count <= 5000) {
      for (unsigned i = 1; i <= count; ++i) {
        uint32_t shift = 0;
        for (unsigned k = 1; k <= count; ++k)
          if (k != i && len[k] && (at[k] < at[i] || (at[k] == at[i] && len[i] && k < i))) shift += len[k];
        want[i] = at[i] + shift;
      }
    }
    ASSERT_EQ(g2p_InsertMarkNumbers(r), 0u);
    std::vector<uint32_t> got = positions(r);
    ASSERT_EQ(got.size(), count);
    // Comparing each pair for 60000 markers would take 3.6 billion steps, so the large run checks
    // only the count and the total length.
    if (count <= 5000) {
      EXPECT_EQ(got, std::vector<uint32_t>(want.begin() + 1, want.end()));
    }
    uint32_t total = 0;
    for (uint32_t l : len) total += l;
    EXPECT_EQ(bytes(r, LDR_CH_TEXT).size(), text.size() + total);
    EXPECT_EQ(mk[0].outLen, text.size() + total);
  }
}

TEST_F(EscapeTest, StringOutsideTheChannelReadsAsNoName) {
  LdrRecord* r = make("abc", {{0x8001, 0, "spell"}});
  // The string channel holds six bytes, so offset 5000 lies far outside it.
  static_cast<LdrMarker*>(channel(r, LDR_CH_MARKER)->data)[1].value = 5000;
  ASSERT_EQ(g2p_InsertEscapeCodes(r), 0u);
  EXPECT_EQ(bytes(r, LDR_CH_TEXT), "abc");

  // A string without its NUL inside the channel is no name either.
  LdrChannel strings{const_cast<char*>("spell"), 5, 0, LDR_CH_MARKER_STRING, 5, 0};
  // Eight bytes have room for "spell" and its NUL, so the empty result can only come from the
  // missing NUL in the channel.
  char out[8];
  EXPECT_EQ(g2p_MarkerString(&strings, 0, out, sizeof out), 0u);
  EXPECT_STREQ(out, "");
}

TEST_F(EscapeTest, StepNeedsAllFourChannels) {
  LdrRecord* r = make("abc", {{0x8001, 0, "spell"}});
  ASSERT_EQ(ldr_DeleteChannel(r, LDR_CH_MARKER_STRING), 0u);
  // An absent channel is no error: the step reports success and leaves the text as it was.
  EXPECT_EQ(g2p_InsertEscapeCodes(r), 0u);
  EXPECT_EQ(bytes(r, LDR_CH_TEXT), "abc");
}

TEST(EscapeCodes, NameLookup) {
  const std::pair<const char*, std::string> names[] = {
      {"spell", kSpell}, {"Spell_x", kSpell}, {"SPELL", kSpell}, {"spelling", ""},
      {"address", kAddress}, {"Address_book", kAddress}, {"addr", ""}, {"", ""}, {"normal", ""}};
  // Letter case is ignored, and a name may go on after an underscore but not with a letter:
  // "Spell_x" matches, "spelling" does not. "normal" has no code of its own here.
  for (const auto& [name, code] : names) EXPECT_EQ(g2p_EscapeCodeFor(name), code) << name;
}

}  // namespace
