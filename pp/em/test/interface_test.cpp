// The module face: exports, open, parameters, reading texts in chunks, Stop, markers in the
// record, and every allocation failed in turn.
#include <dlfcn.h>

#include "instance.h"

namespace {

// Plain text in the build's own code page.
std::string nativeText(size_t repeat) {
  // The backslash, bar and brackets stand next to each other after a plain word, so the text also
  // runs the scanners over bytes that can be markup.
  const std::string gb = "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA1\xA3 mail \\|[] ";  // 你好，世界。
  // The trail bytes 0x5C and 0x7C are the ASCII backslash and bar. A scanner that looked at single
  // bytes would take half a character for markup here.
  const std::string big5 = "\xA7\x41\xA6\x6E\xA1\x41\xA5\x40\xAC\xC9\xA1\x43 \xA5\x5C\xB8\x7C ";
  std::string s;
  for (size_t i = 0; i < repeat; ++i) s += em::kBig5 ? big5 : gb;
  // One line feed closes the whole text, so it is a single line whatever the repeat: 400 repeats
  // of the 23-byte GB piece give a line of 9201 bytes.
  return s + "\n";
}

TEST(EmppModule, ExportsTwoNamesOfOneEntryAndHonoursTheVersionByte) {
  void* so = dlopen(EMPP_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(so, nullptr) << dlerror();
  auto a = reinterpret_cast<LmGetInterfaceFn>(dlsym(so, "empp_GetInterface"));
  auto b = reinterpret_cast<LmGetInterfaceFn>(dlsym(so, "stdpp_GetInterface"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The module must export nothing beyond its entry names, so helpers linked into it and its own
  // C++ functions may not be found by dlsym.
  for (const char* hidden : {"ldr_GetChannel", "trace_Printf", "_ZN2em7ObjOpenEPvS0_P18PpSpecificResourceS0_PS0_"})
    EXPECT_EQ(dlsym(so, hidden), nullptr) << hidden;
  // A recognisable non-null value shows that a refused version leaves the caller's pointer
  // untouched.
  const void* table = reinterpret_cast<const void*>(1);
  EXPECT_EQ(a(0x0002, &table), 0x81102001u);
  EXPECT_EQ(table, reinterpret_cast<const void*>(1));
  // Only the low byte counts as the version: 0x0101 is accepted like 1, while 0x0002 above is
  // refused.
  ASSERT_EQ(a(0x0101, &table), 0u);
  const void* other = nullptr;
  ASSERT_EQ(b(1, &other), 0u);
  EXPECT_EQ(other, table);
  auto* t = static_cast<const LmPpInterface*>(table);
  for (LmSlot s : {t->slot0_3[0], t->slot0_3[1], t->slot0_3[2], t->slot0_3[3], t->slot7_8[0], t->slot7_8[1]})
    EXPECT_EQ(s, nullptr);
  EXPECT_NE(t->GetMessage, nullptr);
  EXPECT_NE(t->Stop, nullptr);
  // The table lies inside the module, so every look at it has to come before this.
  dlclose(so);
}

class EmppOpen : public InstanceTest {};

TEST_F(EmppOpen, RefusesBadResourcesWithTheirTraceAndLeavesNothing) {
  struct Case {
    int variant;
    LmStatus status;
    const char* line;
  };
  const Case cases[] = {
      {0, 0x81102007u, "Pointer to PP specific resource structure is NULL"},
      {1, 0x81102007u, "Invalid PP specific resource structure"},
      {2, 0x81102007u, "Invalid PP specific resource structure"},
      {3, 0x81102007u, "Invalid PP specific resource structure"},
  };
  for (const Case& c : cases) {
    PpSpecificResource bad = spec;
    if (c.variant == 1) bad.kind = 1;
    if (c.variant == 2) bad.readInput = nullptr;
    if (c.variant == 3) bad.giveBack = nullptr;
    lines.clear();
    // Starting from a non-null value proves that a refused open clears the output itself.
    void* out = reinterpret_cast<void*>(1);
    // Variant 0 passes no resource at all; the others pass a copy of the good one with a single
    // field spoiled.
    EXPECT_EQ(em::ObjOpen(engine_.rsrc1(), engine_.rsrc2(), c.variant ? &bad : nullptr, this, &out),
              c.status);
    EXPECT_EQ(out, nullptr);
    std::string all;
    for (auto& l : lines) all += l + "\n";
    EXPECT_NE(all.find(c.line), std::string::npos) << all;
    EXPECT_NE(all.find("Entering empp_ObjOpen"), std::string::npos);
    EXPECT_NE(all.find("Exiting empp_ObjOpen"), std::string::npos);
    // Checked after each case, so a leak is tied to the variant that caused it and not just to the
    // test as a whole.
    EXPECT_EQ(coresvc_HeapLiveBlocks(heap()), 0u);
  }
  EXPECT_EQ(em::ObjClose(nullptr), 0x81102006u);
  EXPECT_EQ(em::GetMessage(nullptr, nullptr), 0x81102006u);
  EXPECT_EQ(em::Stop(nullptr, 0), 0x81102006u);
}

TEST_F(EmppOpen, PublishesTheCodePageAndAnswersParameters) {
  ASSERT_EQ(open(), 0u);
  const char* text = nullptr;
  ASSERT_EQ(paramc_ParamGet(rsrc->paramStore, "typeofchar", &text, 0), 0u);
  EXPECT_STREQ(text, em::kCodePage);
  paramc_ParamRelease(rsrc->paramStore, text);

  LmParam p{};
  p.id = 132;
  ASSERT_EQ(em::GetParam(inst, &p), 0u);
  EXPECT_STREQ(p.text, em::kBig5 ? "windows-950" : "windows-936");
  EXPECT_EQ(p.value, 12);
  p = LmParam{};
  p.id = 129;
  ASSERT_EQ(em::GetParam(inst, &p), 0u);
  EXPECT_EQ(p.value, 0xFFFD);
  p.value = 0xFFFF;
  ASSERT_EQ(em::SetParam(inst, &p), 0u);
  // Zeroed before reading back, so that a GetParam which wrote nothing could not pass on the value
  // just set.
  p.value = 0;
  ASSERT_EQ(em::GetParam(inst, &p), 0u);
  EXPECT_EQ(p.value, 0xFFFF);
  ASSERT_EQ(em::ResetParam(inst, 129), 0u);
  ASSERT_EQ(em::GetParam(inst, &p), 0u);
  EXPECT_EQ(p.value, 0xFFFD);

  // Read modes round-trip through the inner numbering; bad values change nothing.
  p = LmParam{};
  p.id = 135;
  ASSERT_EQ(em::GetParam(inst, &p), 0u);
  EXPECT_EQ(p.value, 1);
  for (uint16_t mode : {2, 3, 4, 1}) {
    p.value = mode;
    ASSERT_EQ(em::SetParam(inst, &p), 0u) << mode;
    p.value = 0;
    ASSERT_EQ(em::GetParam(inst, &p), 0u);
    EXPECT_EQ(p.value, mode);
  }
  // Mode 3 differs from the default 1, so the read after the refused values would notice both a
  // changed mode and a fall back to the default.
  p.value = 3;
  ASSERT_EQ(em::SetParam(inst, &p), 0u);
  for (uint16_t bad : {0, 5, 0xFFFF}) {
    p.value = bad;
    EXPECT_EQ(em::SetParam(inst, &p), 0x81102007u) << bad;
  }
  ASSERT_EQ(em::GetParam(inst, &p), 0u);
  EXPECT_EQ(p.value, 3);
  ASSERT_EQ(em::ResetParam(inst, 135), 0u);
  ASSERT_EQ(em::GetParam(inst, &p), 0u);
  EXPECT_EQ(p.value, 1);
  for (uint32_t id : {130u, 131u, 136u}) {
    p.id = id;
    EXPECT_EQ(em::GetParam(inst, &p), 0x81102007u);
    EXPECT_EQ(em::SetParam(inst, &p), 0x81102007u);
    EXPECT_EQ(em::ResetParam(inst, id), 0x81102007u);
  }
  EXPECT_EQ(em::ResetParams(inst), 0u);
  // Kinds 2, 3 and 4: a kept text and the switches that only pass it on.
  p = LmParam{};
  p.id = 2;
  p.text = "names";
  EXPECT_EQ(em::SetParam(inst, &p), 0u);
  // The kept text is read straight from the instance.
  EXPECT_STREQ(static_cast<em::EmppInstance*>(inst)->kept, "names");
  p.id = 3;
  p.value = 0xFFFF;
  EXPECT_EQ(em::SetParam(inst, &p), 0u);
  p.id = 4;
  p.value = 7;
  EXPECT_EQ(em::SetParam(inst, &p), 0u);
}

class EmppRead : public InstanceTest {};

// What the normaliser makes of nativeText's words, run together.
std::string nativeWords(size_t repeat) {
  // The words are joined without blanks because the comparison runs words() and joined() over the
  // output, which drop blanks and in-band bytes.
  std::string s;
  // The block scanner drops a bar that does not follow a double-byte lead.
  for (size_t i = 0; i < repeat; ++i) s += em::kBig5 ? "ni3hao3,shi4jie4.gong1sai1" : "ni3hao3,shi4jie4.mail\\[]";
  return s;
}

TEST_F(EmppRead, ReadsPlainTextNormalisedInChunksWithAnAnchorEachWhateverThePieces) {
  std::string first;
  // Pieces of one byte split every double-byte character between two host reads; 7 and 1000 put
  // the cuts at shifting places, and the first size never limits a read.
  for (size_t pieces : {size_t(1) << 20, size_t(1), size_t(7), size_t(1000)}) {
    SCOPED_TRACE(pieces);
    input = nativeText(400);
    inputPos = 0;
    pieceSize = pieces;
    ASSERT_EQ(open(), 0u);
    Read r;
    uint32_t expectPos = 0;
    for (;;) {
      LmStatus s = em::GetMessage(inst, record());
      if (s != 0) {
        r.last = s;
        break;
      }
      ++r.chunks;
      std::string t = channel(LDR_CH_TEXT);
      r.text += t;
      // The annotation tier holds one byte for each byte of text.
      EXPECT_EQ(channel(LDR_CH_ANNOTATION).size(), t.size());
      std::string marks = channel(LDR_CH_MARKER);
      ASSERT_GE(marks.size(), sizeof(LdrMarker));
      LdrMarker m;
      std::memcpy(&m, marks.data(), sizeof m);
      EXPECT_EQ(m.type, 1u) << r.chunks;
      EXPECT_EQ(m.outPos, expectPos);
      EXPECT_EQ(m.outLen, t.size());
      std::string counts = channel(LDR_CH_MARKER_COUNT);
      // There is one marker count for each text byte, and the first is at least 1 because the
      // chunk's anchor sits there.
      ASSERT_EQ(counts.size(), t.size());
      EXPECT_GE(counts[0], 1);
      expectPos += uint32_t(t.size());
    }
    EXPECT_EQ(r.last, LM_INPUT_END);
    EXPECT_GT(r.chunks, 5u);
    EXPECT_EQ(joined(words(r.text)), nativeWords(400));
    // The host's pieces change nothing in what is read.
    if (first.empty()) first = r.text;
    EXPECT_TRUE(r.text == first);
    // The call that reports the end must also empty the record, so that nothing of the last chunk
    // can be taken for new text.
    EXPECT_EQ(channel(LDR_CH_TEXT), "");
    EXPECT_EQ(channel(LDR_CH_MARKER_COUNT), "");
    ASSERT_EQ(em::ObjClose(inst), 0u);
    // TearDown closes whatever inst still points to, so a closed instance has to be forgotten
    // here.
    inst = nullptr;
  }
}

TEST_F(EmppRead, RandomBytesInRandomPiecesAreReadToTheEndWithAnAnchorEachAndBalanced) {
  SeededRandom next{99};
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    input.clear();
    // The length is drawn once, in the initialiser; in the condition it would be drawn anew on
    // each turn. It can be 0, which must also end properly.
    for (uint32_t i = 0, n = next(6000); i < n; ++i) {
      // Mostly double-byte text and markup bytes, now and then any byte at all.
      uint32_t r = next(10);
      // The pairs have leads 0xB0 to 0xEF and trails 0xA1 to 0xFE. The markup literal has ten
      // characters, so index 10 picks its terminating zero and NUL bytes occur too.
      if (r < 5) input += std::string{char(0xB0 + next(0x40)), char(0xA1 + next(0x5E))};
      else if (r < 9) input += "<@.|[]\\ \n\x1A"[next(11)];
      else input += char(next(256));
    }
    inputPos = 0;
    pieceSize = 1 + next(1024);
    ASSERT_EQ(open(), 0u);
    EXPECT_EQ(readAnchored().last, LM_INPUT_END);
    // takeBack inserts returned text into input, so the size is that of the grown string: equality
    // means that the returned text was read again as well.
    EXPECT_EQ(inputPos, input.size());
    ASSERT_EQ(em::ObjClose(inst), 0u);
    inst = nullptr;
    // The record lives on the same heap, so it must go before the live blocks are counted.
    ldr_Free(rec);
    rec = nullptr;
    EXPECT_EQ(coresvc_HeapLiveBlocks(heap()), 0u);
  }
}

TEST_F(EmppRead, StopEndsTheTextAndTheNextMessageReadsTheNextOne) {
  // What a fresh instance makes of the input from `from` on.
  auto fresh = [this](size_t from) {
    // The host callback reads from the fixture's own input and position, so both are borrowed for
    // the second instance and put back afterwards.
    std::string keep = input;
    input = keep.substr(from);
    inputPos = 0;
    void* other = nullptr;
    // Parks the running instance, since open() and readAll() work on the member inst.
    std::swap(other, inst);
    EXPECT_EQ(open(), 0u);
    Read r = readAll();
    EXPECT_EQ(em::ObjClose(inst), 0u);
    inst = other;
    input = keep;
    inputPos = from;
    return r.text;
  };
  input = nativeText(200);
  // Small pieces leave most of the text with the host when the first chunk comes out, so there is
  // something left to read after the Stop.
  pieceSize = 100;
  ASSERT_EQ(open(), 0u);
  EXPECT_EQ(em::Stop(inst, 0), 0x81102011u);   // nothing to stop
  EXPECT_EQ(em::Stop(inst, 1), 0x81102011u);
  ASSERT_EQ(em::GetMessage(inst, record()), 0u);
  LmParam p{};
  p.id = 135;
  p.value = 2;
  EXPECT_EQ(em::SetParam(inst, &p), 0x81102011u);   // not in the middle of a text
  EXPECT_EQ(em::ResetParams(inst), 0x81102011u);
  EXPECT_EQ(em::Stop(inst, 0), 0u);
  EXPECT_EQ(em::Stop(inst, 0), 0x81102011u);
  // The second text starts where the host input stands now, with nothing of the first.
  const size_t from = inputPos;
  // The expected text has to be made before readAll() moves the host input on; fresh() leaves the
  // position at from again.
  const std::string expect = fresh(from);
  Read r = readAll();
  EXPECT_EQ(r.last, LM_INPUT_END);
  EXPECT_TRUE(r.text == expect);
  // Guards against two empty texts comparing equal.
  EXPECT_GT(words(r.text).size(), 10u);
  // After the end the instance is idle again.
  EXPECT_EQ(em::Stop(inst, 1), 0x81102011u);
  input = "one more\n";
  inputPos = 0;
  r = readAll();
  EXPECT_EQ(words(r.text), (std::vector<std::string>{"one", "more"}));
}

TEST_F(EmppRead, HostInputFailureFailsThePullAndTheNextPullStartsAfresh) {
  input = "abc def\n";
  // The status is answered once, before any text is handed over, so the failed pull uses up
  // nothing and the next one still finds "abc def" whole.
  inputStatus = {LM_INPUT_NONE_NOW};
  ASSERT_EQ(open(), 0u);
  EXPECT_EQ(em::GetMessage(inst, record()), 0x81102000u);
  Read r = readAll();
  EXPECT_EQ(r.last, LM_INPUT_END);
  EXPECT_EQ(words(r.text), (std::vector<std::string>{"abc", "def"}));
}

TEST_F(EmppRead, MarkerStringsGoToChannel39WithTheirOffsets) {
  ASSERT_EQ(open(), 0u);
  em::MarkerList list;
  configure(list);
  ASSERT_EQ(list.add(0x8001, 0, 0, 0, 0, 0), 0);   // a normalisation name without a string
  list.head()->str = nullptr;
  // The string comes from the test's heap because it goes with its node when the chain is released
  // at the end.
  char* spell = static_cast<char*>(heap_Alloc(heap(), 6));
  std::memcpy(spell, "spell", 6);
  em::Node* n = em::serviceFn<em::NodeAllocFn>(em::kHostServices, em::kSvcNodeAlloc)(&user);
  n->type = 0x8003;
  n->str = spell;
  n->next = list.head();
  em::Node* chain = n;
  // The list lets go of its node, which now belongs to the hand-made chain; otherwise both the
  // list and the release below would free it.
  list.detach();
  ASSERT_EQ(em::writeMarkers(record(), chain), 0u);
  // "spell" with its terminator takes bytes 0 to 5, and the missing string is written as a lone
  // terminator at byte 6, hence the offsets 0 and 6 below.
  EXPECT_EQ(channel(LDR_CH_MARKER_STRING), std::string("spell\0\0", 7));
  std::string marks = channel(LDR_CH_MARKER);
  ASSERT_EQ(marks.size(), 2 * sizeof(LdrMarker));
  LdrMarker m[2];
  std::memcpy(m, marks.data(), sizeof m);
  EXPECT_EQ(m[0].value, 0u);
  EXPECT_EQ(m[1].value, 6u);
  // A chain without strings leaves channel 39 empty but there.
  em::Node plain{};
  // This node is on the stack, so it is only written and not passed to the chain release.
  plain.type = 2;
  ASSERT_EQ(em::writeMarkers(record(), &plain), 0u);
  EXPECT_EQ(channel(LDR_CH_MARKER_STRING), "");
  em::serviceFn<em::ChainReleaseFn>(em::kHostServices, em::kSvcChainRelease)(&user, chain);
}

TEST_F(EmppRead, EveryAllocationFailedInTurnFailsCleanlyAndBalancesTheHeap) {
  // Short: every attempt runs the whole road again, the embedded normaliser's allocations
  // included (about 200 allocations for open, three chunks, Stop and close).
  const std::string text = nativeText(3);
  bool completed = false;
  size_t n = 1;
  for (; !completed && n < 5000; ++n) {
    SCOPED_TRACE(n);
    input = text;
    inputPos = 0;
    size_t before = coresvc_HeapAttempts(heap());
    // Makes the n-th allocation from here on fail, so each round moves the failure one step
    // further along the same road.
    coresvc_HeapFailAt(heap(), n);
    LmStatus s = open();
    if (s == 0) {
      // The results of both reads go unchecked, since the failure may strike in any call; what
      // counts is that close succeeds and the heap balances.
      Read r = readAll(3);
      (void)em::Stop(inst, 1);
      r = readAll(200);
      EXPECT_EQ(em::ObjClose(inst), 0u);
    } else {
      EXPECT_EQ(inst, nullptr);
    }
    inst = nullptr;
    if (rec) {
      ldr_Free(rec);
      rec = nullptr;
    }
    // Fewer than n attempts means the failure never struck and the whole road ran through. With
    // 200 allocations, round 200 still fails the last one and round 201 completes.
    completed = coresvc_HeapAttempts(heap()) - before < n;
    // Switched off so that a failure still pending cannot hit a later allocation.
    coresvc_HeapFailAt(heap(), 0);
    ASSERT_EQ(coresvc_HeapLiveBlocks(heap()), 0u);
    ASSERT_EQ(coresvc_HeapBadFrees(heap()), 0u);
  }
  EXPECT_TRUE(completed);
  // n has been raised once more after the completing round, so it is the number of allocations
  // plus 2.
  EXPECT_GT(n, 150u);   // the run went through open, reading, Stop and close
}

}  // namespace
