// Marker types inside the text normaliser and in its output, text types, anchor values and
// the in-band control bytes of normalised text.
#pragma once

#include <cstdint>

// Internal marker types (value field in brackets).
enum : uint32_t {
  MK_HOST = 1,          // wraps one host marker node (the node)
  MK_HANDOFF = 2,       // rest of the input goes back to the host (owned name of the next one)
  MK_WORD = 3,          // word boundary (0)
  MK_CHUNK = 4,         // chunk start, head of every scan's and chunk's list (stop reason)
  MK_BREAK = 6,         // break mark (0)
  MK_TE = 7,            // TE block (1 opens, 0 closes)
  MK_TEXTTYPE = 8,      // text type (TT_*)
  MK_PAUSE = 9,         // pause (32-bit length)
  MK_PRON = 10,         // pronunciation (owned escape text)
  MK_QUOTE = 11,        // quotation mark (0)
  MK_ARTICLE = 14,      // article switch (letter F, P, f or p)
  MK_STYLE = 15,        // speaking style 0-8
  MK_DOMAIN = 16,       // domain (owned name)
  MK_RESET = 17,        // reset mark (0)
  MK_SET_I = 19,        // one-digit settings
  MK_PITCH = 20,
  MK_SET_R = 22,
  MK_RATE = 23,
  MK_RATE_WPM = 24,
  MK_READMODE = 25,     // read-mode change (new mode)
  MK_SET_S = 26,
  MK_NAME = 28,         // normalisation name (owned)
  MK_VOICE = 30,        // voice name (owned)
  MK_SET_V = 31,
  MK_VOLUME = 32,
  MK_WAIT = 33,         // wait 0-9
  MK_POS = 34,          // part of speech (letter in the low byte)
  MK_DOMAIN_END = 35,
  MK_BEEP = 36,         // beep 0-9
  MK_TONE = 37,         // tone 0-15
  MK_MARK = 38,         // mark number
};

// Output marker types (channel 18, and chains handed between preprocessors).
enum : uint32_t {
  OM_ANCHOR = 1,
  OM_WORD = 2,
  OM_MARK = 8,
  OM_ATTRIBUTE = 16,
  OM_PAUSE = 32,
  OM_WAIT = 128,
  OM_BREAK = 512,
  OM_NAME = 0x8001,
  OM_VOICE = 0x8002,
  OM_DOMAIN = 0x8003,
  OM_DOMAIN_END = 0x8004,
};

// Text types (value of MK_TEXTTYPE).
enum : uint32_t {
  TT_ADDRESS = 17,      // "ad"
  TT_URL = 18,          // "ur"
  TT_CHINESE = 20,      // running text as scanned; the reader turns it into 35, 33, 22 or 23
  TT_LATIN = 21,        // "L"
  TT_DIGITS = 22,       // "D"
  TT_SYMBOLS = 23,
  TT_WESTERN = 32,      // "/"
  TT_RAW = 33,          // "/+"
  TT_ZHUYIN = 34,
  TT_WORDS = 35,        // "P"
  TT_RAWLINE = 0x8023,  // "Pu"
};

// Anchor value: byte 0 kind, byte 1 argument.
enum : uint32_t {
  ANCHOR_CHUNK = 1,
  ANCHOR_HANDOFF = 2,
  ANCHOR_RESET = 0x80,
  ANCHOR_BEEP = 0x10,
  ANCHOR_TONE = 0x20,
  ANCHOR_ARTICLE = 0x40,
};
constexpr uint32_t anchor_Value(uint32_t kind, uint32_t argument) {
  return (kind & 0xFFu) | ((argument & 0xFFu) << 8);
}

// Default and word-boundary marker masks (parameter 129).
inline constexpr uint16_t STDPP_MASK_DEFAULT = 0xFFF9;
inline constexpr uint16_t STDPP_MASK_WORDS = 0xFFFB;

// In-band control bytes.
inline constexpr char IB_WORD_OPEN = 0x10;
inline constexpr char IB_WORD_CLOSE = 0x11;
inline constexpr char IB_CLASS_OPEN = 0x1E;
inline constexpr char IB_CLASS_CLOSE = 0x1F;
inline constexpr char IB_ESC = 0x1B;

// Channels 6, 10 and 12 hold this many bytes, the NUL included.
inline constexpr uint16_t STDPP_CHANNEL_BYTES = 1280;

// Types 2, 14, 17, 36 and 37 end a chunk without text.
constexpr bool mk_IsChunkBreak(uint32_t t) {
  return t == MK_HANDOFF || t == MK_ARTICLE || t == MK_RESET || t == MK_BEEP || t == MK_TONE;
}
// Internal types whose value is a string the node owns.
constexpr bool mk_OwnsString(uint32_t t) {
  return t == MK_HANDOFF || t == MK_PRON || t == MK_DOMAIN || t == MK_NAME || t == MK_VOICE;
}
// Output and host types whose value is a string the node owns.
constexpr bool om_OwnsString(uint32_t t) { return t >= OM_NAME && t <= OM_DOMAIN; }
