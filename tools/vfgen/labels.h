// Labelled speech: utterances of a recording with their phone strings, the sample span of every
// phone entry and its F0; and the step from labelled speech to the units of a voice.
//
// Label file (bytes, one item per line):
//   R <sample rate>
//   U <phone string>            one utterance; its entries follow
//   P <start> <end> <f0 in Hz>  one line per phone entry of the parsed string, 0 when unvoiced
// Lines starting with ";" are comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer.h"

struct LabelSpan {
  uint32_t start = 0;
  uint32_t end = 0;
  float f0 = 0;
};

struct LabelUtterance {
  std::string phones;
  std::vector<LabelSpan> spans;
};

struct Labels {
  uint32_t rate = 11025;
  std::vector<LabelUtterance> utterances;
};

bool vfgen_ReadLabels(const std::string& path, Labels* out, std::string* error);
bool vfgen_WriteLabels(const std::string& path, const Labels& labels, std::string* error);

// Pitch class of an F0: semitones above 55 Hz, from 1; 0 when unvoiced.
uint8_t vfgen_PitchClass(float f0);

// Units of every diphone of every utterance, with the target features the module's own parser
// gives their phone strings; pitch classes from F0; edge classes of the phones that use them
// from clustering the spectra at the unit edges, and their join matrices from the distances of
// the clusters. pcm is the recording the labels refer to; an empty one stands for a recording
// not made (every edge then sounds alike).
bool vfgen_Units(const Labels& labels, const std::vector<int16_t>& pcm, GenVoice* voice,
                 std::string* error);
