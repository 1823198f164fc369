// Segmenter and readers over a long GB text: characters per second on one core, and the
// size of the loaded lexicons.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "coresvc/host.h"
#include "read.h"
#include "read_lexicons.h"
#include "stdpp/instance.h"
#include "stdpp/markers.h"
#include "stdpp/seams.h"
#include "support.h"

namespace {

const char kProse[] =
    "今天早上我们一起去银行办事，行长亲自接待了我们。他说现在的利率还要调整，"
    "大家都觉得这个消息很重要。我们还了上个月的钱，然后在街上行走了一会儿。"
    "中午在学校的食堂吃了饭，下午去图书馆看书，晚上回家和家人一起看电视。"
    "这个城市的发展很快，很多人从农村来到这里工作和生活，他们的生活越来越好。";

// Adds up table sizes from the lexicon's own header fields. Offsets are packed in bits and rounded
// up to whole bytes: 3 entries of 11 bits are 33 bits, so 5 bytes.
size_t lexiconBytes(const LexInstance* lex) {
  size_t bytes = 256 * 2 + 512 + lex->maxKey * (lex->rowBytes + 1) + lex->outputBytes +
                 (static_cast<size_t>(lex->entries) * lex->offsetBits + 7) / 8;
  // Starts at 2, so keys of length 1 add no stored key bytes.
  for (unsigned n = 2; n <= lex->maxKey; ++n) {
    const uint8_t* row = lex->rows + (n - 1) * lex->rowBytes;
    // The index entry after the first lex->classes ones gives the number of keys of this length.
    const uint8_t* last = row + 4 + lex->baseBytes + lex->classes * lex->indexBytes;
    uint32_t count = 0;
    // The entry is little-endian: bytes 34 12 (hexadecimal) give 4660.
    for (unsigned i = 0; i < lex->indexBytes; ++i) count |= static_cast<uint32_t>(last[i]) << (8 * i);
    // 1000 keys of width 3 add 3000 bytes.
    bytes += static_cast<size_t>(count) * lex->keyWidths[n - 1];
  }
  return bytes;
}

void BM_NormaliseGbText(benchmark::State& state) {
  std::string text;
  const std::string piece = stdpp_test::cp(kProse);
  // One scan of a few thousand characters: its tiers stay within a text buffer.
  while (text.size() + piece.size() < 8000) text += piece;
  void* heap = coresvc_HeapCreate();
  LmResource rsrc{};
  // No object registry is set, so the run has no user dictionary.
  rsrc.heap = heap;
  ReaderContext* ctx = rd_CreateContext(&rsrc);
  size_t chars = 0;
  for (auto _ : state) {
    // Instance, markers and scan are made anew in each round, so their setup and release count in
    // the measured time.
    StdppInstance inst{};
    inst.rsrc = &rsrc;
    inst.reader = ctx;
    mk_InitList(&inst.pending);
    mk_Append(&inst.pending, heap, MK_CHUNK, 0, 0, 0, 0, 0);
    mk_Append(&inst.pending, heap, MK_TEXTTYPE, 0, 0, 0, 0, TT_CHINESE);
    TextBuffer* scan = tb_Create(heap);
    tb_AppendBytes(scan, text.data(), static_cast<uint32_t>(text.size()));
    // SkipWithError does not leave the loop body, so the releases below still run.
    if (tn_Normalise(&inst, scan) != 0) state.SkipWithError("normalisation failed");
    tb_Free(&scan);
    mk_FreeList(&inst.pending, heap);
    heap_Free(heap, inst.pendingText);
    // The prose is all two-byte characters in the code page, hence half the bytes.
    chars += text.size() / 2;
  }
  // kIsRate divides the total by the measured time.
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
  state.counters["lexicon_bytes"] = static_cast<double>(lexiconBytes(kReadWordLex) + lexiconBytes(kReadCharLex) +
                                                        lexiconBytes(kReadZhuyinLex) + lexiconBytes(kReadSpellLex));
  rd_FreeContext(&ctx);
  coresvc_HeapDestroy(heap);
}
BENCHMARK(BM_NormaliseGbText)->Unit(benchmark::kMillisecond);

}  // namespace
