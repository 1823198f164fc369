// One e-mail preprocessor instance opened on the test's host services, and reading whole texts
// through GetMessage.
#pragma once

#include "build.h"
#include "harness.h"
#include "hostlib/records.h"
#include "interface.h"

class InstanceTest : public EmTest {
 protected:
  void TearDown() override {
    if (inst) {
      EXPECT_EQ(em::ObjClose(inst), 0u);
    }
    inst = nullptr;
    if (rec) ldr_Free(rec);
    rec = nullptr;
    EmTest::TearDown();
  }
  LmStatus open() {
    return em::ObjOpen(engine_.rsrc1(), engine_.rsrc2(), &spec, this, &inst);
  }
  LdrRecord* record() {
    if (!rec) ldr_Create(0, heap(), &rec);
    return rec;
  }
  std::string channel(int32_t id) {
    LdrChannel* ch = nullptr;
    uint16_t cap = 0;
    if (ldr_GetChannel(rec, id, &ch, &cap) != 0 || !ch) return "<absent>";
    size_t size = ldr_ChannelElementSize(id) == LDR_NO_ELEMENT_SIZE ? 1 : ldr_ChannelElementSize(id);
    return std::string(static_cast<const char*>(ch->data), ch->used * size);
  }
  // Reads one text to its end: the chunks' text, or the failing status.
  struct Read {
    std::string text;
    unsigned chunks = 0;
    LmStatus last = 0;
  };
  Read readAll(unsigned limit = 10000) {
    Read r;
    for (unsigned i = 0; i < limit; ++i) {
      LmStatus s = em::GetMessage(inst, record());
      r.last = s;
      if (s != 0) break;
      ++r.chunks;
      r.text += channel(LDR_CH_TEXT);
    }
    return r;
  }
  // The text without line feeds and blanks, which wrapping inserts and exchanges.
  static std::string unwrapped(std::string s) {
    std::string out;
    for (char c : s)
      if (c != '\n' && c != ' ') out += c;
    return out;
  }

  void* inst = nullptr;
  LdrRecord* rec = nullptr;
};
