// The bar's costs per event: the whole gradient on every paint of the bar, the three glyphs on
// every hover tick while the cursor is over it.
#include "skin/colourscheme.h"
#include "skin/titlepaint.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GradientPicture(benchmark::State& state) {
  for (auto _ : state) {
    QImage img = skin::gradientPicture(int(state.range(0)), 26, QColor(148, 151, 158), QColor(36, 38, 50));
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_GradientPicture)->Arg(463)->Arg(1920);

void BM_HoverTickGlyphs(benchmark::State& state) {
  skin::ColourScheme s;
  skin::loadColourScheme(1, s);
  const skin::BarGeometry g{463, 26, 15, 15};
  QImage bar(463, 26, QImage::Format_RGB32);
  bar.fill(Qt::black);
  for (auto _ : state) {
    skin::drawMinimiseGlyph(bar, g, s, 1, {true, false});
    skin::drawMaximiseGlyph(bar, g, s, 1, {}, false);
    skin::drawCloseGlyph(bar, g, s, 1, {});
    benchmark::DoNotOptimize(bar.constBits());
  }
}
BENCHMARK(BM_HoverTickGlyphs);

}  // namespace
