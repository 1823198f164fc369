// A host for one text normaliser instance in a test: engine services, a read-input function that
// delivers bytes in pieces (with "no input now" answers and host markers where asked) and a
// linguistic data record.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "hostlib/engine.h"
#include "lm/module.h"

namespace stdpp_test {

struct HostMarker {
  uint32_t type;
  uint32_t inputPos;   // byte of the input the marker belongs to
  uint32_t value;
  std::string text;    // string types
};

class Input {
 public:
  std::string bytes;
  uint32_t piece = 1024;             // most bytes one call delivers
  std::set<unsigned> noInputAt;      // call numbers (from 1) answered with "no input now"
  std::vector<HostMarker> markers;   // kind 1: delivered with the piece holding their byte
  uint32_t overReport = 0;           // added to the reported length (a faulty host)

  size_t pos = 0;
  unsigned calls = 0;
  std::string givenBack;
  void* heap = nullptr;              // for kind-1 marker nodes

  static LmStatus read(void* user, uint32_t* length, char* buffer);
  static LmStatus readMarkers(void* user, uint32_t* length, char* buffer, LmMarkerNode** chain);
  static LmStatus giveBack(void* user, uint32_t length, const char* bytes);
};

class Host {
 public:
  explicit Host(uint32_t kind = 0);
  ~Host();

  host::Engine engine{nullptr};
  Input input;
  PpSpecificResource spec{};
  LdrRecord* rec = nullptr;
  const LmPpInterface* table = nullptr;
  void* inst = nullptr;

  LmStatus open();
  LmStatus close();
  LmStatus getMessage() { return table->GetMessage(inst, rec); }
  // GetMessage until it answers anything but 0; the chunks' texts (shown) and markers.
  LmStatus readAll(std::vector<std::string>* texts, std::vector<std::string>* markers = nullptr,
                   unsigned limit = 10000);
  size_t refs(const char* name) const;
  // The record's channels are the module's additions to the host heap.
  void freeRecord();
};

}  // namespace stdpp_test
