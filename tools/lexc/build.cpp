/*
 * Turns key/output entries into packed lookup tables and checks them against the runtime lookup.
 * build() expands the pair codes, folds and checks the keys, numbers first symbols as classes and
 * further ones as codes, encodes keys and outputs, sorts the entries, then lays out rows, key
 * blocks, outputs and offsets. Later steps index by numbers fixed in earlier ones, so the order
 * matters. A width of 0 in the Spec is chosen from the data, while a given width that is too small
 * fails. Image::view() lends the tables to the lookup, and roundTrip() queries each source entry
 * through it.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>

#include "lexc.h"

namespace lexc {
namespace {

std::string where(const std::string& file, int line) {
  return file + ":" + std::to_string(line) + ": ";
}

std::string hexByte(unsigned b) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[(b >> 4) & 15] + digits[b & 15];
}

uint8_t lowerAscii(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b; }

// At least 1 and at most 32: 0 and 1 take 1 bit, 7 takes 3 and 8 takes 4.
unsigned bitsFor(uint64_t maxValue) {
  unsigned bits = 1;
  while (bits < 32 && (maxValue >> bits) != 0) ++bits;
  return bits;
}

// The width must hold the value itself, so 255 takes 1 byte, 256 takes 2 and 65536 takes 4.
unsigned bytesForCount(uint64_t count) { return count <= 255 ? 1 : count <= 65535 ? 2 : 4; }

// Lowest byte first: 0x1234 in 2 bytes becomes 34 12. Higher bytes are dropped silently, so
// build() checks its chosen widths before it writes the rows.
void putLe(std::vector<uint8_t>& v, uint32_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// What build() derives for one entry. all[i], keys[i] and entries[i] stay parallel; sorting moves
// indexes, not these records.
struct Key {
  size_t entry;                // index into the source entries
  uint8_t cls;
  // Empty for one-symbol keys, which their class alone identifies.
  std::vector<uint8_t> packed;
  std::string stored;          // the stored output (pair-coded, end code included)
};

// Full expansions of the pair codes, refusing cycles and the end code.
bool expandPairs(const std::vector<Pair>& pairs, const std::string& file,
                 std::array<std::string, 256>& full, std::array<int, 256>& line,
                 std::string& error) {
  // Points into pairs; a code without a pair stays null and expands to itself.
  std::array<const Pair*, 256> byCode{};
  for (const Pair& p : pairs) {
    if (p.code == kLexEndCode || p.first == kLexEndCode || p.second == kLexEndCode) {
      error = where(file, p.line) + "the end code 0x05 is reserved";
      return false;
    }
    // A first byte of 0 marks an unused slot in Image::pairs, which build() tests to tell pair
    // codes from plain bytes.
    if (p.first == 0) {
      error = where(file, p.line) + "a pair's first byte must not be 0";
      return false;
    }
    if (byCode[p.code]) {
      error = where(file, p.line) + "code " + hexByte(p.code) + " already defined on line " +
              std::to_string(byCode[p.code]->line);
      return false;
    }
    byCode[p.code] = &p;
    line[p.code] = p.line;
  }
  // 0 unvisited, 1 on the current path, 2 done.
  std::array<int, 256> state{};
  // Depth-first walk: both halves are expanded before the code that joins them, so pairs may be
  // listed in any order. Meeting a code that is still on the path means a cycle: with C0 = C1 a
  // and C1 = C0 b, visiting C0 enters C1 and comes back to C0.
  std::function<bool(uint8_t)> visit = [&](uint8_t c) -> bool {
    if (!byCode[c]) {
      full[c] = std::string(1, static_cast<char>(c));
      return true;
    }
    if (state[c] == 2) return true;
    if (state[c] == 1) {
      error = where(file, byCode[c]->line) + "pair code " + hexByte(c) + " expands into itself";
      return false;
    }
    state[c] = 1;
    if (!visit(byCode[c]->first) || !visit(byCode[c]->second)) return false;
    full[c] = full[byCode[c]->first] + full[byCode[c]->second];
    // Checked at each level, so a chain of doubling pairs stops at the first code that is too
    // long.
    if (full[c].size() > static_cast<size_t>(kLexExpansionSize)) {
      error = where(file, byCode[c]->line) + "pair code " + hexByte(c) + " expands beyond " +
              std::to_string(kLexExpansionSize) + " bytes";
      return false;
    }
    state[c] = 2;
    return true;
  };
  for (const Pair& p : pairs)
    if (!visit(p.code)) return false;
  return true;
}

}  // namespace

// Overwrites the widths, ranges and flags but leaves name and pairsFile as they were. An unknown
// name leaves spec unchanged.
bool applyPreset(Spec& spec, const std::string& name) {
  const LexPreset* p = lex_FindPreset(name.c_str());
  if (!p) return false;
  spec.maxKey = p->maxKey;
  spec.charLo = p->charLo;
  spec.charHi = p->charHi;
  spec.codeBits = p->codeBits;
  spec.indexBits = p->indexBits;
  spec.baseBits = p->baseBits;
  spec.offsetBits = p->offsetBits;
  spec.fold = p->fold;
  spec.remap = p->remap != 0;
  spec.outTier = p->outTier;
  spec.single = p->maxKey == 1;
  return true;
}

// Starts from an empty Image. After a false return, im may hold a part of the tables and is not
// usable for lookups.
bool build(const Spec& spec, const std::vector<Entry>& entries, const std::vector<Pair>& pairs,
           const std::string& file, Image& im, std::string& error) {
  im = Image{};
  im.spec = spec;
  if (spec.charLo > spec.charHi || spec.charHi > 255 || spec.charLo < 1) {
    error = "bad character range";
    return false;
  }
  // A range that starts at 15 may therefore go up to 237, since byte 15 takes slot 238 and byte 32
  // takes slot 255.
  if (spec.charLo < 33 && spec.charHi >= spec.charLo + 223) {
    // First symbols below 33 are classed at byte + 223.
    error = "bad character range: bytes below 33 would share first-symbol slots with bytes from " +
            std::to_string(spec.charLo + 223);
    return false;
  }
  if (spec.outTier != 1 && spec.outTier != 2) {
    error = "the output tier must be 1 or 2";
    return false;
  }
  std::array<std::string, 256> full;
  std::array<int, 256> pairLine{};
  if (!expandPairs(pairs, spec.pairsFile, full, pairLine, error)) return false;
  im.pairs.assign(512, 0);
  for (const Pair& p : pairs) {
    im.pairs[2 * p.code] = p.first;
    im.pairs[2 * p.code + 1] = p.second;
  }

  // Keys as looked up (folded), checked against the instance's limits.
  unsigned longest = 0;
  // Folded key to source line, so that a clash can name the earlier line.
  std::map<std::string, int> seen;
  std::vector<std::string> keys(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    std::string k = e.key;
    if (k.empty()) {
      error = where(file, e.line) + "empty key";
      return false;
    }
    for (size_t j = 0; j < k.size(); ++j) {
      const uint8_t b = static_cast<uint8_t>(k[j]);
      // Tested on the byte as given, before folding, so the message shows what the source holds.
      if (b < spec.charLo || b > spec.charHi) {
        error = where(file, e.line) + "key byte " + hexByte(b) + " outside " +
                std::to_string(spec.charLo) + "-" + std::to_string(spec.charHi);
        return false;
      }
      if (spec.fold == LEX_FOLD_ALL || (spec.fold == LEX_FOLD_FIRST && j == 0))
        k[j] = static_cast<char>(lowerAscii(b));
    }
    const unsigned limit = spec.single ? 1 : spec.maxKey ? spec.maxKey : kLexMaxKey;
    if (k.size() > limit) {
      error = where(file, e.line) + "key of " + std::to_string(k.size()) +
              " symbols; the longest allowed is " + std::to_string(limit);
      return false;
    }
    // Keys are compared after folding: with LEX_FOLD_ALL, ab and AB clash. emplace leaves the
    // earlier line in place for the message.
    auto [it, fresh] = seen.emplace(k, e.line);
    if (!fresh) {
      error = where(file, e.line) + "key already given on line " + std::to_string(it->second);
      return false;
    }
    longest = std::max<unsigned>(longest, static_cast<unsigned>(k.size()));
    keys[i] = std::move(k);
  }
  // At least 1 even for an empty source, since the per-length arrays below are read at index 0.
  im.maxKey = spec.maxKey ? spec.maxKey : std::max(longest, 1u);

  // First-symbol classes, in order of the table slot.
  std::array<bool, 256> firstUsed{}, furtherUsed{};
  std::vector<int> furtherLine(256, 0);
  for (size_t i = 0; i < keys.size(); ++i) {
    uint8_t f = static_cast<uint8_t>(keys[i][0]);
    // Bytes 1 to 32 move to slots 224 to 255. The same shift is applied where k.cls is set, and
    // the two must agree.
    if (f < 33) f = static_cast<uint8_t>(f + 223);
    firstUsed[f] = true;
    for (size_t j = 1; j < keys[i].size(); ++j) {
      const uint8_t b = static_cast<uint8_t>(keys[i][j]);
      // Keeps the line of the first use, for the message when the codes run out.
      if (!furtherUsed[b]) furtherLine[b] = entries[i].line;
      furtherUsed[b] = true;
    }
  }
  im.firstClass.assign(256, kLexNone);
  // Used slots get dense numbers, so the rows spend no space on bytes that start no key.
  for (int b = 0; b < 256; ++b)
    if (firstUsed[b]) im.firstClass[b] = static_cast<uint8_t>(im.classes++);

  // Codes of further symbols, in byte order.
  unsigned symbols = 0;
  for (int b = 0; b < 256; ++b) symbols += furtherUsed[b];
  // Codes run from 0, so 9 symbols need bitsFor(8) = 4 bits.
  const unsigned needBits = symbols <= 1 ? 1 : bitsFor(symbols - 1);
  // When no key has a further symbol, nothing is packed and the width may stay 0.
  im.codeBits = spec.codeBits ? spec.codeBits : (longest > 1 ? needBits : 0);
  // Eight-bit codes stop at 254 and leave 255 unused; narrower widths use their whole range, such
  // as 8 codes for 3 bits.
  const unsigned capacity = im.codeBits >= 8 ? 255 : (1u << im.codeBits);
  if (longest > 1 && (im.codeBits == 0 || im.codeBits > 8 || symbols > capacity)) {
    unsigned n = 0;
    // Walks in the order in which codes are given out, to name the symbol that gets the first
    // number past the capacity.
    for (int b = 0; b < 256; ++b)
      if (furtherUsed[b] && ++n > capacity) {
        error = where(file, furtherLine[b]) + "symbol " + hexByte(b) + " is further symbol " +
                std::to_string(n) + "; " + std::to_string(im.codeBits) + "-bit codes hold " +
                std::to_string(capacity);
        return false;
      }
    error = "multi-symbol keys need a code width";
    return false;
  }
  im.codes.assign(256, kLexNone);
  const bool lowTable = spec.charLo < 33;
  if (lowTable) im.lowCodes.assign(33, kLexNone);
  // One counter serves both tables, so a code is unique across them and follows byte order.
  unsigned next = 0;
  for (int b = 0; b < 256; ++b) {
    if (!furtherUsed[b]) continue;
    if (lowTable && b < 33)
      im.lowCodes[b] = static_cast<uint8_t>(next++);
    else
      im.codes[b] = static_cast<uint8_t>(next++);
  }
  auto codeOf = [&](uint8_t b) { return (lowTable && b < 33) ? im.lowCodes[b] : im.codes[b]; };

  // Stored outputs: remapped bytes, then pair-coded.
  std::vector<Key> all(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const Entry& e = entries[i];
    Key& k = all[i];
    k.entry = i;
    uint8_t f = static_cast<uint8_t>(keys[i][0]);
    if (f < 33) f = static_cast<uint8_t>(f + 223);
    k.cls = im.firstClass[f];
    if (keys[i].size() > 1) {
      std::vector<uint8_t> codes;
      for (size_t j = 1; j < keys[i].size(); ++j) codes.push_back(codeOf(static_cast<uint8_t>(keys[i][j])));
      // Rounded up to whole bytes: three codes of 3 bits make 9 bits, hence 2 bytes.
      k.packed.assign((codes.size() * im.codeBits + 7) / 8, 0);
      if (k.packed.size() > static_cast<size_t>(kLexKeyBufferSize)) {
        error = where(file, e.line) + "packed key longer than " + std::to_string(kLexKeyBufferSize) +
                " bytes";
        return false;
      }
      lex_PackKey(k.packed.data(), codes.data(), codes.size(), im.codeBits);
    }
    // Measured before pair coding, because the lookup writes the expanded form.
    if (e.output.size() > static_cast<size_t>(kLexExpansionSize)) {
      error = where(file, e.line) + "output of " + std::to_string(e.output.size()) +
              " bytes; the expansion buffer holds " + std::to_string(kLexExpansionSize);
      return false;
    }
    std::string stored;
    for (unsigned char b : e.output) {
      unsigned s = b;
      // The remap stores bytes 15 to 32 as 238 to 255, so 0x0F becomes 0xEE and 0x20 becomes 0xFF.
      // An output byte of 238 or above would be indistinguishable from those, hence the refusal.
      if (spec.remap) {
        if (b >= 238) {
          error = where(file, e.line) + "output byte " + hexByte(b) + " cannot be stored with the remap";
          return false;
        }
        if (b >= 15 && b <= 32) s = b + 223u;
      }
      if (s == kLexEndCode) {
        error = where(file, e.line) + "output byte 0x05 is the reserved end code";
        return false;
      }
      stored += static_cast<char>(s);
    }
    // Longest pair expansion first at each place; plain bytes must not be pair codes.
    std::string coded;
    // Matching is done on the stored form, after the remap. With C0 = ab and C1 = abc, abcabc
    // becomes C1 C1. bestLen can start at 1 because a pair expands to at least two bytes; of
    // equally long expansions the pair listed first wins.
    for (size_t at = 0; at < stored.size();) {
      int best = -1;
      size_t bestLen = 1;
      for (const Pair& p : pairs) {
        const std::string& x = full[p.code];
        if (x.size() > bestLen && stored.compare(at, x.size(), x) == 0) {
          best = p.code;
          bestLen = x.size();
        }
      }
      if (best < 0) {
        const uint8_t b = static_cast<uint8_t>(stored[at]);
        // Left plain, such a byte would read as its pair. It is refused just where no pair's
        // expansion covers it.
        if (im.pairs[2 * b] != 0) {
          error = where(file, e.line) + "output byte " + hexByte(b) + " is a pair code (pairs line " +
                  std::to_string(pairLine[b]) + ")";
          return false;
        }
        coded += stored[at];
        ++at;
      } else {
        coded += static_cast<char>(best);
        at += bestLen;
      }
    }
    // The end code takes the place of a stored length, and it lets strings with a common tail
    // share bytes.
    coded += static_cast<char>(kLexEndCode);
    k.stored = std::move(coded);
  }

  // Entry order: length, class, packed key.
  std::vector<size_t> order(all.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // No two entries compare equal, since keys are unique after folding, so an unstable sort still
  // gives one result. A position in this order is the entry number that rows and offsets refer to.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const size_t la = keys[a].size(), lb = keys[b].size();
    if (la != lb) return la < lb;
    if (all[a].cls != all[b].cls) return all[a].cls < all[b].cls;
    return all[a].packed < all[b].packed;
  });
  im.entries = static_cast<uint32_t>(all.size());

  // Per-length counts and class starts.
  std::vector<std::vector<uint32_t>> starts(im.maxKey, std::vector<uint32_t>(im.classes + 1, 0));
  std::vector<uint32_t> count(im.maxKey, 0), entryBase(im.maxKey, 0), keyBase(im.maxKey, 0);
  for (size_t i : order) {
    const size_t n = keys[i].size();
    ++count[n - 1];
    // Counted one slot late, so that the running sum below makes slot c the start of class c and
    // slot c + 1 its end. Two keys in class 0 and one in class 1 give 0 2 1, then 0 2 3.
    ++starts[n - 1][all[i].cls + 1];
  }
  uint32_t maxCount = 0;
  for (unsigned n = 0; n < im.maxKey; ++n) {
    for (unsigned c = 0; c < im.classes; ++c) starts[n][c + 1] += starts[n][c];
    maxCount = std::max(maxCount, count[n]);
    // Shorter keys come first in the entry order, so their number is where this length begins.
    if (n > 0) entryBase[n] = entryBase[n - 1] + count[n - 1];
  }
  // Sized by the fullest length, because the last slot of its row holds the whole count.
  const unsigned needIndex = bytesForCount(maxCount);
  im.indexBytes = spec.indexBits ? spec.indexBits / 8 : needIndex;
  if (im.indexBytes < needIndex || (im.indexBytes != 1 && im.indexBytes != 2 && im.indexBytes != 4)) {
    unsigned n = 0;
    while (count[n] != maxCount) ++n;
    error = "keys of length " + std::to_string(n + 1) + ": " + std::to_string(maxCount) + " keys; " +
            std::to_string(8 * im.indexBytes) + "-bit key indexes hold " +
            std::to_string(im.indexBytes == 1 ? 255 : 65535);
    // Name the first key over the limit.
    uint32_t seenOfLength = 0;
    for (size_t i : order)
      if (keys[i].size() == n + 1 && ++seenOfLength > (im.indexBytes == 1 ? 255u : 65535u)) {
        error = where(file, entries[i].line) + error;
        break;
      }
    return false;
  }

  // Key blocks, one per length, keys sorted within each (length, class) range.
  im.keyWidths.assign(im.maxKey, 0);
  // Index n stands for keys of n + 1 symbols, which pack n codes; with 3-bit codes, n = 3 gives 2
  // bytes.
  for (unsigned n = 1; n < im.maxKey; ++n) im.keyWidths[n] = static_cast<uint8_t>((n * im.codeBits + 7) / 8);
  std::vector<int> firstLine(im.maxKey, 0);
  // Starts at 1 because one-symbol keys have no packed bytes. Their base stays 0, as do the bases
  // of lengths without keys.
  for (unsigned n = 1; n < im.maxKey; ++n) {
    if (count[n] == 0) continue;
    keyBase[n] = static_cast<uint32_t>(im.keys.size());
    for (size_t i : order)
      if (keys[i].size() == n + 1) {
        if (!firstLine[n]) firstLine[n] = entries[i].line;
        im.keys.insert(im.keys.end(), all[i].packed.begin(), all[i].packed.end());
      }
  }
  // The largest start decides the base width, not the total size of the blocks.
  unsigned widest = 0;
  for (unsigned n = 0; n < im.maxKey; ++n)
    if (keyBase[n] > keyBase[widest]) widest = n;
  const uint32_t maxBase = keyBase[widest];
  const unsigned needBase = bytesForCount(maxBase);
  im.baseBytes = spec.baseBits ? spec.baseBits / 8 : needBase;
  if (im.baseBytes < needBase || (im.baseBytes != 1 && im.baseBytes != 2 && im.baseBytes != 4)) {
    error = where(file, firstLine[widest]) + "the key block of length " + std::to_string(widest + 1) +
            " starts at byte " + std::to_string(maxBase) + "; " + std::to_string(8 * im.baseBytes) +
            "-bit key block bases reach " + std::to_string(im.baseBytes == 1 ? 255 : 65535);
    return false;
  }
  // With 1-byte bases and indexes and two classes, a row takes 4 + 1 + 3 = 8 bytes. The writes
  // below must fill exactly that much, as rows have no separators.
  im.rowBytes = 4 + im.baseBytes + im.indexBytes * (im.classes + 1);
  for (unsigned n = 0; n < im.maxKey; ++n) {
    putLe(im.rows, entryBase[n], 4);
    putLe(im.rows, keyBase[n], im.baseBytes);
    for (uint32_t s : starts[n]) putLe(im.rows, s, im.indexBytes);
  }

  // Output strings: identical strings and suffixes of earlier ones are shared.
  std::vector<size_t> byLength(order);
  std::stable_sort(byLength.begin(), byLength.end(),
                   [&](size_t a, size_t b) { return all[a].stored.size() > all[b].stored.size(); });
  std::unordered_map<std::string, uint32_t> placed;
  std::vector<uint32_t> offsetOf(all.size(), 0);
  std::vector<std::pair<uint32_t, int>> firstUse;  // offset, source line
  for (size_t i : byLength) {
    const std::string& s = all[i].stored;
    auto it = placed.find(s);
    if (it == placed.end()) {
      const uint32_t at = static_cast<uint32_t>(im.outputs.size());
      im.outputs.insert(im.outputs.end(), s.begin(), s.end());
      // Registers each suffix down to the lone end code; emplace keeps the earlier offset when a
      // suffix is already known.
      for (size_t j = 0; j + 1 < s.size() + 1; ++j) placed.emplace(s.substr(j), at + static_cast<uint32_t>(j));
      it = placed.find(s);
    }
    offsetOf[i] = it->second;
  }
  uint32_t maxOffset = 0;
  int maxLine = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (offsetOf[i] >= maxOffset) {
      maxOffset = offsetOf[i];
      maxLine = entries[i].line;
    }
  const unsigned needOffset = bitsFor(maxOffset);
  // Needs of up to 16 bits are rounded to 8 or 16, which store whole elements. Offset 70000 needs
  // 17 bits and keeps 17.
  im.offsetBits = spec.offsetBits ? spec.offsetBits : (needOffset <= 8 ? 8 : needOffset <= 16 ? 16 : needOffset);
  if (im.offsetBits < needOffset || im.offsetBits > 32) {
    error = where(file, maxLine) + "output at byte " + std::to_string(maxOffset) + "; " +
            std::to_string(im.offsetBits) + "-bit offsets reach " +
            std::to_string((1ull << std::min(im.offsetBits, 32u)) - 1);
    return false;
  }
  // All three forms are written in entry order, not source order, so an entry number selects its
  // offset.
  if (im.offsetBits == 8) {
    for (size_t i : order) im.offsets8.push_back(static_cast<uint8_t>(offsetOf[i]));
  } else if (im.offsetBits == 16) {
    for (size_t i : order) im.offsets16.push_back(static_cast<uint16_t>(offsetOf[i]));
  } else {
    const uint64_t bits = static_cast<uint64_t>(order.size()) * im.offsetBits;
    im.offsets16.assign((bits + 15) / 16 + 2, 0);  // two guard words for the three-word read
    // Highest bit first, from the top of each word: a 3-bit offset 5 at position 0 sets 0x8000 and
    // 0x2000. The loop step advances pos for zero bits too.
    uint64_t pos = 0;
    for (size_t i : order)
      for (unsigned b = im.offsetBits; b-- > 0; ++pos)
        if ((offsetOf[i] >> b) & 1u) im.offsets16[pos >> 4] |= static_cast<uint16_t>(0x8000u >> (pos & 15));
  }
  return true;
}

LexInstance Image::view() const {
  LexInstance v{};
  v.name = spec.name.c_str();
  v.maxKey = static_cast<uint8_t>(maxKey);
  v.charLo = static_cast<uint8_t>(spec.charLo);
  v.charHi = static_cast<uint8_t>(spec.charHi);
  v.codeBits = static_cast<uint8_t>(codeBits);
  v.indexBytes = static_cast<uint8_t>(indexBytes);
  v.baseBytes = static_cast<uint8_t>(baseBytes);
  v.offsetBits = static_cast<uint8_t>(offsetBits);
  v.fold = static_cast<uint8_t>(spec.fold);
  v.remap = spec.remap ? 1 : 0;
  v.outTier = static_cast<uint8_t>(spec.outTier);
  v.classes = static_cast<uint16_t>(classes);
  v.rowBytes = static_cast<uint16_t>(rowBytes);
  v.entries = entries;
  v.outputBytes = static_cast<uint32_t>(outputs.size());
  v.firstClass = firstClass.data();
  v.codes = codes.data();
  v.lowCodes = lowCodes.empty() ? nullptr : lowCodes.data();
  v.rows = rows.data();
  v.keyWidths = keyWidths.data();
  v.keys = keys.data();
  // The element type follows offsetBits: bytes for 8, 16-bit words for other widths.
  v.offsets = offsetBits == 8 ? static_cast<const void*>(offsets8.data()) : offsets16.data();
  v.outputs = outputs.data();
  v.pairs = pairs.data();
  return v;
}

// Passes keys as given, not folded, so the lookup's own folding is exercised. Stops at the first
// difference; an empty source passes.
bool roundTrip(const Image& image, const std::vector<Entry>& entries, const std::string& file,
               std::string& error) {
  const LexInstance lex = image.view();
  for (const Entry& e : entries) {
    uint8_t out[kLexExpansionSize];
    size_t len = 0;
    if (!lex_LookupKey(&lex, reinterpret_cast<const uint8_t*>(e.key.data()), e.key.size(), out,
                       sizeof out, &len)) {
      error = where(file, e.line) + "key not found in the compiled tables";
      return false;
    }
    // Built from pointer and length, so a 0 byte inside an output is compared too.
    if (std::string(reinterpret_cast<char*>(out), len) != e.output) {
      error = where(file, e.line) + "compiled output differs from the source";
      return false;
    }
  }
  return true;
}

}  // namespace lexc
