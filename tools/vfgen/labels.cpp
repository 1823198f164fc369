// From labelled speech to units. A unit runs from a junction point in its left phone to one in
// its right phone; a phone's junction is its middle, or for a phone longer than two unit halves
// two points 2000 samples inside its ends (the units then do not join through it).
#include "labels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr uint32_t kHalf = 2000;      // longest half of a unit, in samples
constexpr unsigned kBands = 12;
constexpr unsigned kWindow = 256;

// Log band energies of a Hann window centred on `at`: the spectral shape at a unit edge.
struct Spectrum {
  // The slot behind the bands holds half the mean log energy, as loudness.
  float v[kBands + 1];
};

// Measures each band with a Goertzel filter, a resonator with two stored values, so no full
// transform is needed. Taking the mean off afterwards leaves the shape of the spectrum apart from
// its level.
Spectrum spectrumAt(const std::vector<int16_t>& pcm, uint32_t rate, uint32_t at) {
  Spectrum s{};
  double total = 0;
  const double pi = 3.14159265358979323846;
  for (unsigned b = 0; b < kBands; ++b) {
    // Bands spaced evenly on a log scale from 150 Hz to 0.45 × rate.
    double f = 150.0 * std::pow(0.45 * rate / 150.0, b / double(kBands - 1));
    double w = 2 * pi * f / rate;
    double coeff = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (unsigned i = 0; i < kWindow; ++i) {
      // Signed, because a window near the start reaches below 0: at = 100 begins at -28. Positions
      // outside the recording count as silence.
      int64_t k = int64_t{at} - kWindow / 2 + i;
      double x = k >= 0 && k < int64_t(pcm.size()) ? pcm[k] : 0;
      x *= 0.5 - 0.5 * std::cos(2 * pi * i / (kWindow - 1));
      double s0 = x + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // The added 1 keeps the logarithm defined for silence, which gives 0.
    s.v[b] = static_cast<float>(std::log(power + 1.0));
    total += s.v[b];
  }
  float mean = static_cast<float>(total / kBands);
  for (unsigned b = 0; b < kBands; ++b) s.v[b] -= mean;
  s.v[kBands] = mean * 0.5f;   // loudness counts, but less than shape
  return s;
}

float distance(const Spectrum& a, const Spectrum& b) {
  double d = 0;
  for (unsigned k = 0; k <= kBands; ++k) d += (a.v[k] - b.v[k]) * (a.v[k] - b.v[k]);
  return static_cast<float>(std::sqrt(d));
}

// k-means over the edge spectra of one phone; classes in first-seen order, at most 64.
std::vector<uint8_t> cluster(const std::vector<Spectrum>& points, std::vector<Spectrum>* centres) {
  // One cluster for every eight points, within 1 and 64: 100 points give 12, 5 points give 1. The
  // list must not be empty, since the starting centres are points picked from it at even steps;
  // vfgen_Units sees to that.
  size_t k = std::min<size_t>(VDB_EDGE_CLASSES, std::max<size_t>(1, points.size() / 8));
  centres->clear();
  for (size_t c = 0; c < k; ++c) centres->push_back(points[c * points.size() / k]);
  std::vector<uint8_t> of(points.size(), 0);
  // Fixed starting centres and a fixed number of rounds give the same classes for the same input.
  for (int round = 0; round < 12; ++round) {
    for (size_t i = 0; i < points.size(); ++i) {
      float best = 1e30f;
      for (size_t c = 0; c < k; ++c) {
        float d = distance(points[i], (*centres)[c]);
        // Strictly nearer, so on a tie the lower class number wins.
        if (d < best) {
          best = d;
          of[i] = static_cast<uint8_t>(c);
        }
      }
    }
    std::vector<Spectrum> sum(k, Spectrum{});
    std::vector<size_t> n(k, 0);
    for (size_t i = 0; i < points.size(); ++i) {
      for (unsigned b = 0; b <= kBands; ++b) sum[of[i]].v[b] += points[i].v[b];
      ++n[of[i]];
    }
    // A cluster left without points keeps its old centre, which also avoids a division by zero.
    for (size_t c = 0; c < k; ++c)
      if (n[c])
        for (unsigned b = 0; b <= kBands; ++b) (*centres)[c].v[b] = sum[c].v[b] / n[c];
  }
  return of;
}

bool fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

}  // namespace

// Zero, negative and NaN pitches give class 0. Others count semitones above 55 Hz plus one: 55
// gives 1, 110 gives 13. Lower pitches stay at 1 and very high ones at 63.
uint8_t vfgen_PitchClass(float f0) {
  if (!(f0 > 0)) return 0;
  double semis = 12 * std::log2(f0 / 55.0);
  return static_cast<uint8_t>(std::clamp<long>(std::lround(semis) + 1, 1, 63));
}

// Blank lines and lines opening with ';' are skipped. A P line belongs to the latest U line, so
// one ahead of the first U is refused. After a failure `out` may hold the part read so far.
bool vfgen_ReadLabels(const std::string& path, Labels* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "cannot read " + path);
  *out = Labels{};
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == ';') continue;
    if (line.size() < 2 || line[1] != ' ')
      return fail(error, path + ":" + std::to_string(number) + ": not a label line");
    std::string rest = line.substr(2);
    if (line[0] == 'R') {
      out->rate = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
    } else if (line[0] == 'U') {
      out->utterances.push_back({rest, {}});
    } else if (line[0] == 'P' && !out->utterances.empty()) {
      LabelSpan s;
      std::istringstream fields(rest);
      if (!(fields >> s.start >> s.end >> s.f0) || s.end < s.start)
        return fail(error, path + ":" + std::to_string(number) + ": bad phone span");
      out->utterances.back().spans.push_back(s);
    } else {
      return fail(error, path + ":" + std::to_string(number) + ": not a label line");
    }
  }
  if (out->rate == 0) return fail(error, path + ": no sample rate");
  return true;
}

// Writes the form vfgen_ReadLabels takes, with the pitch rounded to one decimal.
bool vfgen_WriteLabels(const std::string& path, const Labels& labels, std::string* error) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return fail(error, "cannot write " + path);
  out << "R " << labels.rate << "\n";
  char line[64];
  for (const LabelUtterance& u : labels.utterances) {
    out << "U " << u.phones << "\n";
    for (const LabelSpan& s : u.spans) {
      std::snprintf(line, sizeof line, "P %u %u %.1f\n", s.start, s.end, s.f0);
      out << line;
    }
  }
  return out.good() ? true : fail(error, "cannot write " + path);
}

// Works in two passes: first the units and their edge spectra over all utterances, then the
// classes, which need the spectra of a phone together. An empty pcm is accepted; the spectra are
// then zero and the clustered edges get class 0. After a failure `voice` may hold units of earlier
// utterances.
bool vfgen_Units(const Labels& labels, const std::vector<int16_t>& pcm, GenVoice* voice,
                 std::string* error) {
  // Runs parallel to `spectra`. The unit is kept as an index, because voice->units may move its
  // elements as it grows.
  struct Edge {
    uint32_t unit;
    bool right;     // the unit's right edge
    uint8_t code;
  };
  std::vector<Edge> edges;
  std::vector<Spectrum> spectra;
  voice->units.clear();
  for (size_t n = 0; n < labels.utterances.size(); ++n) {
    const LabelUtterance& u = labels.utterances[n];
    std::vector<uint8_t> bytes(u.phones.begin(), u.phones.end());
    std::vector<uint8_t> counts(bytes.size(), 0);
    std::vector<VfEntry> entries(bytes.size() + 1);
    uint16_t length = static_cast<uint16_t>(bytes.size());
    uint16_t count = 0;
    std::string where = "utterance " + std::to_string(n + 1);
    // The size is tested first, since `length` has 16 bits and cannot hold that of a longer
    // string.
    if (bytes.size() > 0xFFFF || !vf_ParsePhones(bytes.data(), counts.data(), &length, nullptr,
                                                 entries.data(), &count))
      return fail(error, where + ": the phone string is refused");
    if (count != u.spans.size())
      return fail(error, where + ": " + std::to_string(count) + " phone entries but " +
                             std::to_string(u.spans.size()) + " spans");
    // Junction points: where units end in (to) and start from (from) each entry.
    std::vector<uint32_t> from(count), to(count);
    for (uint16_t i = 0; i < count; ++i) {
      const LabelSpan& s = u.spans[i];
      if (!pcm.empty() && s.end > pcm.size())
        return fail(error, where + ": a span passes the recording's end");
      // Unit lengths are differences across two neighbouring spans, so a gap or overlap would
      // falsify them.
      if (i > 0 && s.start != u.spans[i - 1].end)
        return fail(error, where + ": the spans of entries " + std::to_string(i) + " and " +
                               std::to_string(i + 1) + " do not meet");
      uint32_t len = s.end - s.start;
      // Up to 4000 samples one point serves both sides: a span from 1000 to 3000 joins at 2000. In
      // a span from 0 to 10000 units end at 2000 and start at 8000.
      if (len <= 2 * kHalf) {
        from[i] = to[i] = s.start + len / 2;
      } else {
        to[i] = s.start + kHalf;
        from[i] = s.end - kHalf;
      }
    }
    for (uint16_t b = 0; b + 1 < count; ++b) {
      GenUnit g;
      vf_TargetVector(entries.data(), count, b, g.target);
      g.start = from[b];
      // Each of the two phones adds at most kHalf samples, so the length is at most 4000 and fits
      // 16 bits.
      g.length = static_cast<uint16_t>(to[b + 1] - from[b]);
      g.mid = static_cast<uint16_t>(u.spans[b].end - from[b]);
      // Set where no unit carries on from this one's end: at the last pair of the utterance, or
      // where the right phone has two junctions.
      g.breakFlag = b + 2 == count || from[b + 1] != to[b + 1];
      g.leftPitch = vfgen_PitchClass(u.spans[b].f0);
      g.rightPitch = vfgen_PitchClass(u.spans[b + 1].f0);
      uint32_t id = static_cast<uint32_t>(voice->units.size());
      uint8_t left = vf_PhoneCode(entries[b].symbol), right = vf_PhoneCode(entries[b + 1].symbol);
      if (vf_edgeClassUse[left] == 'U') {
        edges.push_back({id, false, left});
        spectra.push_back(pcm.empty() ? Spectrum{} : spectrumAt(pcm, labels.rate, from[b]));
      }
      if (vf_edgeClassUse[right] == 'U') {
        edges.push_back({id, true, right});
        spectra.push_back(pcm.empty() ? Spectrum{} : spectrumAt(pcm, labels.rate, to[b + 1]));
      }
      voice->units.push_back(g);
    }
  }

  // Edge classes per phone, and each phone's join matrix from its cluster distances: the
  // median distance between two clusters maps to 40, so that the far pairs pass the edge-class
  // limit and cost a full edge mismatch.
  for (uint8_t code = 0; code < VDB_PHONES; ++code) {
    if (vf_edgeClassUse[code] != 'U') continue;
    std::vector<size_t> mine;
    std::vector<Spectrum> points;
    for (size_t i = 0; i < edges.size(); ++i)
      if (edges[i].code == code) {
        mine.push_back(i);
        points.push_back(spectra[i]);
      }
    // A phone that uses edge classes but has no edges here still gets a matrix, all zero.
    std::vector<uint16_t> matrix(VDB_EDGE_CLASSES * VDB_EDGE_CLASSES, 0);
    if (!points.empty()) {
      std::vector<Spectrum> centres;
      std::vector<uint8_t> of = cluster(points, &centres);
      for (size_t i = 0; i < mine.size(); ++i) {
        GenUnit& g = voice->units[edges[mine[i]].unit];
        (edges[mine[i]].right ? g.rightEdge : g.leftEdge) = of[i];
      }
      std::vector<float> d;
      for (size_t a = 0; a < centres.size(); ++a)
        for (size_t b = a + 1; b < centres.size(); ++b) d.push_back(distance(centres[a], centres[b]));
      // With a single cluster there are no pairs and the 1 stays. The floor of 0.001 below keeps
      // the division defined when centres coincide.
      float median = 1;
      if (!d.empty()) {
        std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
        median = std::max(d[d.size() / 2], 1e-3f);
      }
      // A pair at twice the median distance gets 80, and the cap of 1000 is reached at 25 times
      // the median. A class against itself gets 0.
      for (size_t a = 0; a < centres.size(); ++a)
        for (size_t b = 0; b < centres.size(); ++b)
          matrix[a * VDB_EDGE_CLASSES + b] = static_cast<uint16_t>(
              std::min(1000.0f, std::round(40 * distance(centres[a], centres[b]) / median)));
    }
    voice->joins[code] = std::move(matrix);
  }
  return true;
}
