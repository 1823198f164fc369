/*
 * Compiles small lexicons in memory and checks lookups, pair coding, the remap, the source parser
 * and the error texts. The usual path is compile(), which builds, round-trips and takes a view;
 * the view is then queried by key bytes with find() or through a Tiers object. Tier positions
 * count from 1 and spans include both ends, so a buffer index is one less. The preset test runs
 * once for each entry of kLexPresets, on a source generated to fit its limits.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lex_testsmall.h"
#include "lexc.h"

namespace {

using lexc::Entry;
using lexc::Pair;
using lexc::Spec;

uint8_t lowerAscii(uint8_t b) { return (b >= 'A' && b <= 'Z') ? b + 32 : b; }
uint8_t upperAscii(uint8_t b) { return (b >= 'a' && b <= 'z') ? b - 32 : b; }

// One compiled lexicon together with the storage that lex points into. error comes from whichever
// of build() and roundTrip() failed, and lex stays zeroed unless ok is true.
struct Compiled {
  lexc::Image image;
  LexInstance lex{};
  std::string error;
  bool ok = false;
};

std::unique_ptr<Compiled> compile(const Spec& spec, const std::vector<Entry>& entries,
                                  const std::vector<Pair>& pairs = {}) {
  // On the heap, so the Image keeps its address when the result is returned: lex points into it,
  // even to the text of spec.name.
  auto c = std::make_unique<Compiled>();
  // roundTrip() runs only after a successful build, so a true ok means that each entry was found
  // with its own output.
  c->ok = lexc::build(spec, entries, pairs, "src", c->image, c->error) &&
          lexc::roundTrip(c->image, entries, "src", c->error);
  if (c->ok) c->lex = c->image.view();
  return c;
}

// Lines count from 1 in row order, so src:2 in an error means the second row.
std::vector<Entry> entriesOf(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<Entry> v;
  int line = 1;
  for (const auto& [k, o] : rows) v.push_back({k, o, line++});
  return v;
}

// Five work tiers of channel size, each tier filled with its own letter up to `end`.
struct Tiers {
  // The five tiers lie end to end, 1628 bytes each, and view.tier[t] points at the start of its
  // part. A copied Tiers would still point into the object it was copied from.
  std::vector<uint8_t> data = std::vector<uint8_t>(5 * 1628, ' ');
  int16_t ends[5] = {};
  uint8_t keyBuffer[kLexKeyBufferSize] = {};
  uint8_t expansion[kLexExpansionSize] = {};
  // Neither 0 nor 1, so a test can tell whether the lookup wrote it.
  uint8_t found = 9;
  LexTiers view{};

  // With end 2 the tiers start as 11, 22, 33, 44 and 55; then tier1 is written over the first.
  // Text in tier1 beyond end is written as well.
  Tiers(const std::string& tier1, int16_t end) {
    for (int t = 0; t < 5; ++t) {
      view.tier[t] = &data[t * 1628];
      for (int p = 1; p <= end; ++p) view.tier[t][p - 1] = static_cast<uint8_t>('1' + t);
    }
    for (size_t i = 0; i < tier1.size(); ++i) view.tier[0][i] = static_cast<uint8_t>(tier1[i]);
    view.ends = ends;
    view.keyBuffer = keyBuffer;
    view.expansion = expansion;
    view.found = &found;
  }
  // Both ends are included. from = 1 with to = 0 gives an empty string, which the check of empty
  // outputs relies on.
  std::string tier(int t, int from, int to) const {
    return std::string(reinterpret_cast<const char*>(view.tier[t - 1] + from - 1), to - from + 1);
  }
};

// On a miss, out keeps its old value.
bool find(const LexInstance& lex, const std::string& key, std::string* out = nullptr) {
  uint8_t buf[kLexExpansionSize];
  size_t len = 0;
  const bool hit = lex_LookupKey(&lex, reinterpret_cast<const uint8_t*>(key.data()), key.size(), buf,
                                 sizeof buf, &len);
  if (hit && out) out->assign(reinterpret_cast<char*>(buf), len);
  return hit;
}

// A source that fits one instance's limits: a few first-symbol classes (one below 33
// where the range allows it), keys of every length, outputs from a small shared pool.
std::vector<Entry> sourceFor(const LexPreset& p) {
  // The upper-case M, and Q below, give folding instances something to fold, and the bytes near
  // charHi reach the upper part of the range.
  std::vector<uint8_t> firsts = {'a', 'M', static_cast<uint8_t>(p.charHi - 20)};
  if (p.charLo < 33) firsts.push_back(static_cast<uint8_t>(p.charLo));
  std::vector<uint8_t> alphabet = {'b', 'Q', 'z', static_cast<uint8_t>(p.charHi - 1)};
  if (p.charLo < 33) alphabet.insert(alphabet.begin(), static_cast<uint8_t>(p.charLo));
  // The further symbols must fit the code width, so 1-bit codes leave two of them. Capping the
  // shift at 7 changes nothing for so short a list.
  if (p.codeBits)
    while (alphabet.size() > (1u << std::min<unsigned>(p.codeBits, 7))) alphabet.pop_back();
  std::vector<std::string> pool;
  // b is the tail of ab, so the two share the bytes a, b and the end code, at offsets 0 and 1. The
  // larger pool could need offsets above 7.
  if (p.offsetBits <= 3) {
    pool = {"ab", "b"};  // three stored bytes
  } else {
    pool = {"Xa", "kl~m", "", "q r"};
    if (p.remap) pool.push_back(std::string("p\x14\x0Fq", 4));  // bytes 15..32 stored remapped
  }
  std::vector<Entry> out;
  std::set<std::string> seen;
  int line = 1;
  // Length 1 gives one key for each first symbol; longer lengths give up to two.
  for (unsigned n = 1; n <= p.maxKey; ++n) {
    for (size_t f = 0; f < firsts.size(); ++f) {
      for (size_t v = 0; v < (n == 1 ? 1u : 2u); ++v) {
        std::string key(1, static_cast<char>(firsts[f]));
        // v moves the start and doubles the step. With four symbols and f = 0, length 3 gives aQz
        // for v = 0, and a, charHi - 1, Q for v = 1.
        for (unsigned i = 1; i < n; ++i) key += static_cast<char>(alphabet[(f + v + i * (v + 1)) % alphabet.size()]);
        std::string folded = key;
        for (size_t i = 0; i < folded.size(); ++i)
          if (p.fold == LEX_FOLD_ALL || (p.fold == LEX_FOLD_FIRST && i == 0))
            folded[i] = static_cast<char>(lowerAscii(static_cast<uint8_t>(folded[i])));
        // Keys that fold to the same bytes are skipped, because build() refuses duplicates.
        if (!seen.insert(folded).second) continue;
        out.push_back({key, pool[(out.size() * 3 + n) % pool.size()], line++});
      }
    }
  }
  return out;
}

// The parameter is an index into kLexPresets.
class PresetRoundTrip : public ::testing::TestWithParam<size_t> {};

TEST_P(PresetRoundTrip, EveryKeyFoundAndNeighboursNot) {
  const LexPreset& p = kLexPresets[GetParam()];
  Spec spec;
  ASSERT_TRUE(lexc::applyPreset(spec, p.name));
  const std::vector<Entry> src = sourceFor(p);
  auto c = compile(spec, src);
  ASSERT_TRUE(c->ok) << c->error;
  const LexInstance& lex = c->lex;
  EXPECT_EQ(lex.maxKey, p.maxKey);
  EXPECT_EQ(lex.offsetBits, p.offsetBits);
  // A width of 0 in the preset leaves the choice to build(), so there is no fixed value to
  // compare.
  if (p.codeBits) { EXPECT_EQ(lex.codeBits, p.codeBits); }
  if (p.indexBits) { EXPECT_EQ(lex.indexBytes * 8, p.indexBits); }
  if (p.baseBits) { EXPECT_EQ(lex.baseBytes * 8, p.baseBits); }

  // Repeats the folding that build() applies, so that probes can be compared with the keys the
  // tables hold.
  auto fold = [&](std::string k) {
    for (size_t i = 0; i < k.size(); ++i)
      if (p.fold == LEX_FOLD_ALL || (p.fold == LEX_FOLD_FIRST && i == 0))
        k[i] = static_cast<char>(lowerAscii(static_cast<uint8_t>(k[i])));
    return k;
  };
  std::map<std::string, std::string> keys;
  // Folded further symbols. Each has a code, so probes made from them do not fail merely for lack
  // of one.
  std::set<uint8_t> symbols;
  for (const Entry& e : src) {
    keys[fold(e.key)] = e.output;
    for (size_t i = 1; i < e.key.size(); ++i) symbols.insert(static_cast<uint8_t>(fold(e.key)[i]));
  }
  // Every key through the tiers: the expansion lands in the output tier.
  for (const Entry& e : src) {
    Tiers t(e.key, static_cast<int16_t>(e.key.size()));
    int16_t start = 1, end = static_cast<int16_t>(e.key.size());
    ASSERT_EQ(lex_Lookup(&lex, &t.view, &start, &end, 1500), 1) << p.name << " line " << e.line;
    EXPECT_EQ(t.found, 1);
    EXPECT_EQ(t.tier(p.outTier, 1, static_cast<int>(e.output.size())), e.output) << p.name << " line " << e.line;
    // The lookup in two halves leaves the same tiers, ends and end; under a limit the padded
    // end would pass, both write nothing and report the limit.
    for (int16_t limit : {int16_t{1500}, static_cast<int16_t>(end - 1)}) {
      // Each path gets its own tiers, since both write. end is the padded end that the first
      // lookup returned, so a limit of end - 1 is one short of it.
      Tiers whole(e.key, static_cast<int16_t>(e.key.size())), halves(e.key, static_cast<int16_t>(e.key.size()));
      int16_t wholeEnd = static_cast<int16_t>(e.key.size()), halvesEnd = wholeEnd;
      ASSERT_EQ(lex_Lookup(&lex, &whole.view, &start, &wholeEnd, limit), 1);
      ASSERT_EQ(lex_Measure(&lex, &halves.view, start, &halvesEnd, limit), 1);
      // Under the short limit the whole lookup writes nothing, so the writing half is left out.
      if (limit == 1500) lex_WriteMeasured(&lex, &halves.view, start);
      EXPECT_EQ(halvesEnd, wholeEnd) << p.name << " line " << e.line;
      EXPECT_EQ(halves.data, whole.data) << p.name << " line " << e.line;
      EXPECT_EQ(halves.found, whole.found);
      for (int k = 0; k < 5; ++k) EXPECT_EQ(halves.ends[k], whole.ends[k]);
    }
  }
  // Prefixes, extensions, one past the end of a range and a key above all keys.
  std::set<std::string> probes;
  // For the key ab with symbols b and c this adds a, abb, abc and ac. The last kind, with a
  // greater final symbol, can fall just past the end of its class.
  for (const auto& [k, out] : keys) {
    if (k.size() > 1) probes.insert(k.substr(0, k.size() - 1));
    for (uint8_t s : symbols) {
      probes.insert(k + static_cast<char>(s));
      std::string past = k;
      past.back() = static_cast<char>(s);
      if (k.size() > 1 && s > static_cast<uint8_t>(k.back())) probes.insert(past);
    }
  }
  for (const auto& [k, out] : keys) probes.insert(k + "b");
  probes.insert("c");  // starts no key
  std::string above(1, static_cast<char>(p.charHi - 20));
  while (above.size() < p.maxKey) above += static_cast<char>(*symbols.rbegin());
  probes.insert(above);
  // Probes that fold to a real key are skipped; the count proves that some absent ones were left
  // to test.
  int absent = 0;
  for (const std::string& k : probes) {
    if (keys.count(fold(k))) continue;
    ++absent;
    Tiers t(k, static_cast<int16_t>(k.size()));
    int16_t start = 1, end = static_cast<int16_t>(k.size());
    EXPECT_EQ(lex_Lookup(&lex, &t.view, &start, &end, 1500), 0) << p.name << " probe " << k;
    EXPECT_EQ(t.found, 0);
    // A miss leaves end as it was.
    EXPECT_EQ(end, static_cast<int16_t>(k.size()));
  }
  EXPECT_GT(absent, 0);
  // Case folding: upper-case keys find the same entry only in folding instances.
  for (const Entry& e : src) {
    std::string up = e.key;
    const size_t last = p.fold == LEX_FOLD_FIRST ? 1 : up.size();
    for (size_t i = 0; i < last; ++i) up[i] = static_cast<char>(upperAscii(static_cast<uint8_t>(up[i])));
    if (up == e.key || keys.count(fold(up))) continue;
    std::string out;
    EXPECT_EQ(find(lex, up, &out), p.fold != LEX_FOLD_NONE) << p.name << " " << up;
    if (p.fold != LEX_FOLD_NONE) { EXPECT_EQ(out, e.output); }
  }
}

// The range excludes its upper end, so the last index is kLexPresetCount - 1. Test names may hold
// letters, digits and underscores, hence zh-3 becomes zh_3.
INSTANTIATE_TEST_SUITE_P(AllInstances, PresetRoundTrip, ::testing::Range<size_t>(0, kLexPresetCount),
                         [](const auto& info) {
                           std::string n = kLexPresets[info.param].name;
                           for (char& ch : n) if (ch == '-') ch = '_';
                           return n;
                         });

// Given widths are kept even where the data needs less. Offsets of 19, 15 and 18 bits use the
// bit-packed form, those of 16 bits whole words.
TEST(LexLookup, WideTablesOfTheTextNormaliserKind) {
  struct Case {
    unsigned maxKey, codeBits, indexBits, baseBits, offsetBits;
  } cases[] = {{22, 8, 32, 32, 19}, {3, 7, 16, 16, 15}, {2, 8, 16, 16, 16}, {11, 6, 16, 32, 18}};
  const std::vector<Entry> src = entriesOf({{"\xB0\xA1", "a1"}, {"\xB0\xA2", "ai1"}, {"\xB1\xA1", "bei3"},
                                            {"\xB0\xA1\xB0", "long"}, {"\x41", "#65"}});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.offsetBits);
    Spec spec;
    spec.maxKey = k.maxKey;
    spec.codeBits = k.codeBits;
    spec.indexBits = k.indexBits;
    spec.baseBits = k.baseBits;
    spec.offsetBits = k.offsetBits;
    // The three-byte key is longer than maxKey 2 allows, so that case leaves it out.
    std::vector<Entry> fitting;
    for (const Entry& e : src)
      if (e.key.size() <= k.maxKey) fitting.push_back(e);
    auto c = compile(spec, fitting);
    ASSERT_TRUE(c->ok) << c->error;
    EXPECT_EQ(c->lex.indexBytes * 8u, k.indexBits);
    EXPECT_EQ(c->lex.baseBytes * 8u, k.baseBits);
    EXPECT_EQ(c->lex.offsetBits, k.offsetBits);
    // B1 starts a key and A2 has a code, but no entry joins them.
    EXPECT_FALSE(find(c->lex, "\xB1\xA2"));
  }
}

TEST(LexLookup, KeyPastTheEndOfItsClassIsNotTakenFromTheNextClass) {
  // Class "a" holds ab, ad; class "b" holds be. The lower bound of "ae" in class a is
  // the first key of class b, whose packed code equals that of "ae".
  auto c = compile(Spec{}, entriesOf({{"ab", "1"}, {"ad", "2"}, {"be", "3"}}));
  ASSERT_TRUE(c->ok) << c->error;
  // The codes are b = 0, d = 1 and e = 2. Class a holds 0 and 1, so a search for 2 ends at the
  // class's upper bound, where the key block goes on with the 2 of be.
  EXPECT_FALSE(find(c->lex, "ae"));
  EXPECT_FALSE(find(c->lex, "a"));   // class a has no one-symbol key
  EXPECT_FALSE(find(c->lex, "ax"));  // x has no code
  EXPECT_FALSE(find(c->lex, "xb"));  // x starts no key
  EXPECT_FALSE(find(c->lex, ""));
  std::string out;
  EXPECT_TRUE(find(c->lex, "be", &out));
  EXPECT_EQ(out, "3");
}

TEST(LexLookup, SpanLimitsAndRangeChecks) {
  Spec spec;
  spec.maxKey = 3;
  auto c = compile(spec, entriesOf({{"abc", "x"}, {"a", "y"}}));
  ASSERT_TRUE(c->ok) << c->error;
  // Start 2 with end 1 is an empty span, four symbols exceed maxKey 3, and bytes 0x10 and 255 lie
  // outside the default range of 33 to 254.
  struct Case {
    const char* name;
    std::string tier1;
    int16_t start, end;
  } cases[] = {
      {"empty span", "abc", 2, 1},
      {"longer than the longest key", "abca", 1, 4},
      {"byte below the range", std::string("a\x10" "c"), 1, 3},
      {"byte 255", std::string("ab\xFF"), 1, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tiers t(k.tier1, 4);
    // Copying the whole buffer shows a stray write in any tier, not just in the output tier.
    const std::vector<uint8_t> before = t.data;
    int16_t start = k.start, end = k.end;
    EXPECT_EQ(lex_Lookup(&c->lex, &t.view, &start, &end, 1500), 0);
    EXPECT_EQ(end, k.end);
    EXPECT_EQ(t.data, before);
  }
}

// Five output bytes replace a span of 2, so end moves to 5. The tiers without output get three
// fillers, which keeps a position the same place in all five.
TEST(LexLookup, LongerOutputLengthensEveryTierWithFillers) {
  auto c = compile(Spec{}, entriesOf({{"ab", "vwxyz"}, {"abcd", "q"}}));
  ASSERT_TRUE(c->ok) << c->error;
  Tiers t("ab", 2);
  int16_t start = 1, end = 2;
  ASSERT_EQ(lex_Lookup(&c->lex, &t.view, &start, &end, 1500), 1);
  EXPECT_EQ(end, 5);
  EXPECT_EQ(t.tier(1, 1, 5), "vwxyz");
  for (int k = 2; k <= 5; ++k) EXPECT_EQ(t.tier(k, 1, 5), std::string(2, char('0' + k)) + "~~~") << k;
  for (int k = 0; k < 5; ++k) EXPECT_EQ(t.ends[k], 5);
}

// One output byte in a span of four: the output tier is filled up with ~, end stays, and the other
// tiers keep their text.
TEST(LexLookup, ShorterOutputLeavesFillersAndTheEnd) {
  auto c = compile(Spec{}, entriesOf({{"ab", "vwxyz"}, {"abcd", "q"}}));
  ASSERT_TRUE(c->ok) << c->error;
  Tiers t("abcd", 4);
  int16_t start = 1, end = 4;
  ASSERT_EQ(lex_Lookup(&c->lex, &t.view, &start, &end, 1500), 1);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(t.tier(1, 1, 4), "q~~~");
  EXPECT_EQ(t.tier(2, 1, 4), "2222");
}

// With outTier 2 the key stays in tier 1, which is padded from 2 to 3 bytes like the other tiers
// without output.
TEST(LexLookup, SecondTierInstanceWritesTierTwo) {
  Spec spec;
  spec.outTier = 2;
  auto c = compile(spec, entriesOf({{"ab", "xyz"}}));
  ASSERT_TRUE(c->ok) << c->error;
  Tiers t("ab", 2);
  int16_t start = 1, end = 2;
  ASSERT_EQ(lex_Lookup(&c->lex, &t.view, &start, &end, 1500), 1);
  EXPECT_EQ(end, 3);
  EXPECT_EQ(t.tier(1, 1, 3), "ab~");
  EXPECT_EQ(t.tier(2, 1, 3), "xyz");
  EXPECT_EQ(t.tier(3, 1, 3), "33~");
}

// The new end would be 5. Limits 6 and 5 allow it; limit 4 blocks the write, yet the lookup still
// returns 1 and end comes back as 4, the limit.
TEST(LexLookup, WriteThatWouldReachTheLimitWritesNothing) {
  auto c = compile(Spec{}, entriesOf({{"ab", "vwxyz"}}));
  ASSERT_TRUE(c->ok) << c->error;
  struct Case {
    int16_t limit;
    uint8_t result;
    int16_t end;
  } cases[] = {{6, 1, 5}, {5, 1, 5}, {4, 1, 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.limit);
    Tiers t("ab", 2);
    const std::vector<uint8_t> before = t.data;
    int16_t start = 1, end = 2;
    EXPECT_EQ(lex_Lookup(&c->lex, &t.view, &start, &end, k.limit), k.result);
    EXPECT_EQ(end, k.end);
    // Written only when the new end stays within the limit.
    EXPECT_EQ(t.data == before, k.limit < 5);
  }
}

TEST(LexPairs, OutputsAreStoredPairCodedAndWrittenExpanded) {
  // C0 = "ab", C1 = C0 "c" = "abc"; outputs are written out in full.
  const std::vector<Pair> pairs = {{0xC0, 'a', 'b', 1}, {0xC1, 0xC0, 'c', 2}};
  // C1 is built on C0, so its expansion is nested. The longest match stores abcabc as C1 C1 and
  // the end code, and xab as x C0 and the end code.
  auto c = compile(Spec{}, entriesOf({{"k1", "abcabc"}, {"k2", "xab"}, {"k3", "ba"}}), pairs);
  ASSERT_TRUE(c->ok) << c->error;
  const std::string stored(reinterpret_cast<const char*>(c->image.outputs.data()), c->image.outputs.size());
  EXPECT_NE(stored.find("\xC1\xC1\x05"), std::string::npos);
  // C1 covers abc wherever it occurs, so it must not remain as plain bytes.
  EXPECT_EQ(stored.find("abc"), std::string::npos);
  Tiers t("k1", 2);
  int16_t start = 1, end = 2;
  ASSERT_EQ(lex_Lookup(&c->lex, &t.view, &start, &end, 1500), 1);
  EXPECT_EQ(end, 6);
  EXPECT_EQ(t.tier(1, 1, 6), "abcabc");
  EXPECT_EQ(t.tier(2, 1, 6), "22~~~~");
}

// Shows that the lookup checks the expanded length itself and does not rely on the check in
// build().
TEST(LexPairs, ExpansionBeyondTheBufferFailsTheLookup) {
  // Stored 24 codes of two bytes each: 48 bytes expanded. The compiler refuses such
  // outputs, so the tables are altered after the build.
  const std::vector<Pair> pairs = {{0xC0, 'a', 'b', 1}};
  auto c = compile(Spec{}, entriesOf({{"k1", std::string(46, 'x')}}), pairs);
  ASSERT_TRUE(c->ok) << c->error;
  std::replace(c->image.outputs.begin(), c->image.outputs.end(), uint8_t('x'), uint8_t(0xC0));
  c->image.outputs.insert(c->image.outputs.begin(), uint8_t(0xC0));  // now 47 codes
  // The insert changes the size and may move the storage, so the view is taken again. The single
  // entry has offset 0 and therefore now starts at the added code.
  c->lex = c->image.view();
  Tiers t("k1", 2);
  int16_t start = 1, end = 2;
  EXPECT_EQ(lex_Lookup(&c->lex, &t.view, &start, &end, 1500), 0);
  // A failed expansion must leave end and the tier untouched, with no partial output.
  EXPECT_EQ(end, 2);
  EXPECT_EQ(t.tier(1, 1, 3), "k1 ");
}

// 0x0F is stored as 0xEE and 0x20 as 0xFF, while 0xED, the highest byte that may stay plain, is
// unchanged. From 15, 237 is the highest charHi that build() accepts: byte 238 would share its
// slot with a first symbol of 15.
TEST(LexRemap, HighStoredBytesComeOutBelow33) {
  Spec spec;
  spec.remap = true;
  spec.charLo = 15;
  spec.charHi = 237;
  auto c = compile(spec, entriesOf({{std::string("\x10z"), std::string("a\x0F\x20\xED")}}));
  ASSERT_TRUE(c->ok) << c->error;
  const std::string stored(reinterpret_cast<const char*>(c->image.outputs.data()), c->image.outputs.size());
  EXPECT_EQ(stored, std::string("a\xEE\xFF\xED\x05"));
  std::string out;
  ASSERT_TRUE(find(c->lex, std::string("\x10z"), &out));
  EXPECT_EQ(out, std::string("a\x0F\x20\xED"));
}

// A null preset means the default Spec. message is the full expected text, not a part of it.
struct BadSource {
  const char* name;
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<Pair> pairs;
  const char* preset;
  std::string message;
};

TEST(LexcErrors, RefusesWhatTheTablesCannotHoldNamingTheLine) {
  std::vector<std::pair<std::string, std::string>> many;
  // The last two letters count in base 26, so the 256 keys differ and have three symbols each, one
  // key more than 8-bit indexes hold.
  for (int i = 0; i < 256; ++i) many.push_back({std::string("a") + char('a' + i / 26 % 26) + char('a' + i % 26), "x"});
  const BadSource cases[] = {
      {"key byte below the range", {{"ab", "x"}, {std::string("a\x10"), "y"}}, {}, nullptr,
       "src:2: key byte 0x10 outside 33-254"},
      {"key longer than the instance allows", {{"abcdefg", "x"}}, {}, "zh-0",
       "src:1: key of 7 symbols; the longest allowed is 6"},
      {"expansion over 46 bytes", {{"ab", "x"}, {"ac", std::string(47, 'y')}}, {}, nullptr,
       "src:2: output of 47 bytes; the expansion buffer holds 46"},
      {"end code in an output", {{"ab", std::string("x\x05")}}, {}, nullptr,
       "src:1: output byte 0x05 is the reserved end code"},
      {"duplicate after folding", {{"ab", "x"}, {"AB", "y"}}, {}, "zh-5",
       "src:2: key already given on line 1"},
      {"pair cycle", {{"ab", "x"}}, {{0xC0, 0xC1, 'a', 1}, {0xC1, 0xC0, 'b', 2}}, nullptr,
       "pairs:1: pair code 0xC0 expands into itself"},
      {"pair code as a plain output byte", {{"ab", std::string("\xC0")}}, {{0xC0, 'a', 'b', 1}}, nullptr,
       "src:1: output byte 0xC0 is a pair code (pairs line 1)"},
      {"too many further symbols", {{"abcde", "x"}, {"afghi", "y"}, {"ajk", "z"}}, {}, "zh-24",
       "src:3: symbol 0x6A is further symbol 9; 3-bit codes hold 8"},
      {"offsets beyond their width", {{"a", "abcdefg"}, {"b", "hijklmn"}}, {}, "zh-14",
       "src:2: output at byte 8; 3-bit offsets reach 7"},
      {"too many keys of one length for 8-bit indexes", many, {}, "zh-0",
       "src:256: keys of length 3: 256 keys; 8-bit key indexes hold 255"},
      {"unstorable byte in a remap instance", {{"ab", std::string("\xF0")}}, {}, "zh-1",
       "src:1: output byte 0xF0 cannot be stored with the remap"},
  };
  for (const BadSource& b : cases) {
    SCOPED_TRACE(b.name);
    Spec spec;
    if (b.preset) { ASSERT_TRUE(lexc::applyPreset(spec, b.preset)); }
    auto c = compile(spec, entriesOf(b.rows), b.pairs);
    EXPECT_FALSE(c->ok);
    // Comparing the exact text also fixes which check reports first.
    EXPECT_EQ(c->error, b.message);
  }
}

// Without keys there are no classes, but a row for each length is still written.
TEST(LexcBuild, EmptySourceGivesALexiconThatFindsNothing) {
  Spec spec;
  ASSERT_TRUE(lexc::applyPreset(spec, "zh-3"));
  auto c = compile(spec, {});
  ASSERT_TRUE(c->ok) << c->error;
  EXPECT_FALSE(find(c->lex, "ab"));
  EXPECT_FALSE(find(c->lex, "a"));
}

TEST(LexcSource, ParsesLinesEscapesAndCodePages) {
  std::vector<Entry> out;
  std::string error;
  ASSERT_TRUE(lexc::parseSource("# comment\n\nab\tx\\x0Fy\\\\\r\n中\tzhong1\n", "f.tsv", "CP936", out, error))
      << error;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].output, std::string("x\x0Fy\\"));
  EXPECT_EQ(out[0].line, 3);
  EXPECT_EQ(out[1].key, "\xD6\xD0");
  EXPECT_EQ(out[1].line, 4);

  const std::pair<std::string, std::string> bad[] = {
      {"ab\tc\n\nno tab here\n", "f.tsv:3: expected key<TAB>output"},
      {"a\\q\tb\n", "f.tsv:1: bad escape (use \\xHH, \\t or \\\\)"},
      {"\xE0\xB8\x81\tx\n", "f.tsv:1: text \"\xE0\xB8\x81\" has no form in the code page"},
  };
  for (const auto& [text, message] : bad) {
    out.clear();
    EXPECT_FALSE(lexc::parseSource(text, "f.tsv", "CP936", out, error));
    EXPECT_EQ(error, message);
  }
}

// Keys are matched as code page bytes, so one of these characters makes two symbols and 中国 is a
// key of four.
TEST(LexcSource, ChineseKeyedLexiconRoundTrips) {
  std::vector<Entry> src;
  std::string error;
  ASSERT_TRUE(lexc::parseSource("中\tzhong1\n中国\tzhong1 guo2\n国\tguo2\n", "f.tsv", "CP936", src, error));
  auto c = compile(Spec{}, src);
  ASSERT_TRUE(c->ok) << c->error;
  std::string out;
  ASSERT_TRUE(find(c->lex, "\xD6\xD0\xB9\xFA", &out));
  EXPECT_EQ(out, "zhong1 guo2");
  uint8_t buf[kLexExpansionSize];
  // Goes in as the key length, 2, and comes back as the output length, 4.
  uint16_t len = 2;
  ASSERT_EQ(lex_LookupInto(&c->lex, reinterpret_cast<const uint8_t*>("\xB9\xFA"), buf, &len), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "guo2");
  // Three bytes end in the middle of the second character; a prefix of a key is not a key.
  EXPECT_FALSE(find(c->lex, "\xD6\xD0\xB9"));
}

TEST(LexcEmit, GeneratedInstanceMatchesTheSource) {
  // testdata/small.tsv compiled at build time with testdata/small.pairs.
  std::string out;
  // Queries the generated tables through lex_testsmall, not through an Image built here.
  ASSERT_TRUE(find(lex_testsmall, "hello", &out));
  EXPECT_EQ(out, "h@lo");
  ASSERT_TRUE(find(lex_testsmall, "HeLLo", &out));  // folded
  ASSERT_TRUE(find(lex_testsmall, "wide", &out));
  EXPECT_EQ(out, "wwiiddee");
  // A prefix of hello must not match.
  EXPECT_FALSE(find(lex_testsmall, "hell"));
}

}  // namespace
