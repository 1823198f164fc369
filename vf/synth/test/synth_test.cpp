// The synthesizer on a recording of tones: slices bit for bit outside the fades, sample totals,
// markers before their PCM, pauses, refused slices, smooth joins and the volume.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "coresvc/host.h"
#include "hostlib/engine.h"
#include "hostlib/records.h"
#include "synth/synth.h"
#include "us/segment.h"

namespace {

void le(std::string& s, uint32_t v, int n) {
  for (int k = 0; k < n; ++k) s += char(v >> (8 * k));
}
std::string wav(const std::vector<int16_t>& pcm, uint32_t rate) {
  std::string h = "RIFF";
  le(h, uint32_t(36 + pcm.size() * 2), 4);
  h += "WAVEfmt ";
  le(h, 16, 4); le(h, 1, 2); le(h, 1, 2); le(h, rate, 4); le(h, rate * 2, 4); le(h, 2, 2); le(h, 16, 2);
  h += "data";
  le(h, uint32_t(pcm.size() * 2), 4);
  return h + std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
}

struct Out {
  std::vector<int16_t> pcm;
  std::vector<std::pair<uint64_t, uint32_t>> markers;   // position, type
  bool markerAfterItsPcm = false;
};
LmStatus collect(void* user, uintptr_t kind, uintptr_t w2, uintptr_t w3, uintptr_t, uintptr_t) {
  auto* o = static_cast<Out*>(user);
  if (kind == SYNTH_OUT_PCM) {
    auto* p = reinterpret_cast<const int16_t*>(w2);
    o->pcm.insert(o->pcm.end(), p, p + w3);
  } else {
    if (w3 < o->pcm.size()) o->markerAfterItsPcm = true;
    o->markers.push_back({w3, reinterpret_cast<const LdrMarker*>(w2)->type});
  }
  return 0;
}

class Synth : public ::testing::Test {
 protected:
  Synth() : engine_(nullptr) {}
  void SetUp() override {
    // Each 1000-sample stretch of the recording is a tone of its own.
    for (int u = 0; u < 20; ++u)
      for (int i = 0; i < 1000; ++i) rec_.push_back(int16_t(8000 * std::sin(2 * M_PI * (200 + 50 * u) * i / 16000.0)));
    // Each test runs in a process of its own, side by side with the others: one file each.
    path_ = testing::TempDir() + "synth_test_" + std::to_string(getpid()) + ".wav";
    FILE* f = std::fopen(path_.c_str(), "wb");
    std::string w = wav(rec_, 16000);
    std::fwrite(w.data(), 1, w.size(), f);
    std::fclose(f);
    engine_.setParam("voice", path_);
    ASSERT_EQ(synth_GetInterface(1, reinterpret_cast<const void**>(&t_)), 0u);
    ASSERT_EQ(t_->Open(engine_.rsrc1(), engine_.rsrc2(), &collect, 0, &out_, &inst_), 0u);
    ldr_Create(0, engine_.heap(), &r_);
  }
  void TearDown() override {
    ldr_Free(r_);
    t_->Close(inst_);
    std::remove(path_.c_str());
    EXPECT_EQ(engine_.leakReport(), "");
  }
  // Segments of (start, length, pause) with one unit each, two half-phones of half length,
  // one marker on each right half.
  void segments(const std::vector<std::array<uint32_t, 3>>& s, uint32_t finalPause = 0) {
    std::vector<UsSegment> seg;
    std::vector<UsHalfPhone> sub;
    std::vector<LdrMarker> mk;
    for (auto [start, length, pause] : s) {
      seg.push_back({start, length, uint32_t(sub.size() * sizeof(UsHalfPhone)), 0, pause, 2, 0x11, 0});
      sub.push_back({0, length / 2, uint16_t(mk.size()), 0, 'A'});
      sub.push_back({0, length - length / 2, uint16_t(mk.size()), 1, 'n'});
      mk.push_back({4, 0, 0, 0, 0, 'n'});
    }
    sub.back().pause = finalPause;
    host::putChannel(r_, LDR_CH_SEGMENT, std::string(reinterpret_cast<char*>(seg.data()), seg.size() * 24), 24);
    host::putChannel(r_, US_CH_HALF_PHONE, std::string(reinterpret_cast<char*>(sub.data()), sub.size() * 12), 12);
    host::putChannel(r_, LDR_CH_MARKER, std::string(reinterpret_cast<char*>(mk.data()), mk.size() * 24));
  }

  host::Engine engine_;
  const LmSynthInterface* t_ = nullptr;
  void* inst_ = nullptr;
  LdrRecord* r_ = nullptr;
  Out out_;
  std::vector<int16_t> rec_;
  std::string path_;
};

TEST_F(Synth, SlicesJoinWithFadesAndPausesBetween) {
  segments({{1000, 800, 0}, {5000, 600, 0}, {9000, 700, 20}}, 10);
  ASSERT_EQ(t_->ToPcm(inst_, r_), 0u);
  const size_t pause = 20 * 16, tail = 10 * 16;
  ASSERT_EQ(out_.pcm.size(), 800 + 600 + 700 + pause + tail - SYNTH_FADE);
  for (size_t i = 0; i < 800 - SYNTH_FADE; ++i) ASSERT_EQ(out_.pcm[i], rec_[1000 + i]) << i;
  for (size_t i = SYNTH_FADE; i < 600; ++i) ASSERT_EQ(out_.pcm[800 - SYNTH_FADE + i], rec_[5000 + i]) << i;
  const size_t third = 800 + 600 - SYNTH_FADE + pause;
  for (size_t i = 0; i < pause; ++i) ASSERT_EQ(out_.pcm[third - pause + i], 0) << i;
  for (size_t i = 0; i < 700; ++i) ASSERT_EQ(out_.pcm[third + i], rec_[9000 + i]) << i;
  // One marker per right half, at its start, before its PCM, in order.
  ASSERT_EQ(out_.markers.size(), 3u);
  EXPECT_EQ(out_.markers[0].first, 400u);
  EXPECT_EQ(out_.markers[1].first, 800 - SYNTH_FADE + 300);
  EXPECT_EQ(out_.markers[2].first, third + 350);
  EXPECT_FALSE(out_.markerAfterItsPcm);
}

TEST_F(Synth, OppositePhasesJoinWithoutAStep) {
  // 250 Hz tones in opposite phase: a plain cut would jump by about twice the amplitude.
  for (int i = 0; i < 1000; ++i) {
    rec_[i] = int16_t(8000 * std::sin(2 * M_PI * 250 * i / 16000.0));
    rec_[1000 + i] = int16_t(-8000 * std::sin(2 * M_PI * 250 * i / 16000.0));
  }
  FILE* f = std::fopen(path_.c_str(), "wb");
  std::string w = wav(rec_, 16000);
  std::fwrite(w.data(), 1, w.size(), f);
  std::fclose(f);
  t_->Close(inst_);
  ASSERT_EQ(t_->Open(engine_.rsrc1(), engine_.rsrc2(), &collect, 0, &out_, &inst_), 0u);
  segments({{0, 1000, 0}, {1032, 900, 0}});
  ASSERT_EQ(t_->ToPcm(inst_, r_), 0u);
  int step = 0;
  for (size_t i = 1; i < out_.pcm.size(); ++i) step = std::max(step, std::abs(out_.pcm[i] - out_.pcm[i - 1]));
  EXPECT_LT(step, 1200);   // a 250 Hz tone of 8000 moves at most about 790 per sample
}

TEST_F(Synth, SlicePastTheRecordingIsRefused) {
  segments({{19500, 800, 0}});
  EXPECT_TRUE(lm_Failed(t_->ToPcm(inst_, r_)));
  EXPECT_TRUE(out_.pcm.empty());
}

TEST_F(Synth, VolumeScalesAndResets) {
  LmParam p{};
  p.id = SYNTH_ID_VOLUME;
  p.value = 50;
  ASSERT_EQ(t_->SetParam(inst_, &p), 0u);
  segments({{1000, 400, 0}});
  ASSERT_EQ(t_->ToPcm(inst_, r_), 0u);
  for (size_t i = 0; i < 400; ++i) ASSERT_EQ(out_.pcm[i], int16_t(std::lround(rec_[1000 + i] * 0.5))) << i;
  ASSERT_EQ(t_->ResetParams(inst_), 0u);
  ASSERT_EQ(t_->GetParam(inst_, &p), 0u);
  EXPECT_EQ(p.value, 100);
}

TEST_F(Synth, FlushSendsMarkersOnly) {
  segments({{1000, 400, 0}, {3000, 400, 0}});
  ASSERT_EQ(t_->FlushMarkers(inst_, r_), 0u);
  EXPECT_TRUE(out_.pcm.empty());
  EXPECT_EQ(out_.markers.size(), 2u);
}


TEST_F(Synth, TheChosenUnitsAreHeardBackInOrder) {
  // Each 1000-sample stretch u sounds at 200 + 50 u Hz; the pitch of each output stretch names it.
  const std::vector<uint32_t> chosen = {7, 3, 15, 0, 11, 19};
  std::vector<std::array<uint32_t, 3>> segs;
  for (uint32_t u : chosen) segs.push_back({u * 1000, 1000, 0});
  segments(segs);
  ASSERT_EQ(t_->ToPcm(inst_, r_), 0u);
  ASSERT_EQ(out_.pcm.size(), chosen.size() * 1000 - (chosen.size() - 1) * SYNTH_FADE);
  for (size_t k = 0; k < chosen.size(); ++k) {
    size_t from = k * (1000 - SYNTH_FADE) + 100, to = from + 800;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) crossings += (out_.pcm[i - 1] < 0) != (out_.pcm[i] < 0);
    double hz = crossings / 2.0 / (800 / 16000.0);
    EXPECT_EQ(std::lround((hz - 200) / 50), long(chosen[k])) << k << ": " << hz << " Hz";
  }
  for (size_t i = 1; i < out_.markers.size(); ++i) EXPECT_LT(out_.markers[i - 1].first, out_.markers[i].first);
}

}  // namespace
