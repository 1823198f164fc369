// Test helpers of the text normaliser: texts written in UTF-8 and turned into the build's code
// page, readable dumps of chunks, and a heap that counts its blocks.
#pragma once

#include <string>

#include "lm/ldr.h"
#include "lm/module.h"

#ifndef STDPP_ICONV
#define STDPP_ICONV "CP936"
#endif

namespace stdpp_test {

// UTF-8 into the code page (and back); throws std::runtime_error on bytes it cannot convert.
std::string convert(const std::string& bytes, const char* from, const char* to);
inline std::string cp(const std::string& utf8) { return convert(utf8, "UTF-8", STDPP_ICONV); }
inline std::string utf8(const std::string& bytes) { return convert(bytes, STDPP_ICONV, "UTF-8"); }

// Text with its in-band bytes shown: "{" 0x10, "}" 0x11, "<" 0x1E, ">" 0x1F, other control
// bytes as \xHH; bytes of the code page stay as they are.
std::string showText(const std::string& bytes);
// Channel 6 of the record, shown and decoded into UTF-8 where it can be.
std::string showChannel(const LdrRecord* rec, int32_t id, const char* codePage = STDPP_ICONV);
// Channel 18 as "[type@pos+len=value]" items (string types show the string of channel 39).
std::string showMarkers(const LdrRecord* rec);

// A heap for one test: no block may be live when it goes.
class Heap {
 public:
  Heap();
  ~Heap();
  void* get() const { return heap_; }
  size_t live() const;
  void failAt(size_t n) const;

 private:
  void* heap_;
};

}  // namespace stdpp_test
