/*
 * Converts text between the two code pages and UTF-8 through iconv. The four public conversions
 * all end in Convert, which takes a cached converter from Descriptor, resets it and feeds it the
 * input until none is left or an error stops it. The Try forms return the failure as a message,
 * and the throwing forms wrap that message in an InvalidCall error.
 */
#include "platform/core/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "platform/core/error.h"

namespace cafe {
namespace {

// nullptr marks a code page that is not supported; Convert turns it into an error before iconv is
// called.
const char* IconvName(int codePage) {
  switch (codePage) {
    case kCodePageGb: return "CP936";
    case kCodePageBig5: return "CP950";
    default: return nullptr;
  }
}

// Opening a converter costs more than most conversions: keep one per direction and thread.
class DescriptorCache {
 public:
  ~DescriptorCache() {
    for (auto& entry : entries_) iconv_close(entry.cd);
  }
  // Names are compared by content, so a thread holds at most four converters: two code pages in
  // two directions. A failed open is not stored and is tried again on the next call.
  iconv_t Get(const char* to, const char* from) {
    for (auto& entry : entries_)
      if (entry.to == to && entry.from == from) return entry.cd;
    iconv_t cd = iconv_open(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1)) entries_.push_back({to, from, cd});
    return cd;
  }

 private:
  struct Entry {
    std::string to, from;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

iconv_t Descriptor(const char* to, const char* from) {
  // A converter carries state from call to call, so two threads must not share one. The destructor
  // closes them when the thread ends.
  thread_local DescriptorCache cache;
  return cache.Get(to, from);
}

bool Convert(const char* to, const char* from, std::string_view in, std::string& out,
             std::string* error) {
  out.clear();
  if (to == nullptr || from == nullptr) {
    if (error) *error = "unsupported code page";
    return false;
  }
  iconv_t cd = Descriptor(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (error) *error = std::string("cannot convert from ") + from + " to " + to;
    return false;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  // Usually large enough for one pass. If it fills up, iconv reports E2BIG with src and srcLeft
  // already moved on, and the loop continues from there.
  std::vector<char> buffer(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Appended before the result is checked, because a pass that ends in E2BIG has still produced
    // output.
    out.append(buffer.data(), buffer.size() - dstLeft);
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // iconv stops at the start of the bad sequence, so the bytes consumed give its offset: for
      // "ab\xFF" one byte is left of three, hence byte 2.
      if (error) {
        *error = std::string(errno == EINVAL ? "incomplete" : "invalid") + " " + from +
                 " sequence at byte " + std::to_string(in.size() - srcLeft);
      }
      ok = false;
      break;
    }
    if (rc != static_cast<size_t>(-1) && rc > 0 && std::string_view(to) != "UTF-8") {
      // iconv reports irreversible (substituted) conversions by a positive count.
      if (error) *error = std::string("text not representable in ") + to;
      ok = false;
      break;
    }
  }
  return ok;
}

}  // namespace

bool TryToUtf8(std::string_view bytes, std::string& out, std::string* error, int codePage) {
  return Convert("UTF-8", IconvName(codePage), bytes, out, error);
}

bool TryFromUtf8(std::string_view utf8, std::string& out, std::string* error, int codePage) {
  return Convert(IconvName(codePage), "UTF-8", utf8, out, error);
}

std::string ToUtf8(std::string_view bytes, int codePage) {
  std::string out, error;
  if (!TryToUtf8(bytes, out, &error, codePage)) throw errors::InvalidCall(error);
  return out;
}

std::string FromUtf8(std::string_view utf8, int codePage) {
  std::string out, error;
  if (!TryFromUtf8(utf8, out, &error, codePage)) throw errors::InvalidCall(error);
  return out;
}

// pos must lie inside bytes. The trail byte is not examined. Stepping through text by this length
// keeps a trail byte of 0x7C from being taken for "|".
std::size_t CodePageCharLength(std::string_view bytes, std::size_t pos, int codePage) {
  (void)codePage;  // both code pages lead a double-byte character with 0x81..0xFE
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (lead >= 0x81 && lead <= 0xFE && pos + 1 < bytes.size()) return 2;
  return 1;
}

}  // namespace cafe
