// The cut of chunks from pending text and markers, and the in-band and conversion steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lm/ldr.h"
#include "stdpp/chunk.h"
#include "stdpp/output.h"
#include "support.h"

namespace {

using stdpp_test::Heap;

// Checks how pending text is cut into chunks and how one chunk then gets its in-band sequences and
// its output list. Pending holds text and markers as a scan leaves them, and its cutAll calls
// chk_Cut until the marker list is empty. Chunk holds the record channels and marker chain of a
// single chunk for om_InsertSequences and om_Convert. The helper words frames each word with 0x10
// and 0x11, which puts the possible cuts at known offsets: "ab" takes 4 bytes, so its words start
// at multiples of 4.
std::string words(size_t count, const std::string& word) {
  std::string s;
  for (size_t i = 0; i < count; ++i) s += "\x10" + word + "\x11";
  return s;
}

// A non-null str wins over value and is passed on as a pointer in the same integer, so the string
// must live as long as the marker. The tests use literals.
struct Mark {
  uint32_t type;
  uint32_t pos;
  uintptr_t value;
  const char* str;
};

// Pending text and markers as the chunker finds them after a scan.
struct Pending {
  Heap heap;
  std::string text;
  MkList list{};
  StdppParams params{};

  // The list begins with one chunk marker over the whole text, then the text type if it is not 0.
  // The extra markers are appended in the order given, so the tests name them by rising position.
  Pending(std::string t, uint32_t textType, std::vector<Mark> marks = {}) : text(std::move(t)) {
    params.textType = 0;
    params.readMode = RM_SENTENCE;
    params.mask = STDPP_MASK_DEFAULT;
    std::strcpy(params.name, "normal");
    params.heap = heap.get();
    uint32_t n = uint32_t(text.size());
    mk_Append(&list, heap.get(), MK_CHUNK, 0, n, 0, n, 0);
    if (textType) mk_Append(&list, heap.get(), MK_TEXTTYPE, 0, n, 0, n, textType);
    for (const Mark& m : marks)
      mk_Append(&list, heap.get(), m.type, m.pos, 1, m.pos, 0,
                m.str ? uintptr_t(m.str) : m.value);
  }
  ~Pending() { mk_FreeList(&list, heap.get()); }

  // Cuts until the text is used up; lengths of the chunks and the types of their chains.
  std::vector<uint16_t> cutAll(std::vector<std::string>* chains = nullptr) {
    std::vector<uint16_t> lengths;
    size_t pos = 0;
    // An empty list means that the text is used up. A length of 0 cannot serve as the end, since a
    // chunk may consist of markers alone; the guard stops the loop should a cut make no progress.
    for (int guard = 0; guard < 1000 && list.head; ++guard) {
      uint16_t len = 0;
      MkNode* chain = nullptr;
      // Each call consumes from the front of the list, so the text pointer has to move on by the
      // length of the chunks cut so far.
      EXPECT_EQ(chk_Cut(&params, &len, &chain, text.data() + pos, &list), 0);
      lengths.push_back(len);
      if (chains) {
        std::string c;
        for (MkNode* n = chain; n; n = n->next) c += std::to_string(n->type) + " ";
        chains->push_back(c);
      }
      // The chain of a chunk belongs to the caller once it is cut, while the rest of the list
      // stays with Pending.
      mk_FreeChain(chain, heap.get());
      pos += len;
    }
    return lengths;
  }
};

TEST(Cut, BudgetOfWordsAndLatinText) {
  struct Case {
    const char* what;
    std::string text;
    uint32_t textType;
    uint16_t first;
  };
  std::string comma = words(500, "ab");
  // The word at 800 has its frame byte there and its first letter at 801. With the comma in that
  // place the chunk ends where the next word starts, at 804. Without it the cut waits until 832,
  // which is 208 words of 4 bytes.
  comma[801] = ',';
  // Latin weighs 10: the soft limit falls after 76 bytes, where punctuation starts to count.
  std::string latin76 = words(100, "abcd"), latin75 = latin76;
  // Words take 6 bytes here, so byte 76 is the last letter of the word that starts at 72, and the
  // next word starts at 78. A comma one byte earlier does not count, and the cut falls at 84,
  // after 14 words.
  latin76[76] = ',';
  latin75[75] = ',';
  std::vector<Case> cases = {
      {"comma at 800: the next word start", comma, TT_WORDS, 804},
      {"no punctuation: the first word start from 832", words(500, "ab"), TT_WORDS, 832},
      {"Latin comma at 76", latin76, TT_LATIN, 78},
      {"Latin comma at 75 is before the soft limit", latin75, TT_LATIN, 84},
      {"digits weigh 25", words(100, "12"), TT_DIGITS, 32},
  };
  for (const Case& c : cases) {
    Pending p(c.text, c.textType);
    std::vector<uint16_t> lengths = p.cutAll();
    ASSERT_FALSE(lengths.empty()) << c.what;
    EXPECT_EQ(lengths[0], c.first) << c.what;
    size_t total = 0;
    // Whatever the first cut is, the chunks together must give back the whole text and none may be
    // longer than a chunk can hold.
    for (uint16_t l : lengths) {
      total += l;
      EXPECT_LE(l, STDPP_MAX_TEXT) << c.what;
    }
    EXPECT_EQ(total, c.text.size()) << c.what;
  }
}

TEST(Cut, WithoutPunctuationTheCutFallsBetween832And896) {
  std::string text = words(300, "abcdefg");   // 9-byte words: starts at 837, 846, ...
  Pending p(text, TT_WORDS);
  std::vector<uint16_t> lengths = p.cutAll();
  ASSERT_GE(lengths.size(), 2u);
  EXPECT_GE(lengths[0], 832);
  EXPECT_LT(lengths[0], 896);
  // The byte after the cut opens a word, so no word was split.
  EXPECT_EQ(text[lengths[0]], '\x10');
}

TEST(Cut, ReadModeWordGivesOneWordPerChunk) {
  Pending p(words(3, "ab"), TT_WORDS);
  p.params.readMode = RM_WORD;
  // A framed "ab" takes 4 bytes, so three words give three chunks of 4 although the text would
  // easily fit in one.
  EXPECT_EQ(p.cutAll(), (std::vector<uint16_t>{4, 4, 4}));
}

TEST(Cut, StopMarkersEndAChunkBeforeThemAndOthersDoNot) {
  struct Case {
    uint32_t type;
    std::vector<uint16_t> lengths;
  } cases[] = {
      {MK_PITCH, {40}},
      {MK_VOICE, {20, 20}},
      {MK_WAIT, {20, 20}},
      {MK_READMODE, {20, 20}},
  };
  for (const Case& c : cases) {
    Pending p(words(10, "ab"), TT_WORDS,
              {{c.type, 20, c.type == MK_READMODE ? 1u : 0u, c.type == MK_VOICE ? "anna" : nullptr}});
    std::vector<std::string> chains;
    EXPECT_EQ(p.cutAll(&chains), c.lengths) << c.type;
    if (c.lengths.size() == 2) {
      // The next chunk begins with the stop marker.
      EXPECT_NE(chains[1].find(std::to_string(c.type)), std::string::npos) << chains[1];
      // The stop marker must move to the second chunk and not appear in both, or it would take
      // effect twice.
      EXPECT_EQ(chains[0].find(std::to_string(c.type)), std::string::npos) << chains[0];
    }
  }
}

TEST(Cut, ChunkBreaksAtTheStartGiveMarkersOnlyChunks) {
  // A beep at the chunk start: a chunk of length 0 made of the beep.
  Pending p(words(5, "ab"), TT_WORDS, {{MK_BEEP, 0, 3, nullptr}});
  std::vector<std::string> chains;
  std::vector<uint16_t> lengths = p.cutAll(&chains);
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_EQ(lengths[0], 0u);
  // Type 8 is the text type and 36 the beep. This chunk has no chunk marker; that one comes first
  // in the next chain, where the text is.
  EXPECT_EQ(chains[0], "8 36 ");
  EXPECT_EQ(lengths[1], 20u);
  // The text type is carried over into the next chunk.
  EXPECT_EQ(chains[1].rfind("4 8 ", 0), 0u) << chains[1];
}

TEST(Cut, ATeBlockOpeningInsideTheChunkStartsTheNextOne) {
  Pending p(words(10, "ab"), TT_WORDS, {{MK_TE, 12, 1, nullptr}});
  std::vector<std::string> chains;
  std::vector<uint16_t> lengths = p.cutAll(&chains);
  ASSERT_EQ(lengths.size(), 2u);
  // The block opens at the start of the fourth word, so the first chunk keeps the three words
  // before it, 12 bytes, and the marker goes to the second.
  EXPECT_EQ(lengths[0], 12u);
  EXPECT_NE(chains[1].find("7 "), std::string::npos);
}

TEST(Cut, APausePerCharacterNeverPassesTheChannel) {
  // Cheap text with an inline sequence at every byte: the bytes of the sequences count too.
  std::string text(1200, 'a');
  std::vector<Mark> marks;
  for (uint32_t i = 1; i < 1200; ++i) marks.push_back({MK_PAUSE, i, 10, nullptr});
  Pending p(text, TT_RAW, marks);
  std::vector<uint16_t> lengths = p.cutAll();
  size_t total = 0;
  for (uint16_t l : lengths) {
    // A pause adds a sequence of 4 bytes, so a text byte with its pause takes 5. The cut has to
    // count these, or the text would fit while the sequences inserted later would not.
    EXPECT_LE(l * 5u, STDPP_MAX_TEXT) << l;
    // With text left, a chunk of length 0 would mean that the cut made no progress.
    EXPECT_GT(l, 0u);
    total += l;
  }
  EXPECT_EQ(total, text.size());
}

TEST(Cut, SpelledTextIsCutSoThatItsPhonesFitThePhoneticModule) {
  // Western text is spelled letter by letter: up to about sixteen phone positions a byte.
  std::string text;
  while (text.size() < 1500) text += "abcdefg ";
  // The same bytes are cut under three text types. Western and Latin text must stay far shorter
  // than the same letters marked as words, because spelling turns a byte into many phones.
  for (uint32_t type : {TT_WESTERN, TT_LATIN, TT_WORDS}) {
    Pending p(text, type);
    size_t total = 0, longest = 0;
    for (uint16_t l : p.cutAll()) {
      total += l;
      longest = std::max<size_t>(longest, l);
    }
    EXPECT_EQ(total, text.size()) << type;
    EXPECT_LE(longest, type == TT_WESTERN ? 180u : type == TT_LATIN ? 175u : 934u) << type;
  }
}

// In-band step and conversion over a record holding one chunk's channels.
struct Chunk {
  Heap heap;
  LdrRecord* rec = nullptr;
  MkList chain{};
  uint32_t inserted = 0;

  explicit Chunk(const std::string& text) {
    ldr_Create(0, heap.get(), &rec);
    for (int32_t id : {LDR_CH_TEXT, LDR_CH_ANNOTATION, LDR_CH_MARKER_COUNT})
      ldr_AddChannel(rec, id, STDPP_CHANNEL_BYTES);
    set(LDR_CH_TEXT, text);
    set(LDR_CH_ANNOTATION, text);
    mk_Append(&chain, heap.get(), MK_CHUNK, 0, uint32_t(text.size()), 0, uint32_t(text.size()), 0);
  }
  ~Chunk() {
    mk_FreeList(&chain, heap.get());
    ldr_Free(rec);
  }
  LdrChannel* ch(int32_t id) {
    LdrChannel* c = nullptr;
    uint16_t cap = 0;
    ldr_GetChannel(rec, id, &c, &cap);
    return c;
  }
  // Copies without checking the size, so the bytes must fit into STDPP_CHANNEL_BYTES.
  void set(int32_t id, const std::string& bytes) {
    LdrChannel* c = ch(id);
    std::memcpy(c->data, bytes.data(), bytes.size());
    c->used = uint16_t(bytes.size());
  }
  void add(uint32_t type, uint32_t pos, uintptr_t value) {
    mk_Append(&chain, heap.get(), type, pos, 1, pos, 1, value);
  }
  // Rebuilds the count of markers per text position, one byte each, before the insertion reads it.
  // Counts left from an earlier call would not match the chain. The total in inserted is kept
  // between calls and can be preset by a test.
  int insert() {
    auto* counts = static_cast<uint8_t*>(ch(LDR_CH_MARKER_COUNT)->data);
    std::memset(counts, 0, STDPP_CHANNEL_BYTES);
    for (MkNode* n = chain.head; n; n = n->next) ++counts[n->outPos];
    return om_InsertSequences(chain.head, rec, &inserted);
  }
  std::string text() {
    LdrChannel* c = ch(LDR_CH_TEXT);
    return stdpp_test::showText(std::string(static_cast<char*>(c->data), c->used));
  }
  // Lists the output as [type@position=value]. On failure the string starts with "failed", and any
  // nodes made before it follow.
  std::string converted(uint32_t mask) {
    OmList out;
    om_InitList(&out);
    om_SetHeap(&out, heap.get());
    om_SetMask(&out, mask);
    std::string s;
    if (om_Convert(chain.head, &out) != 0) s = "failed";
    for (MkNode* n = out.head; n; n = n->next)
      s += "[" + std::to_string(n->type) + "@" + std::to_string(n->outPos) + "=" +
           std::to_string(n->value) + "]";
    om_FreeList(&out);
    return s;
  }
};

TEST(InBand, ClassesPausesAndSpellSwitches) {
  // A pause in the middle of "abcd" gives "ab }P cd": 4 bytes go in at the marker's position, and
  // its value of 100 does not appear in the text. Opening and closing codes come in pairs, so a
  // new address first closes the one before it.
  struct Case {
    const char* what;
    std::string text;
    std::vector<Mark> marks;
    std::string expected;
  } cases[] = {
      {"Latin class", "abc", {{MK_TEXTTYPE, 0, TT_LATIN, nullptr}}, "<Labc>"},
      {"address twice", "abcd", {{MK_TEXTTYPE, 0, TT_ADDRESS, nullptr}, {MK_TEXTTYPE, 2, TT_ADDRESS, nullptr}},
       "<adab>ad<adcd>ad"},
      {"pause", "abcd", {{MK_PAUSE, 2, 100, nullptr}}, "ab }P cd"},
      {"quote and part of speech", "ab", {{MK_QUOTE, 0, 0, nullptr}, {MK_POS, 1, 'n', nullptr}},
       " }\" a }@n b"},
      {"spell inside Latin closes, normal reopens", "abcd",
       {{MK_TEXTTYPE, 0, TT_LATIN, nullptr}, {MK_NAME, 1, 0, "spell"}, {MK_NAME, 3, 0, "normal"}},
       "<La>bc<Ld>"},
      {"TE region", "abcd", {{MK_TEXTTYPE, 0, TT_WORDS, nullptr}, {MK_TE, 1, 1, nullptr}, {MK_TE, 3, 0, nullptr}},
       "<Pa><tebc>ted"},
      {"symbols after an address read as Latin", "abcd",
       {{MK_TEXTTYPE, 0, TT_ADDRESS, nullptr}, {MK_TEXTTYPE, 2, TT_SYMBOLS, nullptr}}, "<adab>ad<Lcd>"},
  };
  for (const Case& c : cases) {
    Chunk k(c.text);
    for (const Mark& m : c.marks) k.add(m.type, m.pos, m.str ? uintptr_t(m.str) : m.value);
    ASSERT_EQ(k.insert(), 0) << c.what;
    EXPECT_EQ(k.text(), c.expected) << c.what;
    EXPECT_EQ(k.ch(LDR_CH_ANNOTATION)->used, k.ch(LDR_CH_TEXT)->used);
    // The head of the chain is the chunk marker; its length has to cover the inserted bytes as
    // well.
    EXPECT_EQ(k.chain.head->outLen, k.ch(LDR_CH_TEXT)->used);
  }
}

TEST(InBand, APausedMarkerAddressesItsSequenceAndSequencesMustFit) {
  Chunk k("abcd");
  k.add(MK_PAUSE, 2, 100);
  ASSERT_EQ(k.insert(), 0);
  // The sequence starts at 2, the marker's old position, and the marker then points one byte
  // further, into the sequence.
  EXPECT_EQ(k.chain.tail->outPos, 3u);
  EXPECT_EQ(k.inserted, 4u);

  // Far into a long text the count passes 16 bits; positions keep growing with it.
  Chunk late("abcd");
  // The total so far is 65534, and the 4 new bytes take it to 65538. The marker ends at 3 + 65534
  // = 65537, so its position counts the bytes inserted in earlier chunks too, and neither number
  // may be cut to 16 bits.
  late.inserted = 0xFFFE;
  late.add(MK_PAUSE, 2, 100);
  ASSERT_EQ(late.insert(), 0);
  EXPECT_EQ(late.inserted, 0xFFFEu + 4);
  EXPECT_EQ(late.chain.tail->outPos, 3u + 0xFFFE);

  Chunk full(std::string(1278, 'a'));
  full.add(MK_PAUSE, 5, 100);
  // 1278 bytes and a sequence of 4 would make 1282, which is refused; 1275 and 4 make 1279, which
  // fits.
  EXPECT_EQ(full.insert(), -1);
  Chunk fits(std::string(1275, 'a'));
  fits.add(MK_PAUSE, 5, 100);
  EXPECT_EQ(fits.insert(), 0);
  EXPECT_EQ(fits.ch(LDR_CH_TEXT)->used, 1279u);
}

TEST(InBand, EmptyChunksTakeTheHandOffNameOrTheArticle) {
  Chunk article("");
  article.add(MK_ARTICLE, 0, 'F');
  ASSERT_EQ(article.insert(), 0);
  // With no text of its own the chunk takes the marker's value as text. The first output value
  // also tells such chunks from ordinary ones: 320 for the article and 258 for the hand-off,
  // against 257 for the text chunks in the next test.
  EXPECT_EQ(article.text(), "AF");
  EXPECT_EQ(article.converted(STDPP_MASK_DEFAULT), "[1@0=320]");

  Chunk handoff("");
  handoff.add(MK_HANDOFF, 0, uintptr_t("mail"));
  ASSERT_EQ(handoff.insert(), 0);
  EXPECT_EQ(handoff.text(), "mail");
  EXPECT_EQ(handoff.converted(STDPP_MASK_DEFAULT), "[1@0=258]");
}

TEST(Convert, OutputTypesValuesAndTheMask) {
  struct Case {
    uint32_t type;
    uintptr_t value;
    uint32_t mask;
    std::string expected;
  } cases[] = {
      {MK_WORD, 0, STDPP_MASK_DEFAULT, "[1@0=257]"},
      {MK_WORD, 0, STDPP_MASK_WORDS, "[1@0=257][2@1=48]"},
      {MK_STYLE, 2, STDPP_MASK_DEFAULT, "[1@0=257][16@1=327696]"},
      {MK_SET_I, 3, STDPP_MASK_DEFAULT, "[1@0=257][16@1=3342338]"},
      {MK_WAIT, 0, STDPP_MASK_DEFAULT, "[1@0=257][128@1=48]"},
      {MK_BREAK, 0, STDPP_MASK_DEFAULT, "[1@0=257][512@1=0]"},
      {MK_MARK, 70000, STDPP_MASK_DEFAULT, "[1@0=257][8@1=70000]"},
      {MK_PRON, uintptr_t("x"), STDPP_MASK_DEFAULT, "[1@0=257]"},
      {MK_TONE, 11, STDPP_MASK_DEFAULT, "[1@1=25120]"},
      {MK_BEEP, 2, STDPP_MASK_DEFAULT, "[1@1=12816]"},
      {MK_RESET, 0, STDPP_MASK_DEFAULT, "[1@1=128]"},
  };
  for (const Case& c : cases) {
    Chunk k("ab");
    k.add(c.type, 1, c.value);
    EXPECT_EQ(k.converted(c.mask), c.expected) << c.type;
  }
  Chunk none("ab");
  // With the chunk marker freed, the chain starts with a pause. The conversion needs the chunk
  // marker at the head and must report failure without it.
  mk_FreeList(&none.chain, none.heap.get());
  none.add(MK_PAUSE, 0, 5);
  EXPECT_EQ(none.converted(STDPP_MASK_DEFAULT).rfind("failed", 0), 0u);
}

}  // namespace
