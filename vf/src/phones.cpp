// Phone string parser: cleaning (tag, leading and trailing bytes, marker numbers), the
// per-entry features, the normalised target weights and the context rules.
#include "phones.h"

#include <cstring>

// The position of a byte is its phone code ('A' is 1, '#' is 41). The two strings below are
// indexed by the same code, so all three must be reordered together.
const uint8_t vf_phoneInventory[VDB_PHONES] = {
    0x83, 'A', 'E', 'e', 0x88, 0x8A, 'i', 'I', 0x8D, 0x8C, 'o', 0x96, 'O', 'u',
    'v',  0x8B, 'l', 'w', 'r', 'R', 'm', 'n', 'N', 'f', 'h', 's', 'x', 'S',
    'g',  'b', 'd', 'c', 'k', 'p', 'q', 't', 'C', 'Z', 'z', 'j', '?', '#'};
const char vf_plosiveMarks[VDB_PHONES + 1] = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXPPPPPPPPPPPPPX";
const char vf_edgeClassUse[VDB_PHONES + 1] = "UUUUUUUUUUUUUUUUUUUUUUUSSSSSSSSSSSSSUSSSSS";

namespace {

// The position plus one is the tone: "1" gives 1 and "+" gives 6.
constexpr char kTones[] = "12345+";
// The position is the stored sentence type, so the order must match the VF_SENT values.
constexpr char kSentenceTags[] = "MQSW";   // sentence types 0-3

// Symbol sets of the context rules, by class index.
const char* const kRuleClasses[] = {
    nullptr,  // every phone
    "AE\x88iI\x8D\x8Co\x96uv",
    "lmnwrfhsxSgbdckpqtCZzj\x8B" "A\x88?#",
    "E", "n", "\x8B", "A",
    "\x83" "AEe\x88\x8AiI\x8D\x8Co\x96Ouv\x8B",
    "\x83", "N", "O", "i", "\x96", "v", "\x8A",
    "lmnwrfhsxSgbdckpqtCZzj",
    "I", "R",
};
// Bounds the class numbers that rules bring in. In the table, a literal is split where a hex
// escape precedes a letter such as A, which the escape would otherwise swallow.
constexpr unsigned kRuleClassCount = sizeof kRuleClasses / sizeof kRuleClasses[0];

// Inverse of the inventory: a byte leads to its phone code, and bytes outside the inventory keep
// VDB_NO_PHONE.
struct Codes {
  uint8_t code[256];
  Codes() {
    std::memset(code, VDB_NO_PHONE, sizeof code);
    for (unsigned i = 0; i < VDB_PHONES; ++i) code[vf_phoneInventory[i]] = static_cast<uint8_t>(i);
  }
};
const Codes kCodes;

bool isPhone(uint8_t c) { return kCodes.code[c] != VDB_NO_PHONE; }
// strchr also finds the terminating zero, so a zero byte has to be excluded first.
bool oneOf(uint8_t c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

bool inClass(uint8_t cls, uint8_t symbol) {
  // A class number beyond the table matches nothing, so its rule never applies.
  if (cls >= kRuleClassCount) return false;
  if (cls == 0) return isPhone(symbol);
  return oneOf(symbol, kRuleClasses[cls]);
}

// The phone string being cleaned: bytes and their marker counts, kept side by side.
struct Text {
  // Both arrays belong to the caller and are edited in place; n[i] is the count for b[i], and len
  // covers both.
  uint8_t* b;
  uint8_t* n;
  uint16_t len;

  // The counts of the removed bytes are dropped, so callers add them up beforehand. memmove is
  // needed because the ranges overlap.
  void remove(uint16_t at, uint16_t count) {
    std::memmove(b + at, b + at + count, len - at - count);
    std::memmove(n + at, n + at + count, len - at - count);
    len = static_cast<uint16_t>(len - count);
  }
};

// Looks only at the byte directly after i: in "#A3#" the A gets tone 3, and without a tone mark
// the result is 0.
uint8_t toneAfter(const Text& s, uint16_t i) {
  if (i + 1 >= s.len) return 0;
  const char* t = s.b[i + 1] ? std::strchr(kTones, s.b[i + 1]) : nullptr;
  return t ? static_cast<uint8_t>(t - kTones + 1) : 0;
}

// Signed decimal of the marker number text: blanks, a sign, digits up to the first non-digit.
uint16_t markerValue(const uint8_t* p, uint16_t count) {
  uint16_t i = 0;
  while (i < count && (p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < count && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
  int64_t v = 0;
  for (; i < count && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
  // The value is kept modulo 65,536: "-12" becomes 65524 and "70000" becomes 4464. clean passes at
  // most nine characters, so the 64-bit sum cannot overflow.
  return static_cast<uint16_t>(negative ? -v : v);
}

uint8_t syllableEnd(const Text& s, uint16_t i) {
  for (uint16_t j = i + 1; j < s.len; ++j) {
    // This test precedes isPhone because '#' is itself a phone. Tone marks and '*' are passed
    // over, and reaching the end of the string counts as a syllable end.
    if (oneOf(s.b[j], "#%-")) return 1;
    if (isPhone(s.b[j])) return 0;
  }
  return 1;
}

// Looks ahead for a word edge first, then back. In "#A-n-l#" the phones get 1, 2 and 3; in "#A#"
// the A touches both edges and gets 3, because final is tested first.
uint8_t syllablePosition(const Text& s, uint16_t i) {
  uint16_t j = i + 1;
  while (j < s.len && isPhone(s.b[j])) ++j;
  if (j >= s.len) return 3;
  while (j < s.len && !isPhone(s.b[j]) && !oneOf(s.b[j], "%*")) ++j;
  if (j < s.len && oneOf(s.b[j], "#%*")) return 3;
  int k = i - 1;
  while (k > 0 && isPhone(s.b[k])) --k;
  while (k >= 0 && !isPhone(s.b[k]) && !oneOf(s.b[k], "%*")) --k;
  if (k >= 0 && oneOf(s.b[k], "#%*")) return 1;
  return 2;
}

// A "%" among the non-phone bytes from `from` onwards, or backwards with step -1.
bool percentInRun(const Text& s, int from, int step) {
  // A start outside the string gives false. '#' is a phone, so it ends the run too.
  for (int k = from; k >= 0 && k < s.len && !isPhone(s.b[k]); k += step)
    if (s.b[k] == '%') return true;
  return false;
}

uint8_t wordPosition(const Text& s, uint16_t i) {
  int j = i + 1;
  while (j < s.len && !oneOf(s.b[j], "#%*")) ++j;
  // Tested first, so a phrase of a single word is final throughout: in "#An#" both phones get 5.
  // In "#A#n#" the A gets 1 and the n gets 5.
  if (j == s.len - 1) return 5;
  if (j < s.len) {
    if (s.b[j] == '%' || percentInRun(s, j + 1, 1)) return 4;
  }
  j = i - 1;
  while (j > 0 && !oneOf(s.b[j], "#%*")) --j;
  if (j == 0) return 1;
  if (s.b[j] == '%' || percentInRun(s, j - 1, 1)) return 3;
  return 2;
}

// Reads syllableEnd, syllablePos and wordPos, so those must be set first. A syllable end inside a
// word gives 1, a word end 2, and a word end with wordPos 4 or 5 gives 3.
uint8_t boundaryStrength(const VfEntry& e) {
  if (!e.syllableEnd) return 0;
  if (e.syllablePos != 3) return 1;
  return e.wordPos >= 4 ? 3 : 2;
}

uint8_t plosiveOf(uint8_t symbol) {
  uint8_t code = kCodes.code[symbol];
  return code == VDB_NO_PHONE ? 'X' : static_cast<uint8_t>(vf_plosiveMarks[code]);
}

// Steps before the entries are made: false when the string is refused. Marker numbers are
// noted, by byte position, in entries[position].markerNumber: an entry is never made before the
// byte at its own index has been read.
bool clean(Text& s, uint8_t* sentence, VfEntry* entries) {
  if (s.len > 0 && s.b[0] == '\\') {
    // A leading backslash must open a full four-byte tag such as "\TQ\", which sets type 1;
    // anything else refuses the string.
    if (s.len < 4 || s.b[1] != 'T' || s.b[3] != '\\' || !oneOf(s.b[2], kSentenceTags)) return false;
    *sentence = static_cast<uint8_t>(std::strchr(kSentenceTags, s.b[2]) - kSentenceTags);
    // Summed before the removal, which discards these counts; the first byte left then takes them
    // over.
    uint8_t moved = static_cast<uint8_t>(s.n[0] + s.n[1] + s.n[2] + s.n[3]);
    s.remove(0, 4);
    if (s.len > 0) s.n[0] = static_cast<uint8_t>(s.n[0] + moved);
  }
  while (s.len > 0 && s.b[0] != '#') {
    // Each dropped leading byte hands its count to the next one, so the markers gather on the
    // first '#'. A string without '#' is emptied and refused below.
    if (s.len > 1) s.n[1] = static_cast<uint8_t>(s.n[1] + s.n[0]);
    s.remove(0, 1);
  }
  if (s.len == 0) return false;

  // vf_ParsePhones reads this field at each '#', with or without a number, so old contents of the
  // array must not show through.
  for (uint16_t i = 0; i < s.len; ++i) entries[i].markerNumber = 0;
  for (uint16_t i = 0; i < s.len; ++i) {
    if (s.b[i] != '#' || i + 1 >= s.len || s.b[i + 1] != '[') continue;
    uint16_t close = 0;
    for (uint16_t k = 0;; ++k) {
      uint16_t at = static_cast<uint16_t>(i + 2 + k);
      // At most nine characters may stand between the brackets: the tenth place is accepted only
      // as the closing bracket. Empty brackets give the number 0.
      if (at >= s.len || k == 9) {
        if (at < s.len && s.b[at] == ']') { close = at; break; }
        return false;
      }
      if (s.b[at] == ']') { close = at; break; }
    }
    entries[i].markerNumber = markerValue(s.b + i + 2, static_cast<uint16_t>(close - i - 2));
    uint8_t moved = 0;
    for (uint16_t k = i + 1; k <= close; ++k) moved = static_cast<uint8_t>(moved + s.n[k]);
    // Only bytes after i move, so numbers already noted for earlier positions stay aligned with
    // their '#'.
    s.remove(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(close - i));
    // The counts of the bracket text go to the byte that followed it, or to the '#' itself when
    // nothing follows.
    uint16_t to = i + 1 < s.len ? static_cast<uint16_t>(i + 1) : i;
    s.n[to] = static_cast<uint8_t>(s.n[to] + moved);
  }

  // Trailing bytes pass their counts backwards. The first byte is '#' by now, so the loop always
  // ends on one.
  while (s.len > 1 && s.b[s.len - 1] != '#') {
    s.n[s.len - 2] = static_cast<uint8_t>(s.n[s.len - 2] + s.n[s.len - 1]);
    --s.len;
  }

  // Type W is kept only if a separator stands between the first and last phones other than '#';
  // otherwise, as in "#An#", it becomes M.
  if (*sentence == VF_SENT_W) {
    int first = -1, last = -1;
    for (uint16_t i = 0; i < s.len; ++i) {
      if (isPhone(s.b[i]) && s.b[i] != '#') {
        if (first < 0) first = i;
        last = i;
      }
    }
    bool inner = false;
    for (int i = first + 1; first >= 0 && i < last; ++i) inner = inner || oneOf(s.b[i], "#%*-");
    if (!inner) *sentence = VF_SENT_M;
  }
  return s.b[0] == '#' && s.b[s.len - 1] == '#';
}

// wordPos and tone are left to the caller. Boundary stays 0 for the two outer entries, while an
// inner '#' gets it from boundaryStrength.
VfEntry boundaryEntry(const Text& s, uint16_t at, uint16_t markerNumber, uint8_t sentence) {
  VfEntry e{};
  e.symbol = '#';
  e.markerCount = s.n[at];
  e.markerNumber = markerNumber;
  e.plosive = 'X';
  e.sentenceType = sentence;
  e.syllableEnd = 1;
  e.syllablePos = 3;
  return e;
}

}  // namespace

extern "C" {

uint8_t vf_PhoneCode(uint8_t byte) { return kCodes.code[byte]; }

// Entry i + 1 is read, so i must not be the last entry, and the symbols up to i + 2 must already
// be filled in.
void vf_SetWeights(VfEntry* entries, uint16_t count, uint16_t i, const VdbParams* params) {
  VfEntry& e = entries[i];
  // With factors of 1 and weights 30 and 10, the rest 0, the total is 40 and the results are 750
  // and 250. The 64-bit sum cannot overflow with twelve such products.
  uint64_t total = 0;
  for (unsigned k = 0; k < VDB_WEIGHTS; ++k)
    total += static_cast<uint64_t>(params->factors[k]) * params->weights[k];
  // A zero sum would divide by zero: such a voice charges no target mismatch at all.
  for (unsigned k = 0; k < VDB_WEIGHTS; ++k)
    e.weights[k] = total ? static_cast<uint32_t>(uint64_t{params->weights[k]} * 1000 / total) : 0;
  e.joinWeight = params->joinWeight;

  // Beyond either end of the string the rules see '#', as if silence went on.
  uint8_t before = i > 0 ? entries[i - 1].symbol : '#';
  uint8_t after = i + 2 < count ? entries[i + 2].symbol : '#';
  for (const auto& r : params->rules) {
    // A weight index outside the array disables the rule.
    if (r[4] >= VDB_WEIGHTS) continue;
    if (!inClass(r[0], e.symbol) || !inClass(r[1], entries[i + 1].symbol) ||
        !inClass(r[2], before) || !inClass(r[3], after))
      continue;
    uint32_t code = r[5];
    // Replaces the normalised weight: code 0 gives five units, 1 gives zero, and 4 gives four
    // units. Rules run in table order, so the last match for a weight wins.
    e.weights[r[4]] = code == 0 ? 5 * params->ruleUnit : code == 1 ? 0 : code * params->ruleUnit;
  }
}

int vf_ParsePhones(uint8_t* bytes, uint8_t* counts, uint16_t* length, const VdbParams* params,
                   VfEntry* entries, uint16_t* entryCount) {
  Text s{bytes, counts, *length};
  uint8_t sentence = VF_SENT_S;
  // The cleaned length is stored even when the string is refused, together with an entry count of
  // 0.
  bool ok = clean(s, &sentence, entries);
  *length = s.len;
  *entryCount = 0;
  if (!ok) return 0;

  uint16_t n = 0;
  // The entries array still holds the noted numbers here, so each one is read before its slot is
  // overwritten. n never passes i, which keeps later numbers intact.
  uint16_t firstNumber = entries[0].markerNumber;
  entries[n] = boundaryEntry(s, 0, firstNumber, sentence);
  entries[n].wordPos = 1;
  entries[n].tone = toneAfter(s, 0);
  ++n;
  // A string of a single '#' yields just one entry.
  if (s.len > 1) {
    for (uint16_t i = 1; i + 1 < s.len; ++i) {
      uint8_t c = s.b[i];
      if (!isPhone(c)) {
        // Tone marks and separators make no entry; their markers go to the phone before them.
        entries[n - 1].markerCount = static_cast<uint8_t>(entries[n - 1].markerCount + s.n[i]);
        continue;
      }
      uint16_t number = c == '#' ? entries[i].markerNumber : 0;
      VfEntry e{};
      if (c == '#') {
        e = boundaryEntry(s, i, number, sentence);
        // A '%' in the run before this '#' gives 3, one in the run after it gives 4, and neither
        // gives 2.
        e.wordPos = percentInRun(s, i - 1, -1) ? 3 : percentInRun(s, i + 1, 1) ? 4 : 2;
      } else {
        e.symbol = c;
        e.markerCount = s.n[i];
        e.sentenceType = sentence;
        e.syllableEnd = syllableEnd(s, i);
        e.syllablePos = syllablePosition(s, i);
        e.wordPos = wordPosition(s, i);
      }
      e.tone = toneAfter(s, i);
      e.plosive = plosiveOf(c);
      // Has to follow the position fields, from which it is computed.
      e.boundary = boundaryStrength(e);
      entries[n++] = e;
    }
    uint16_t last = static_cast<uint16_t>(s.len - 1);
    entries[n] = boundaryEntry(s, last, entries[last].markerNumber, sentence);
    entries[n].wordPos = 5;
    ++n;
  }
  // A separate pass, because the rules look up to two entries ahead. The last entry starts no
  // diphone and keeps zero weights, but still receives the selectors.
  for (uint16_t i = 0; i < n; ++i) {
    if (params) std::memcpy(entries[i].selectors, params->selectors, VDB_WEIGHTS);
    if (params && i + 1 < n) vf_SetWeights(entries, n, i, params);
  }
  *entryCount = n;
  return 1;
}

// Where the pair has no neighbour, the symbol is '-' and the syllable position 0, unlike the '#'
// that vf_SetWeights assumes there.
void vf_TargetVector(const VfEntry* e, uint16_t count, uint16_t b, uint8_t out[VF_TARGET_SIZE]) {
  const VfEntry& l = e[b];
  const VfEntry& r = e[b + 1];
  bool first = b == 0;
  bool lastPair = b + 2 >= count;
  out[VF_T_LEFT] = l.symbol;
  out[VF_T_RIGHT] = r.symbol;
  out[VF_T_ZERO] = 0;
  out[VF_T_BOUNDARY] = l.boundary;
  out[VF_T_BEFORE] = first ? '-' : e[b - 1].symbol;
  out[VF_T_AFTER] = lastPair ? '-' : e[b + 2].symbol;
  out[VF_T_SYL_LEFT] = l.syllablePos;
  out[VF_T_SYL_RIGHT] = r.syllablePos;
  out[VF_T_SYL_BEFORE] = first ? 0 : e[b - 1].syllablePos;
  out[VF_T_SYL_AFTER] = lastPair ? 0 : e[b + 2].syllablePos;
  out[VF_T_WORD_LEFT] = l.wordPos;
  out[VF_T_WORD_RIGHT] = r.wordPos;
  out[VF_T_SENTENCE] = l.sentenceType;
  out[VF_T_TONE_LEFT] = l.tone;
  out[VF_T_TONE_RIGHT] = r.tone;
}
}
