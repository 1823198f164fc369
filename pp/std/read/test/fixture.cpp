/*
 * Drives the readers on one text at a time and turns their output into strings a test can compare.
 * Constructing the fixture builds a heap, a registry and a context whose lexicon hooks point at
 * small test tables; normalise then wraps a text and its marks in an instance, runs it and copies
 * text, annotation and markers out before freeing them. Dictionary answers travel through static
 * members, which the lookup callback shares with the test body. Destruction checks that nothing is
 * still referenced or allocated.
 */
#include "fixture.h"

#include <cstring>

#include "coresvc/host.h"
#include "lm/lex.h"
#include "prefilter.h"
#include "stdpp/markers.h"
#include "stdpp/seams.h"

extern const LexInstance FIXTURE_WORD;
extern const LexInstance FIXTURE_CHAR;
extern const LexInstance FIXTURE_SPELL;

namespace read_test {

// Static because lookup is a plain function with no fixture pointer; open empties dict and asked
// for each test.
std::map<std::string, std::string> Reader::dict;
std::vector<std::string> Reader::asked;
uint32_t Reader::roomSeen = 0;

namespace {

// Built on the first call and then shared by every fixture in the process.
const LexPrefilter* fixtureWordFilter() {
  static const LexPrefilter filter(&FIXTURE_WORD);
  return &filter;
}
uint8_t fixtureWord(const uint8_t* key, uint8_t* out, uint16_t* len) { return lex_LookupInto(&FIXTURE_WORD, key, out, len); }
uint8_t fixtureChar(const uint8_t* key, uint8_t* out, uint16_t* len) { return lex_LookupInto(&FIXTURE_CHAR, key, out, len); }
uint8_t fixtureSpell(const uint8_t* key, uint8_t* out, uint16_t* len) { return lex_LookupInto(&FIXTURE_SPELL, key, out, len); }

// On entry *length is the room in out, on return the full size of the answer, even when less was
// copied: 70 bytes into room for 64 copies 64 and reports 70. A miss returns 1 and leaves both
// untouched.
LmStatus lookup(LmResource*, const char* word, uint32_t* length, char* out) {
  Reader::asked.push_back(word);
  Reader::roomSeen = *length;
  auto it = Reader::dict.find(word);
  if (it == Reader::dict.end()) return 1;
  std::memcpy(out, it->second.data(), std::min<size_t>(it->second.size(), *length));
  *length = static_cast<uint32_t>(it->second.size());
  return 0;
}

LmUserDictInterface dictInterface() {
  LmUserDictInterface i{};
  i.Lookup = lookup;
  return i;
}
const LmUserDictInterface kDict = dictInterface();
LmNamedObject dictObject{nullptr, &kDict, nullptr, nullptr};

// Bytes that do not decode to UTF-8 stay in showText's form instead of failing the test.
std::string shown(const std::string& bytes) {
  std::string s = stdpp_test::showText(bytes);
  try {
    return stdpp_test::utf8(s);
  } catch (...) {
    return s;
  }
}

}  // namespace

std::string Normalised::all() const {
  std::string s;
  for (const std::string& m : markers) s += (s.empty() ? "" : " ") + m;
  return s;
}

Reader::Reader() { open(true); }

void Reader::open(bool withDict) {
  dict.clear();
  asked.clear();
  heap = coresvc_HeapCreate();
  registry = coresvc_RegistryCreate();
  if (withDict) coresvc_RegistryAdd(registry, "WORD_DCTEG", &dictObject);
  rsrc.heap = heap;
  rsrc.objects = registry;
  ctx = rd_CreateContext(&rsrc);
  ctx->seg->wordLex = fixtureWord;
  // The filter must be built from the same lexicon as wordLex, or it could refuse words that
  // lexicon holds.
  ctx->seg->wordFilter = fixtureWordFilter();
  ctx->seg->charLex = fixtureChar;
  ctx->charLex = fixtureChar;
  ctx->spellLex = fixtureSpell;
}

Reader::~Reader() {
  // The context goes first, so that the two counts below show only what it failed to give back.
  rd_FreeContext(&ctx);
  EXPECT_EQ(coresvc_RegistryRefs(registry, "WORD_DCTEG"), 0u);
  EXPECT_EQ(coresvc_HeapLiveBlocks(heap), 0u);
  coresvc_RegistryDestroy(registry);
  coresvc_HeapDestroy(heap);
}

void Reader::useBuiltLexicons() {
  ctx->seg->wordLex = rd_WordLex;
  ctx->seg->wordFilter = rd_WordPrefilter();
  ctx->seg->charLex = rd_CharLex;
  ctx->charLex = rd_CharLex;
  ctx->spellLex = rd_SpellLex;
}

Normalised Reader::normalise(const std::string& text, const std::vector<Mark>& marks) {
  StdppInstance inst{};
  inst.rsrc = &rsrc;
  inst.reader = ctx;
  mk_InitList(&inst.pending);
  // The chunk marker heads the list; the spell pass keeps its outLen at the length of the whole
  // text.
  mk_Append(&inst.pending, heap, MK_CHUNK, 0, 0, kBase, 0, 0);
  for (const Mark& m : marks)
    mk_Append(&inst.pending, heap, m.type, m.srcPos, m.len, kBase + m.pos, m.len,
              mk_OwnsString(m.type) ? reinterpret_cast<uintptr_t>(m.str.c_str()) : m.value);
  TextBuffer* scan = tb_Create(heap);
  tb_AppendBytes(scan, text.data(), static_cast<uint32_t>(text.size()));
  Normalised out;
  EXPECT_EQ(tn_Normalise(&inst, scan), 0);
  tb_Free(&scan);
  if (inst.pendingText) {
    out.rawText = inst.pendingText;
    out.rawAnnot = inst.pendingAnnotation;
    EXPECT_EQ(out.rawText.size(), out.rawAnnot.size()) << "the tiers differ in length";
    out.text = shown(out.rawText);
    out.annot = shown(out.rawAnnot);
  }
  for (const MkNode* m = inst.pending.head; m; m = m->next)
    out.markers.push_back(std::to_string(m->type) + "@" + std::to_string(m->outPos) + "+" +
                          std::to_string(m->outLen) + "=" +
                          (mk_OwnsString(m->type) ? std::string(m->str) : std::to_string(m->value)));
  mk_FreeList(&inst.pending, heap);
  // The annotation lies in the same block behind the text, so this frees both tiers.
  heap_Free(heap, inst.pendingText);
  return out;
}

std::string Reader::nextWord(const std::string& segment, uint32_t offset, uint32_t* consumed, uint8_t* kind) {
  MkList none;
  mk_InitList(&none);
  WordResult w;
  *consumed = seg_NextWord(ctx->seg, segment.c_str(), offset, &none, 0, &w);
  *kind = w.kind;
  return std::string(w.output, w.outLen);
}

// The k-th syllable of a word belongs to the 4 annotation digits at 4 * k: in "xing2ren2", "ren2"
// takes digits 4 to 7. Words annotated with "~" do not fit here, as std::stoi throws on them.
std::vector<std::pair<std::string, std::string>> readings(const Normalised& n) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string& t = n.rawText;
  const std::string& a = n.rawAnnot;
  for (size_t open = t.find('\x10'); open != std::string::npos; open = t.find('\x10', open + 1)) {
    const size_t close = t.find('\x11', open);
    std::vector<std::string> syllables;
    std::string cur;
    for (size_t i = open + 1; i < close; ++i) {
      // Padding only evens out the tiers and is no part of a syllable.
      if (t[i] == '~') continue;
      cur += t[i];
      // A tone digit closes the syllable; letters left without one are dropped.
      if (t[i] >= '1' && t[i] <= '5') syllables.push_back(cur), cur.clear();
    }
    for (size_t k = 0; k < syllables.size(); ++k) {
      const std::string h = a.substr(open + 1 + 4 * k, 4);
      std::string bytes;
      for (size_t i = 0; i + 1 < h.size(); i += 2) bytes += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
      out.emplace_back(bytes, syllables[k]);
    }
  }
  return out;
}

}  // namespace read_test
