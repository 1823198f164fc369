/*
 * Plays the host side for one normaliser instance. Host puts the static Input functions into spec
 * and hands &input to ObjOpen as their user pointer, so a GetMessage that needs text calls back
 * into readMarkers, which also does the work of read. The destructor closes the instance before it
 * frees the record, and the engine, being a member, goes after both.
 */
#include "harness.h"

#include <cstring>

#include "coresvc/host.h"
#include "stdpp/interface.h"
#include "support.h"

namespace stdpp_test {

LmStatus Input::read(void* user, uint32_t* length, char* buffer) {
  return readMarkers(user, length, buffer, nullptr);
}

LmStatus Input::readMarkers(void* user, uint32_t* length, char* buffer, LmMarkerNode** chain) {
  auto* in = static_cast<Input*>(user);
  ++in->calls;
  // Calls are counted from 1 and pos stays put, so the read after a pause delivers the text that
  // was due.
  if (in->noInputAt.count(in->calls)) {
    *length = 0;
    return LM_INPUT_NONE_NOW;
  }
  if (in->pos >= in->bytes.size()) {
    *length = 0;
    return LM_INPUT_END;
  }
  size_t n = std::min<size_t>({*length, in->piece, in->bytes.size() - in->pos});
  std::memcpy(buffer, in->bytes.data() + in->pos, n);
  if (chain) {
    LmMarkerNode** tail = chain;
    for (const HostMarker& m : in->markers) {
      // The range is half open, so a marker on a piece boundary comes once, with the piece that
      // starts there.
      if (m.inputPos < in->pos || m.inputPos >= in->pos + n) continue;
      auto* node = static_cast<LmMarkerNode*>(heap_Alloc(in->heap, sizeof(LmMarkerNode)));
      if (!node) break;
      std::memset(node, 0, sizeof *node);
      node->type = m.type;
      node->srcPos = m.inputPos;
      node->outPos = m.inputPos;
      node->value = m.value;
      if (m.type >= 0x8001 && m.type <= 0x8003) {
        node->str = static_cast<char*>(heap_Alloc(in->heap, m.text.size() + 1));
        if (!node->str) {
          // The node is not linked yet, so it has to be freed here; markers linked earlier still
          // go out with the bytes.
          heap_Free(in->heap, node);
          break;
        }
        std::memcpy(node->str, m.text.c_str(), m.text.size() + 1);
      }
      *tail = node;
      tail = &node->next;
    }
  }
  in->pos += n;
  *length = uint32_t(n) + in->overReport;
  return 0;
}

LmStatus Input::giveBack(void* user, uint32_t length, const char* bytes) {
  auto* in = static_cast<Input*>(user);
  in->givenBack.assign(bytes ? bytes : "", bytes ? length : 0);
  return 0;
}

Host::Host(uint32_t kind) {
  spec.kind = kind;
  if (kind == 1) spec.readInputMarkers = &Input::readMarkers;
  else spec.readInput = &Input::read;
  spec.giveBack = &Input::giveBack;
  input.heap = engine.heap();
  ldr_Create(0, engine.heap(), &rec);
  const void* t = nullptr;
  stdpp_Interface(1, &t);
  table = static_cast<const LmPpInterface*>(t);
}

Host::~Host() {
  close();
  freeRecord();
}

void Host::freeRecord() {
  if (rec) ldr_Free(rec);
  rec = nullptr;
}

LmStatus Host::open() {
  return table->ObjOpen(engine.rsrc1(), engine.rsrc2(), &spec, &input, &inst);
}

LmStatus Host::close() {
  LmStatus s = 0;
  if (inst) s = table->ObjClose(inst);
  // Cleared even if ObjClose fails, so a second close, such as the destructor's, does nothing and
  // returns 0.
  inst = nullptr;
  return s;
}

LmStatus Host::readAll(std::vector<std::string>* texts, std::vector<std::string>* markers,
                       unsigned limit) {
  for (unsigned i = 0; i < limit; ++i) {
    LmStatus s = getMessage();
    if (s != 0) return s;
    if (texts) texts->push_back(showChannel(rec, LDR_CH_TEXT));
    if (markers) markers->push_back(showMarkers(rec));
  }
  return LM_PP_E_FAILED;
}

size_t Host::refs(const char* name) const { return coresvc_RegistryRefs(engine.objects(), name); }

}  // namespace stdpp_test
