// One e-mail preprocessor instance opened on the test's host services, and reading whole texts
// through GetMessage.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "build.h"
#include "harness.h"
#include "hostlib/records.h"
#include "interface.h"

class InstanceTest : public EmTest {
 protected:
  void SetUp() override {
    spec.giveBack = &InstanceTest::takeBack;
    std::string why;
    ASSERT_TRUE(engine_.loadConfig(EMPP_NORMALISER_CONF, &why)) << why;
  }
  void TearDown() override {
    if (inst) {
      EXPECT_EQ(em::ObjClose(inst), 0u);
    }
    inst = nullptr;
    if (rec) ldr_Free(rec);
    rec = nullptr;
    EmTest::TearDown();
  }
  // The host puts what the module gives back in front of what it has not delivered yet, as a
  // host that reads the rest as the next text.
  static LmStatus takeBack(void* self, uint32_t length, const char* text) {
    auto* t = static_cast<InstanceTest*>(self);
    if (length == 0) return 0;
    t->input.insert(t->inputPos, text, length);
    return 0;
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
  // A marker the host got besides the chunks' anchors; string types with their channel 39 text.
  struct Marker {
    uint32_t type;
    uint32_t value;
    std::string text;
  };
  struct Read {
    std::string text;
    std::vector<std::string> chunkTexts;
    std::vector<Marker> marks;          // readAnchored only
    std::vector<uint32_t> anchorValues;  // readAnchored only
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
      r.chunkTexts.push_back(channel(LDR_CH_TEXT));
      r.text += r.chunkTexts.back();
    }
    return r;
  }
  // readAll, and every chunk must begin with its anchor at the output position the chunks
  // before it reach. With toHandOff, the read stops after a chunk whose anchor (value 2) ends the
  // text, whatever the host holds after it.
  Read readAnchored(unsigned limit = 20000, bool toHandOff = false) {
    Read r;
    uint32_t expectPos = 0;
    for (unsigned chunk = 0; chunk < limit; ++chunk) {
      LmStatus s = em::GetMessage(inst, record());
      r.last = s;
      if (s != 0) break;
      ++r.chunks;
      std::string marks = channel(LDR_CH_MARKER);
      LdrMarker m{};
      if (marks.size() >= sizeof m) std::memcpy(&m, marks.data(), sizeof m);
      if (m.type != 1) {
        ADD_FAILURE() << "chunk " << chunk << " does not begin with an anchor";
        break;
      }
      EXPECT_EQ(m.outPos, expectPos) << chunk;
      r.anchorValues.push_back(m.value);
      const std::string strings = channel(LDR_CH_MARKER_STRING);
      for (size_t at = sizeof m; at + sizeof m <= marks.size(); at += sizeof m) {
        LdrMarker k{};
        std::memcpy(&k, marks.data() + at, sizeof k);
        std::string text;
        if (ldr_MarkerHasString(k.type) && strings != "<absent>" && k.value < strings.size())
          text = strings.c_str() + k.value;
        r.marks.push_back(Marker{k.type, k.value, text});
      }
      r.chunkTexts.push_back(channel(LDR_CH_TEXT));
      r.text += r.chunkTexts.back();
      expectPos += uint32_t(r.chunkTexts.back().size());
      if (m.value == 2) {
        // A hand-off ends the text; the next chunk begins the next one.
        if (toHandOff) break;
        expectPos = 0;
      }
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
  // The words of normalised text: the runs between its in-band bytes (0x10/0x11 word brackets,
  // 0x1E with its class letter, 0x1F), blanks and the "~" fillers, without the block tags of the
  // e-mail scanners ("[message]").
  static std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::string w;
    auto flush = [&] {
      if (!w.empty() && !(w.size() > 2 && w.front() == '[' && w.back() == ']')) out.push_back(w);
      w.clear();
    };
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '\x1E') {
        flush();
        i += (i + 1 < s.size() && s[i + 1] == '/') ? 2 : 1;
      } else if (c == '\x10' || c == '\x11' || c == '\x1F' || c == '~' || c == ' ' || c == '\n') {
        flush();
      } else {
        w += c;
      }
    }
    flush();
    return out;
  }
  static std::string joined(const std::vector<std::string>& w) {
    std::string out;
    for (const auto& x : w) out += x;
    return out;
  }

  void* inst = nullptr;
  LdrRecord* rec = nullptr;
};
