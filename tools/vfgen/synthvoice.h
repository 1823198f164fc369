// A synthetic labelled voice for tests and benchmarks: random Mandarin-shaped phone strings
// spoken as tones (vowels and sonorants, F0 following the syllable's tone) and shaped noise
// (the other consonants), every phone of its own length and colour so no two units sound alike.
#pragma once

#include <cstdint>
#include <vector>

#include "labels.h"

// `utterances` utterances from the seed; the recording is appended to *pcm (at labels->rate).
// With audio false no recording is made: only the labels matter (a voice for benchmarks).
void vfgen_SynthVoice(uint32_t utterances, uint32_t seed, bool audio, Labels* labels,
                      std::vector<int16_t>* pcm);
