// A host around one G2P object: engine services with a capturing logger, records built from
// bytes, and a heap balance check after every case.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coresvc/host.h"
#include "hostlib/engine.h"
#include "hostlib/logger.h"
#include "hostlib/records.h"
#include "lm/module.h"
#include "object.h"

class G2pTest : public ::testing::Test {
 protected:
  G2pTest() : logger_(3, [this](const std::string& line) { lines.push_back(line); }),
              engine_(&logger_) {}

  void SetUp() override {
    ASSERT_EQ(g2p_ObjOpen(nullptr, nullptr, engine_.rsrc1(), engine_.rsrc2(), &object_), 0u);
    obj = static_cast<G2pObject*>(object_);
    lines.clear();
  }

  void TearDown() override {
    for (LdrRecord* r : records_) ldr_Free(r);
    if (object_) {
      EXPECT_EQ(g2p_ObjClose(object_), 0u);
    }
    EXPECT_EQ(engine_.leakReport(), "");
  }

  void* heap() const { return engine_.heap(); }
  void* broker() const { return engine_.broker(); }
  void* rsrc1() const { return engine_.rsrc1(); }
  void* rsrc2() const { return engine_.rsrc2(); }

  // An empty record of the host's heap, freed after the case.
  LdrRecord* record() {
    LdrRecord* r = nullptr;
    EXPECT_EQ(ldr_Create(0, heap(), &r), 0u);
    records_.push_back(r);
    return r;
  }

  // A chunk as a preprocessor delivers it: text and annotation, an anchor and the counts.
  LdrRecord* chunk(const std::string& text) {
    LdrRecord* r = record();
    EXPECT_EQ(host::putChannel(r, LDR_CH_TEXT, text), 0u);
    EXPECT_EQ(host::addChunkChannels(r), 0u);
    return r;
  }

  static LdrChannel* channel(LdrRecord* rec, int32_t id) {
    LdrChannel* ch = nullptr;
    uint16_t cap = 0;
    return ldr_GetChannel(rec, id, &ch, &cap) == 0 ? ch : nullptr;
  }
  static bool has(LdrRecord* rec, int32_t id) { return channel(rec, id) != nullptr; }
  static std::string bytes(LdrRecord* rec, int32_t id) {
    LdrChannel* ch = channel(rec, id);
    if (!ch) return "<absent>";
    size_t size = ldr_ChannelElementSize(id) == LDR_NO_ELEMENT_SIZE ? 1 : ldr_ChannelElementSize(id);
    return std::string(static_cast<const char*>(ch->data), ch->used * size);
  }

  // Transcribes normalised text through slot 13; the phone string, or "<status>" on failure.
  std::string transcribe(const std::string& text) {
    LdrRecord* r = chunk(text);
    LmStatus s = g2p_TranscribeTTS(object_, r);
    if (s != 0) return "<" + std::to_string(s) + ">";
    return bytes(r, LDR_CH_PHONE);
  }

  std::vector<std::string> lines;
  void* object_ = nullptr;
  G2pObject* obj = nullptr;

 private:
  host::Logger logger_;
  host::Engine engine_;
  std::vector<LdrRecord*> records_;
};
