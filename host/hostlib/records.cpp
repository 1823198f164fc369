/*
 * Moves bytes into and out of the channels of a linguistic record and prints them as text.
 * putChannel is the way in, used by copyChunkChannels and for the blank annotation and anchor of
 * addChunkChannels. formatRecord is the way out: it picks the channels and hands each to
 * formatChannel, which passes byte text on to escapeBytes. Contents are handled as whole elements,
 * so the element size of an id decides how many bytes a count stands for.
 */
#include "hostlib/records.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {

LdrChannel* find(LdrRecord* rec, int32_t id) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  return ldr_GetChannel(rec, id, &ch, &cap) == 0 ? ch : nullptr;
}

const struct {
  int32_t id;
  const char* name;
} kChannelNames[] = {
    {LDR_CH_TEXT, "text"},
    {LDR_CH_PHONE, "phone"},
    {LDR_CH_ANNOTATION, "annotation"},
    {LDR_CH_MARKER_COUNT, "marker count"},
    {LDR_CH_MARKER, "marker"},
    {LDR_CH_WIDE_TEXT, "wide text"},
    {LDR_CH_UNIT, "unit"},
    {LDR_CH_CONTINUITY, "continuity"},
    {LDR_CH_MARKER_STRING, "marker string"},
    {LDR_CH_SEGMENT, "segment"},
};

// One double-byte character of the code page as UTF-8, or "" when it is not one.
std::string decodePair(iconv_t cd, const char* p) {
  char in[2] = {p[0], p[1]};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t il = 2, ol = sizeof out;
  // The all-null call resets the converter, which is shared by all pairs of a text, so that an
  // earlier failed pair cannot affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // A pair counts only when the conversion succeeds and takes both bytes; otherwise the caller
  // escapes the first byte as hex.
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0) return "";
  return std::string(out, size_t(op - out));
}

std::string hex(unsigned v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", width, v);
  return buf;
}

}  // namespace

const char* channelName(int32_t id) {
  for (const auto& c : kChannelNames)
    if (c.id == id) return c.name;
  return nullptr;
}

// Accepts "marker count" and "marker-count" alike. On an unknown name *id is left untouched.
bool channelId(const std::string& name, int32_t* id) {
  for (const auto& c : kChannelNames) {
    std::string dashed = c.name;
    std::replace(dashed.begin(), dashed.end(), ' ', '-');
    if (name == c.name || name == dashed) {
      *id = c.id;
      return true;
    }
  }
  return false;
}

std::string channelBytes(const LdrRecord* rec, int32_t id) {
  // The lookup takes a non-const record; the channel is only read here.
  LdrChannel* ch = find(const_cast<LdrRecord*>(rec), id);
  if (!ch || !ch->data) return "";
  uint16_t size = ldr_ChannelElementSize(id);
  if (size == LDR_NO_ELEMENT_SIZE || size == 0) size = 1;
  return std::string(static_cast<const char*>(ch->data), size_t(ch->used) * size);
}

// Absent channels are skipped, and a channel the target already has under such an id then stays.
// The first error ends the copy, with the earlier channels already in place.
LmStatus copyChunkChannels(const LdrRecord* from, LdrRecord* to) {
  for (int32_t id : {LDR_CH_TEXT, LDR_CH_ANNOTATION, LDR_CH_MARKER_COUNT, LDR_CH_MARKER,
                     LDR_CH_MARKER_STRING}) {
    if (!find(const_cast<LdrRecord*>(from), id)) continue;
    if (LmStatus s = putChannel(to, id, channelBytes(from, id))) return s;
  }
  return 0;
}

LmStatus putChannel(LdrRecord* rec, int32_t id, const std::string& bytes, uint16_t elementSize) {
  // An explicit size wins over the one known for the id, and an id without either is treated as
  // bytes.
  uint16_t size = elementSize ? elementSize : ldr_ChannelElementSize(id);
  if (size == LDR_NO_ELEMENT_SIZE) size = 1;
  // Zero is tested first because it would divide by zero. The upper limit is there because counts
  // are 16 bits wide. Six bytes of size 3 pass and give count 2.
  if (size == 0 || bytes.size() % size != 0 || bytes.size() / size > 0xFFFF)
    return LM_LDR_E_INVALID_ARG;
  auto count = uint16_t(bytes.size() / size);
  // Replacing means delete and add, since the new content may need another capacity. Pointers to
  // the old channel must not be used afterwards.
  if (find(rec, id)) ldr_DeleteChannel(rec, id);
  LmStatus s = ldr_AddChannelSized(rec, id, count, size);
  if (s != 0) return s;
  LdrChannel* ch = find(rec, id);
  if (!bytes.empty()) std::memcpy(ch->data, bytes.data(), bytes.size());
  ch->used = count;
  return 0;
}

LmStatus addChunkChannels(LdrRecord* rec) {
  LdrChannel* text = find(rec, LDR_CH_TEXT);
  if (!text) return LM_LDR_E_ABSENT;
  uint16_t n = text->used;
  LmStatus s = 0;
  if (!find(rec, LDR_CH_ANNOTATION)) {
    s = putChannel(rec, LDR_CH_ANNOTATION, std::string(n, ' '));
    if (s) return s;
  }
  if (!find(rec, LDR_CH_MARKER)) {
    // The anchor spans the whole text in both source and output: for "hello" it is 0+5 and 0+5,
    // with value 0.
    LdrMarker anchor{LDR_MK_ANCHOR, 0, n, 0, n, 0};
    s = putChannel(rec, LDR_CH_MARKER, std::string(reinterpret_cast<char*>(&anchor), sizeof anchor));
    if (s) return s;
  }
  if (!find(rec, LDR_CH_MARKER_COUNT)) {
    s = ldr_AddChannel(rec, LDR_CH_MARKER_COUNT, n);
    if (s) return s;
  }
  // Runs even when the count channel already existed, so that the counts follow the markers now in
  // channel 18. That is why the markers are put in place first.
  return ldr_UpdateChannel(rec, LDR_CH_MARKER_COUNT);
}

std::string escapeBytes(const std::string& bytes, const std::string& codepage) {
  // Two Windows names are mapped to the names iconv knows, and others go through as given. A code
  // page iconv rejects gives the same -1 as no code page, so its bytes come out as hex escapes.
  iconv_t cd = codepage.empty() ? iconv_t(-1) : iconv_open("UTF-8", codepage == "windows-936" ? "GBK"
                                                                   : codepage == "windows-950" ? "BIG5"
                                                                                               : codepage.c_str());
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      std::string decoded;
      // Only a byte from 0x81 up that has a successor can start a pair. In "x\xC4" the last byte
      // has none and is printed as \xC4.
      if (cd != iconv_t(-1) && c >= 0x81 && i + 1 < bytes.size()) decoded = decodePair(cd, &bytes[i]);
      if (!decoded.empty()) {
        out += decoded;
        // Skips the second byte of the pair; otherwise A7 41 in Big5 would print its character and
        // then a stray "A".
        ++i;
      } else {
        out += "\\x" + hex(c, 2);
      }
    }
  }
  if (cd != iconv_t(-1)) iconv_close(cd);
  return out;
}

std::string formatChannel(const LdrChannel& ch, const PrintOptions& options) {
  uint16_t size = ldr_ChannelElementSize(ch.id);
  auto given = options.elementSize.find(ch.id);
  // The caller's size comes first, because the record is not asked for the size a channel was
  // created with.
  if (given != options.elementSize.end()) size = given->second;
  if (size == LDR_NO_ELEMENT_SIZE && ch.id == LDR_CH_SEGMENT) size = 24;
  std::string out = "channel " + std::to_string(ch.id);
  if (const char* name = channelName(ch.id)) out += std::string(" (") + name + ")";
  out += ": used " + std::to_string(ch.used) + ", capacity " + std::to_string(ch.capacity);
  // The header shows the stored numbers as they are, but reading is held to the capacity even if
  // used is larger.
  unsigned used = ch.used < ch.capacity ? ch.used : ch.capacity;
  const auto* data = static_cast<const unsigned char*>(ch.data);
  if (!data || used == 0) return out + "\n";
  if (size == LDR_NO_ELEMENT_SIZE) return out + ", element size unknown\n";
  out += "\n";
  if (ch.id == LDR_CH_MARKER && size == sizeof(LdrMarker)) {
    for (unsigned i = 0; i < used; ++i) {
      LdrMarker m;
      // Copied into a local marker because the channel is addressed as plain bytes, with no
      // alignment assumed.
      std::memcpy(&m, data + i * sizeof m, sizeof m);
      out += "  [" + std::to_string(i) + "] type 0x" + hex(m.type, 4) + " src " +
             std::to_string(m.srcPos) + "+" + std::to_string(m.srcLen) + " out " +
             std::to_string(m.outPos) + "+" + std::to_string(m.outLen) + " value " +
             std::to_string(m.value) + "\n";
    }
  } else if (size == 1 && (ch.id == LDR_CH_MARKER_COUNT || ch.id == LDR_CH_CONTINUITY)) {
    // This space and the one before each element make up the two-space indent.
    out += " ";
    for (unsigned i = 0; i < used; ++i) out += " " + std::to_string(data[i]);
    out += "\n";
  } else if (size == 1) {
    out += "  \"" + escapeBytes(std::string(reinterpret_cast<const char*>(data), used),
                                options.codepage) + "\"\n";
  } else {
    out += " ";
    for (unsigned i = 0; i < used; ++i) {
      const unsigned char* e = data + size_t(i) * size;
      if (size == 2) {
        // Built low byte first on any machine: the bytes 60 4F print as 0x4F60.
        out += " 0x" + hex(unsigned(e[0] | e[1] << 8), 4);
      } else if (size == 4) {
        // The top byte is widened to unsigned before the shift so that it cannot run into the sign
        // bit of an int. Bytes 70 11 01 00 give 70000.
        out += " " + std::to_string(uint32_t(e[0] | e[1] << 8 | e[2] << 16 | uint32_t(e[3]) << 24));
      } else {
        out += " ";
        // Other sizes have no numeric reading here and print in memory order, so "abc" with size 3
        // becomes 616263.
        for (unsigned b = 0; b < size; ++b) out += hex(e[b], 2);
      }
    }
    out += "\n";
  }
  return out;
}

// Channels come out in the record's own order, not by id. An empty filter lets them all through,
// and a filtered id that is absent prints nothing.
std::string formatRecord(const LdrRecord& rec, const PrintOptions& options) {
  std::string out;
  for (unsigned i = 0; i < rec.count; ++i) {
    const LdrChannel* ch = rec.channels[i];
    if (!options.only.empty() && !options.only.count(ch->id)) continue;
    out += formatChannel(*ch, options);
  }
  return out;
}

}  // namespace host
