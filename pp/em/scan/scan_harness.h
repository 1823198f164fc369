// Runs a scanner stage over a scripted stage before it and collects what comes out: the bytes
// and the markers handed over, step by step, at a given upstream piece size and window.
#pragma once

#include <iconv.h>

#include <string>
#include <vector>

#include "fake_stage.h"
#include "build.h"
#include "harness.h"
#include "scanner_stage.h"
#include "stage_factory.h"

struct Mark {
  int id;
  uint32_t pos;
  uint32_t len;
  uint32_t value;
  std::string text;   // string markers
  bool operator==(const Mark& o) const {
    return id == o.id && pos == o.pos && len == o.len && value == o.value && text == o.text;
  }
};
inline std::ostream& operator<<(std::ostream& os, const Mark& m) {
  os << "{" << m.id << " @" << m.pos << "+" << m.len << " v" << m.value;
  if (!m.text.empty()) os << " \"" << m.text << "\"";
  return os << "}";
}

// Text in the build's code page from UTF-8.
inline std::string codePage(const std::string& utf8) {
  iconv_t cd = iconv_open(em::kBig5 ? "BIG5" : "GBK", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

struct RunResult {
  std::string text;
  std::vector<Mark> marks;
  int last = 0;   // the result that ended the run
  int steps = 0;
};

class ScanTest : public EmTest {
 protected:
  ScanTest() {
    pool.init(alloc);
    configure(list, em::kMaskAll);
  }
  void TearDown() override {
    drop();
    list.releaseAll();
    pool.releaseAll();
    EmTest::TearDown();
  }

  // Builds the stage under test over the scripted upstream, or over stage B over it.
  void build(em::Stage* (*make)(const em::Allocator&), bool overStageB = false) {
    if (overStageB) {
      build(em::newScannerStageB);
      first = stage;
      stage = nullptr;
    }
    stage = make(alloc);
    ASSERT_NE(stage, nullptr);
    for (uint32_t i = 1; i <= 6; ++i) table[i] = em::kHostServices[i];
    for (uint32_t i = 1; i <= 6; ++i) tableUsers[i] = &user;
    table[em::kStGiveBack] = em::serviceWord(&ScanTest::takeBack);
    tableUsers[em::kStGiveBack] = this;
    table[em::kStUpstream] = first ? static_cast<em::Stage*>(first) : &up;
    table[em::kStPool] = &pool;
    ASSERT_EQ(stage->Open(table, tableUsers, em::kStageTableSize), 0);
  }

  void drop() {
    if (stage) em::deleteStage(stage);
    if (first) em::deleteStage(first);
    stage = first = nullptr;
  }

  // Cuts text into pieces of size n (0: whole).
  void script(const std::string& text, size_t n) {
    up.pieces.clear();
    up.next = 0;
    up.delivered = 0;
    if (n == 0) n = text.size() ? text.size() : 1;
    for (size_t i = 0; i < text.size(); i += n) up.pieces.push_back(text.substr(i, n));
  }

  // Pulls the stage until the text ends (or fails), window bytes at a time.
  RunResult run(uint32_t window, int maxSteps = 100000) {
    RunResult r;
    for (; r.steps < maxSteps; ++r.steps) {
      em::PoolBuffer* slot[1] = {nullptr};
      uint32_t n = 1;
      em::MarkerList got;
      got.copySettings(list);
      int res = stage->Process(nullptr, slot, &n, window, &got, 0);
      if (res == 0 && slot[0]) {
        r.text.append(reinterpret_cast<char*>(slot[0]->data()), slot[0]->length);
      }
      for (em::Node* m = got.head(); m; m = m->next) {
        Mark k{em::markerId(m), m->outPos, m->outLen, em::markerReadValue(m), ""};
        if (em::markerOwnsString(m->type) && m->str)
          k.text = m->str;
        r.marks.push_back(k);
        inPositions.push_back(m->srcPos);
      }
      got.releaseAll();
      if (slot[0]) pool.put(slot, 1);
      if (res != 0) {
        r.last = res;
        break;
      }
    }
    return r;
  }

  // Runs f(piece size, window) over every piece size and window of the tables, each on a fresh
  // stage made by make.
  template <class F>
  void eachShape(em::Stage* (*make)(const em::Allocator&), F f, bool overStageB = false) {
    for (size_t piece : {size_t(1), size_t(7), size_t(0)}) {
      for (uint32_t window : {128u, 200u, 1024u}) {
        SCOPED_TRACE("piece " + std::to_string(piece) + " window " + std::to_string(window));
        build(make, overStageB);
        f(piece, window);
        drop();
      }
    }
  }

  static LmStatus takeBack(void* self, uint32_t length, const char* text) {
    auto* t = static_cast<ScanTest*>(self);
    t->givenBack.append(text, length);
    ++t->giveBacks;
    return 0;
  }

  FakeStage up;
  em::BufferPool pool;
  em::MarkerList list;
  em::Stage* stage = nullptr;
  em::Stage* first = nullptr;   // stage B under the stage tested
  const void* table[em::kStageTableSize]{};
  void* tableUsers[em::kStageTableSize]{};
  std::string givenBack;
  int giveBacks = 0;
  std::vector<uint32_t> inPositions;
};
