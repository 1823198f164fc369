// The engine's front end (text normaliser and phonetic module) over a large text of the build's
// code page (GB for stdpp_frontend_bench, Big5 for stdpp_frontend_bench_hant): characters per
// second on one core, and the most heap it holds while it reads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "frontend.h"
#include "support.h"

namespace {

// A news text in the build's script, repeated: numbers, full-width digits, percentages, two
// paragraphs and a blank line.
std::string article(int repeats) {
  std::string para = stdpp_test::cp(
#if STDPP_GB
      "北京时间昨天下午，国家统计局发布了最新的经济数据。数据显示，今年前三个季度，"
      "全国居民人均可支配收入为２５６９８元，比上年同期增长６．３％。专家认为，"
      "消费市场正在稳步恢复，服务业的增长尤其明显。记者在多个城市的商场和超市看到，"
      "前来购物的市民络绎不绝，节假日期间的客流量比平时高出三成以上。\n"
      "与此同时，科技企业也在加快创新的步伐。一家公司的负责人告诉记者，"
      "他们今年在研发上的投入超过了十亿元，主要用于人工智能和新能源汽车。\n\n"
#else
      "北京時間昨天下午，國家統計局發佈了最新的經濟數據。數據顯示，今年前三個季度，"
      "全國居民人均可支配收入為２５６９８元，比上年同期增長６．３％。專家認為，"
      "消費市場正在穩步恢復，服務業的增長尤其明顯。記者在多個城市的商場和超市看到，"
      "前來購物的市民絡繹不絕，節假日期間的客流量比平時高出三成以上。\n"
      "與此同時，科技企業也在加快創新的步伐。一家公司的負責人告訴記者，"
      "他們今年在研發上的投入超過了十億元，主要用於人工智能和新能源汽車。\n\n"
#endif
  );
  std::string s;
  for (int i = 0; i < repeats; ++i) s += para;
  return s;
}

size_t characters(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i, ++n)
    if (static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size()) ++i;
  return n;
}

void FrontEndOverText(benchmark::State& state) {
  std::string text = article(int(state.range(0)));
  size_t chars = characters(text);
  size_t peak = 0, chunks = 0;
  for (auto _ : state) {
    stdpp_test::FrontEnd f;
    std::vector<std::string> phones;
    if (f.run(text, 1024, &phones) != LM_INPUT_END) {
      state.SkipWithError("the front end failed");
      break;
    }
    chunks = phones.size();
    peak = std::max(peak, f.peakHeapBytes());
    benchmark::DoNotOptimize(phones.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * chars));
  state.counters["chars/s"] = benchmark::Counter(double(chars), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_heap_bytes"] = double(peak);
  state.counters["chunks"] = double(chunks);
}
// The heap held must not grow with the text: compare the two sizes.
BENCHMARK(FrontEndOverText)->Arg(20)->Arg(160)->Unit(benchmark::kMillisecond);

// The normaliser's own share: the same text through GetMessage alone.
void NormaliserOverText(benchmark::State& state) {
  std::string text = article(int(state.range(0)));
  size_t chars = characters(text);
  size_t chunks = 0;
  for (auto _ : state) {
    stdpp_test::Host h;
    h.input.bytes = text;
    if (h.open() != 0) {
      state.SkipWithError("the normaliser did not open");
      break;
    }
    chunks = 0;
    LmStatus s;
    while ((s = h.getMessage()) == 0) ++chunks;
    if (s != LM_INPUT_END) {
      state.SkipWithError("the normaliser failed");
      break;
    }
  }
  state.counters["chars/s"] = benchmark::Counter(double(chars), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["chunks"] = double(chunks);
}
BENCHMARK(NormaliserOverText)->Arg(20)->Arg(160)->Unit(benchmark::kMillisecond);

}  // namespace
