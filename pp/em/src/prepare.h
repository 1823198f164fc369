// Stage D's work on text around the text normaliser: a scanned piece made ready to be fed
// (sentence breaks at paragraph markers, the spoken announcement of a header field, the sender
// field), and a collected chunk post-processed (sentence tags, the sender's name or address).
#pragma once

#include <cstdint>

#include "markers.h"

namespace em {

// Text with an annotation tier (optional) and its markers; base is the marker position of
// text[0].
struct TextSpan {
  uint8_t* text;
  uint8_t* annot;   // may be null
  uint32_t length;
  uint32_t capacity;
  MarkerList* markers;
  uint32_t base;
};

// Block types of the scanner's pieces that have announcements.
inline constexpr int kBlockSender = 3;
inline constexpr int kBlockDate = 4;
inline constexpr int kBlockSubject = 5;
inline constexpr int kBlockSender2 = 7;
inline constexpr int kBlockEmptySubject = 8;

// The announcement of a block type in the build's code page (empty for other types).
const char* announcement(int type, uint32_t* length);

// Sentence breaks at the markers of ids 3 (a blank there becomes ESC "e" blank) and 4 (always
// inserted), while room lasts; then the id-22 markers go.
void markBreaks(TextSpan& p);
// Puts the announcement of the block type in front of the piece (sender fields prepared first,
// an empty subject announced as such); the bytes 0x12 and 0x13 become line feeds; every marker
// gets output length 0. Answers the type used.
int announce(TextSpan& p, int type);
void prepareSender(TextSpan& p);

// Post-processing of a collected chunk; the sender state lives across the chunks of a text.
struct SenderState {
  uint32_t state = 0;
  uint32_t nameStart = 0;
};
int resolveSender(TextSpan& c, SenderState* s);
int rewriteSentenceTags(TextSpan& c);
// The input range of an id-1 marker reaches to the sender's id-33 marker of value 1.
void fixIdOneMarkers(MarkerList& list);

}  // namespace em
