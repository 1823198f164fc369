/*
 * Invents a labelled voice from a seed: random phone strings are parsed by vf_ParsePhones, and
 * each resulting entry gets a length, a span and, if audio is wanted, samples. One generator, r,
 * decides the text and the lengths; the other, hiss, feeds the noise samples. Positions start at
 * the size *pcm already has, so spans index the whole buffer after appending. The oscillator phase
 * and the filter state live on across phones and utterances, so a sample depends on those before
 * it.
 */
#include "synthvoice.h"

#include <cmath>
#include <string>

#include "phones.h"

namespace {

// A 64-bit linear congruential step whose low 33 bits are dropped, leaving 31 bits; dividing by
// 2^31 therefore puts unit() in [0, 1). below needs n above 0.
struct Random {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s >> 33);
  }
  uint32_t below(uint32_t n) { return next() % n; }
  double unit() { return next() / 2147483648.0; }
};

// Syllable parts over the phone inventory: onsets carry no tone, every final phone one.
const char* const kOnsets[] = {"b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h", "j", "q",
                               "x", "Z", "C", "S", "r", "z", "c", "s", "?", "w", "I", "v", ""};
const char* const kFinals[] = {"A", "o", "\x88", "i", "u", "v", "A\x8B", "\x8A\x8B", "AO", "oO",
                               "An", "en", "\x83N", "eN", "iN", "in", "IE", "IEn", "\x96N",
                               "\x8D", "\x8C", "eR", "uo", "An", "AN"};
constexpr unsigned kOnsetCount = sizeof kOnsets / sizeof kOnsets[0];
constexpr unsigned kFinalCount = sizeof kFinals / sizeof kFinals[0];

std::string utterance(Random& r) {
  std::string s = r.below(4) == 0 ? "\\TQ\\#" : "\\TS\\#";
  unsigned words = 1 + r.below(6);
  for (unsigned w = 0; w < words; ++w) {
    unsigned syllables = 1 + r.below(3);
    for (unsigned y = 0; y < syllables; ++y) {
      if (y) s += '-';
      s += kOnsets[r.below(kOnsetCount)];
      char tone = static_cast<char>('1' + r.below(5));
      // The tone digit follows each symbol of the final, not the syllable as a whole: the final
      // "en" with tone 3 becomes "e3n3".
      for (const char* p = kFinals[r.below(kFinalCount)]; *p; ++p) {
        s += *p;
        s += tone;
      }
    }
    s += w + 1 < words && r.below(4) == 0 ? "#%" : "#";
  }
  return s;
}

double f0At(uint8_t tone, double t) {   // t from 0 to 1 through the phone
  switch (tone) {
    case 1: return 220;
    case 2: return 170 + 70 * t;
    case 3: return 160 - 60 * t * (1 - t) * 4 + 40 * t;
    case 4: return 250 - 100 * t;
    case 5: return 185;
    default: return 200;
  }
}

}  // namespace

void vfgen_SynthVoice(uint32_t utterances, uint32_t seed, bool audio, Labels* labels,
                      std::vector<int16_t>* pcm) {
  Random r{seed * 2654435761ull + 1};
  Random hiss{seed + 99};   // the noise, apart from r so that the labels do not depend on audio
  const double pi = 3.14159265358979323846;
  double phase = 0, low = 0;
  uint32_t at = static_cast<uint32_t>(pcm->size());
  for (uint32_t n = 0; n < utterances; ++n) {
    LabelUtterance u;
    u.phones = utterance(r);
    std::vector<uint8_t> bytes(u.phones.begin(), u.phones.end()), counts(bytes.size(), 0);
    std::vector<VfEntry> entries(bytes.size() + 1);
    uint16_t length = static_cast<uint16_t>(bytes.size()), count = 0;
    vf_ParsePhones(bytes.data(), counts.data(), &length, nullptr, entries.data(), &count);
    for (uint16_t i = 0; i < count; ++i) {
      uint8_t code = vf_PhoneCode(entries[i].symbol);
      bool pause = entries[i].symbol == '#';
      bool voiced = !pause && vf_edgeClassUse[code] == 'U';
      // The draw happens with or without audio, which keeps the labels equal. A voiced phone of
      // code 10 lasts 700 + 130 + (0 to 499) samples; the first and last pauses are fixed at 1800.
      uint32_t len = pause ? (i == 0 || i + 1 == count ? 1800 : 500 + r.below(400))
                           : (voiced ? 700 : 450) + 13 * code + r.below(500);
      LabelSpan span;
      span.start = at;
      span.end = span.start + len;
      at += len;
      span.f0 = voiced ? static_cast<float>(f0At(entries[i].tone, 0.5)) : 0;
      for (uint32_t k = 0; audio && k < len; ++k) {
        double x = 0;
        double t = double(k) / len;
        double env = std::sin(pi * t) * 0.7 + 0.3;
        if (voiced) {
          // The phase is summed sample by sample because F0 moves within a phone; the wave stays
          // continuous through the glide.
          phase += 2 * pi * f0At(entries[i].tone, t) / labels->rate;
          for (int h = 1; h <= 8; ++h)
            x += std::sin(h * phase) * std::exp(-std::fabs(h - 1.0 - code % 5) * 0.6) / h;
          x *= 6000 * env;
        } else {
          double noise = hiss.unit() * 2 - 1;
          // a runs from 0.1 to 0.865. low is a one-pole low-pass of the noise; odd codes take what
          // it removes, even codes what it keeps.
          double a = 0.1 + 0.85 * ((code * 7) % 10) / 10.0;   // the consonant's colour
          low = a * low + (1 - a) * noise;
          x = (code % 2 ? noise - low : low) * (pause ? 60 : 5000) * env;
        }
        pcm->push_back(static_cast<int16_t>(std::lround(std::fmax(-32000, std::fmin(32000, x)))));
      }
      u.spans.push_back(span);
    }
    labels->utterances.push_back(std::move(u));
  }
}
