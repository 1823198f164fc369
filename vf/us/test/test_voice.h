// Voices for the selector's tests and benchmarks: every utterance recorded back to back, one
// unit per diphone with the features the module's parser gives it.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hostlib/records.h"
#include "lm/ldr.h"
#include "phones.h"
#include "voicedb.h"
#include "writer.h"

struct TestVoice {
  GenVoice gen;
  std::vector<uint8_t> blob;
  VoiceDb db{};
  std::vector<uint32_t> firstUnit;   // per utterance

  // false with the reason in *error.
  bool build(const std::vector<std::string>& utterances, std::string* error) {
    vfgen_DefaultParams(&gen);
    uint32_t pos = 0;
    for (const std::string& u : utterances) {
      std::vector<uint8_t> bytes(u.begin(), u.end()), counts(u.size(), 0);
      std::vector<VfEntry> entries(u.size() + 1);
      uint16_t length = static_cast<uint16_t>(u.size()), count = 0;
      if (!vf_ParsePhones(bytes.data(), counts.data(), &length, nullptr, entries.data(), &count)) {
        *error = "refused: " + u;
        return false;
      }
      firstUnit.push_back(static_cast<uint32_t>(gen.units.size()));
      for (uint16_t b = 0; b + 1 < count; ++b) {
        GenUnit g;
        vf_TargetVector(entries.data(), count, b, g.target);
        g.start = pos;
        g.length = static_cast<uint16_t>(600 + (gen.units.size() * 37) % 1500);
        g.mid = static_cast<uint16_t>(g.length / 2);
        g.breakFlag = b + 2 == count;
        g.leftPitch = static_cast<uint8_t>(1 + (b * 7) % 30);
        g.rightPitch = static_cast<uint8_t>(1 + ((b + 1) * 7) % 30);
        pos += g.length;
        gen.units.push_back(g);
      }
      pos += 4000;
    }
    blob = vfgen_Write(gen, error);
    if (blob.empty()) return false;
    if (vdb_Open(blob.data(), blob.size(), &db) != 0) {
      *error = "the blob does not open";
      return false;
    }
    return true;
  }
};

// Random Mandarin-shaped phone strings: syllables of an initial, a final and a tone, words of
// one to three syllables, "%" between some phrases.
inline std::string randomUtterance(std::mt19937& rng, unsigned words) {
  static const char* const initials[] = {"", "b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h",
                                         "j", "q", "x", "Z", "C", "S", "r", "z", "c", "s", "w"};
  static const char* const finals[] = {"A", "O", "E", "i", "u", "v", "AI", "EI", "AO", "On",
                                       "An", "En", "AN", "EN", "iA", "iE", "uO", "uA", "in", "iN"};
  std::string s = "#";
  for (unsigned w = 0; w < words; ++w) {
    unsigned syl = 1 + rng() % 3;
    for (unsigned k = 0; k < syl; ++k) {
      if (k) s += "-";
      s += initials[rng() % 23];
      char tone = static_cast<char>('1' + rng() % 5);
      for (const char* f = finals[rng() % 20]; *f; ++f) {
        s += *f;
        s += tone;
      }
    }
    s += rng() % 6 == 0 && w + 1 < words ? "#%" : "#";
  }
  return s;
}

// A record as the prosody stage leaves it: the phone string, zero counts but the anchor's.
inline LdrRecord* testRecord(void* heap, const std::string& phones) {
  LdrRecord* r = nullptr;
  if (ldr_Create(0, heap, &r) != 0 || phones.empty()) return r;
  host::putChannel(r, LDR_CH_PHONE, phones);
  std::string counts(phones.size(), '\0');
  counts[0] = 1;
  host::putChannel(r, LDR_CH_MARKER_COUNT, counts);
  LdrMarker anchor{LDR_MK_ANCHOR, 0, uint32_t(phones.size()), 0, uint32_t(phones.size()), 0};
  host::putChannel(r, LDR_CH_MARKER, std::string(reinterpret_cast<char*>(&anchor), sizeof anchor));
  return r;
}
