// Drives the scanner alone over a text fed in pieces, and writes down what every scan hands over.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "context.h"
#include "support.h"

namespace scan_test {

// A host marker handed over with the piece that holds its input position.
struct HostMarker {
  uint32_t inputPos;
  uint32_t type;
  uint32_t value;
};

// The read-input side: the text in pieces of `piece` bytes; "no input now" once before the
// bytes at each position of `pauses`; a failure once before each position of `failures`.
struct Feed {
  std::string text;
  uint32_t piece = 1024;
  std::set<uint32_t> pauses;
  std::set<uint32_t> failures;
  bool emptyPieces = false;     // a 0-byte success before every piece
  std::vector<HostMarker> markers;
  std::string givenBack;

  uint32_t pos = 0;
  size_t nextMarker = 0;
  bool emptyDone = false;
  std::set<uint32_t> pausesDone;
  std::set<uint32_t> failuresDone;
  void* heap = nullptr;
};

class Scanner {
 public:
  // kind 1 when the feed carries host markers.
  // setup runs on the object registry before the context is made.
  Scanner(Feed& feed, int16_t readMode = 1, void (*setup)(void* registry) = nullptr);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // One scn_Scan: its result and a line "result|text|markers".
  int scanOnce(std::string* line);
  // Scans until the input ended and nothing is left; "no input now" answers are skipped and
  // counted. Lines of the scans, one per hand-over.
  std::vector<std::string> all(unsigned* noInput = nullptr, unsigned limit = 10000);

  ScannerContext* ctx() const { return ctx_; }
  void* heap() const { return heap_.get(); }
  size_t live() const { return heap_.live(); }
  void failAt(size_t n) const { heap_.failAt(n); }

  stdpp_test::Heap heap_;
  stdpp_test::Heap outHeap_;   // the caller's text buffers, out of reach of injected failures
  void* registry_ = nullptr;
  void* rsrc1_ = nullptr;
  void* rsrc2_ = nullptr;
  PpSpecificResource spec_{};
  ScannerContext* ctx_ = nullptr;
  Feed& feed_;
};

// "type@src+len/out+len=value" for each node; strings quoted; host nodes as "h<type>".
std::string showList(const MkNode* head);
// Text with control bytes as \xHH, code-page bytes turned into UTF-8.
std::string showBytes(const std::string& bytes);

}  // namespace scan_test
