/*
 * Turns the channels of a record into strings that tests can compare, and gives tests a heap whose
 * blocks can be counted and made to fail. Both channel dumps go through one lookup and answer
 * "(none)" when it fails. Text is made readable byte by byte first and decoded to UTF-8
 * afterwards, while markers take their strings from a second channel by offset. The heap class
 * owns one handle from construction to destruction and passes its calls on to it.
 */
#include "support.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "coresvc/host.h"

namespace stdpp_test {

std::string convert(const std::string& bytes, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) throw std::runtime_error(std::string("no conversion to ") + to);
  // Four output bytes for each input byte and 16 spare; a longer result would make iconv fail and
  // end in the throw below.
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* o = out.data();
  size_t oLeft = out.size();
  size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
  // Closed before the result is looked at, so that the throw does not leak the descriptor.
  iconv_close(cd);
  if (r == size_t(-1)) throw std::runtime_error("text does not convert: " + bytes);
  out.resize(out.size() - oLeft);
  return out;
}

std::string showText(const std::string& bytes) {
  std::string s;
  // Unsigned, because code page bytes from 0x80 up could be negative as plain char and would then
  // count as control bytes.
  for (unsigned char c : bytes) {
    if (c == 0x10) s += '{';
    else if (c == 0x11) s += '}';
    else if (c == 0x1E) s += '<';
    else if (c == 0x1F) s += '>';
    else if (c < 0x20 && c != '\n') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    } else {
      s += char(c);
    }
  }
  return s;
}

namespace {
const LdrChannel* channel(const LdrRecord* rec, int32_t id) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  return ldr_GetChannel(rec, id, &ch, &cap) == 0 ? ch : nullptr;
}
}  // namespace

std::string showChannel(const LdrRecord* rec, int32_t id, const char* codePage) {
  const LdrChannel* ch = channel(rec, id);
  if (!ch) return "(none)";
  std::string bytes(static_cast<const char*>(ch->data), ch->used);
  std::string shown = showText(bytes);
  try {
    return convert(shown, codePage, "UTF-8");
  } catch (const std::exception&) {
    // Bytes that do not decode are returned undecoded, so a failing test still has something to
    // print.
    return shown;
  }
}

std::string showMarkers(const LdrRecord* rec) {
  const LdrChannel* ch = channel(rec, LDR_CH_MARKER);
  if (!ch) return "(none)";
  const LdrChannel* strings = channel(rec, LDR_CH_MARKER_STRING);
  std::string s;
  auto* m = static_cast<const LdrMarker*>(ch->data);
  // Here used counts markers, whereas showChannel takes it as a number of bytes.
  for (unsigned i = 0; i < ch->used; ++i) {
    char item[96];
    // The value is a byte offset into the string channel. Without that channel, or with an offset
    // at or past its used length, the marker is shown with its plain number.
    if (ldr_MarkerHasString(m[i].type) && strings && m[i].value < strings->used) {
      std::snprintf(item, sizeof item, "[%u@%u+%u=\"%s\"]", m[i].type, m[i].outPos, m[i].outLen,
                    static_cast<const char*>(strings->data) + m[i].value);
    } else {
      std::snprintf(item, sizeof item, "[%u@%u+%u=%u]", m[i].type, m[i].outPos, m[i].outLen,
                    m[i].value);
    }
    s += item;
  }
  return s;
}

Heap::Heap() : heap_(coresvc_HeapCreate()) {}
Heap::~Heap() { coresvc_HeapDestroy(heap_); }
size_t Heap::live() const { return coresvc_HeapLiveBlocks(heap_); }
void Heap::failAt(size_t n) const { coresvc_HeapFailAt(heap_, n); }

}  // namespace stdpp_test
