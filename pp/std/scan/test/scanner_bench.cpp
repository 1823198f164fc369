// The scanner alone over a large GB text, read in pieces of 1024 bytes as from a host.
#include <benchmark/benchmark.h>

#include <string>

#include "harness.h"

namespace {

// Measures how fast the scanner gets through one text of at least 1 MiB, scanning it from start to
// end in each iteration with a new feed and a new scanner.
std::string largeText() {
  const std::string paragraph = stdpp_test::cp(
      "今天天气很好，我们一起去公园散步。他说：“这是一个测试。”价格是１２３元，"
      "电话是 010-12345678，邮件 someone@example.com，网址 http://example.com/page。"
      "The quick brown fox jumps over the lazy dog. \033\\PAUSE=200\\然后继续说中文，"
      "没有句号的长句子，一直说下去，直到最后。\n\n");
  std::string text;
  while (text.size() < (1u << 20)) text += paragraph;
  return text;
}

void BM_ScanLargeGbText(benchmark::State& state) {
  const std::string text = largeText();
  for (auto _ : state) {
    scan_test::Feed f;
    f.text = text;
    scan_test::Scanner s(f);
    for (;;) {
      int r = s.scanOnce(nullptr);
      // Ordinary scans return 0 too, so the result alone cannot end the loop: the feed must be
      // used up, the end of input seen, and the last scan must have left neither text nor markers.
      if (r == 0 && f.pos >= f.text.size() && s.ctx()->inputEnded && tb_IsEmpty(s.ctx()->out) &&
          !s.ctx()->produced.head)
        break;
      if (r == SCN_FAILED) state.SkipWithError("scan failed");
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ScanLargeGbText)->Unit(benchmark::kMillisecond);

}  // namespace
