// The scanner's context and the operations its rule actions share. One context per instance;
// the generated scanner's own state (the input state record) hangs off it as `lexer`.
#pragma once

#include <cstdint>

#include "lm/module.h"
#include "stdpp/markers.h"
#include "stdpp/nodes.h"
#include "stdpp/seams.h"

// Start conditions, numbered as the generated scanner numbers them.
enum : int {
  SC_TEXT = 0,        // running text, sentence read modes
  SC_WEST = 1,        // Western text, sentence read modes
  SC_TERM = 2,        // running text, terminator read mode
  SC_TERMWEST = 3,    // Western text, terminator read mode
  SC_SENT = 4,        // after a possible sentence end in SC_TEXT
  SC_WSENT = 5,       // after ".", "!" or "?" in SC_WEST
  SC_WSENTB = 6,      // the same after blanks
  SC_SHORT = 7,       // code of a short escape
  SC_KEYWORD = 8,     // keyword of a keyword escape
  SC_KEYREST = 9,     // rest of a keyword escape up to its closing backslash
  SC_RAW = 10,        // raw span
  SC_RAWLINE = 11,    // raw-line span
  SC_TE = 12,         // TE block
  SC_AUDIO = 13,      // quoted AUDIO file name
};

// Results of a scan besides the hand-over results 0, 1 and 2.
enum : int {
  SCN_NO_INPUT = -1,   // the read-input function has no input now
  SCN_FAILED = -2,     // memory ran out in the generated scanner or for the scan's head
  SCN_GO_ON = 100,     // an action's answer: keep scanning
};

// Longest text one scan collects before a cut is forced; keeps the text buffer and the 16-bit
// positions of the pending tiers far from their limits whatever the readers make of it.
inline constexpr uint32_t SCN_SCAN_LIMIT = 4096;
// Addresses, URLs and words longer than this are dropped.
inline constexpr uint32_t SCN_TOKEN_LIMIT = 128;
// Longest name or pronunciation string an escape stores.
inline constexpr uint32_t SCN_VALUE_LIMIT = 255;
// A piece of input asked from the host.
inline constexpr uint32_t SCN_PIECE = 1024;
// The AUDIO name: up to 256 bytes; SCN_AUDIO_SPOILED marks a name that cannot be fetched.
inline constexpr uint16_t SCN_AUDIO_MAX = 256;
inline constexpr uint16_t SCN_AUDIO_SPOILED = 257;

struct ScannerContext {
  TextBuffer* out;          // normalised text of the current scan
  MkList produced;          // head: the chunk-start marker
  MkList held;              // markers held back after a possible sentence end
  MkList* target;           // where placed markers go (produced or held)
  MkList fresh;             // markers of the current rule not yet placed
  MkNode* openSegment;      // text-type marker whose lengths still grow
  uint32_t gap;             // a separator came since the last text token
  uint32_t wordBreak;       // a word break is due before the next Chinese run
  uint32_t join;            // the last text token was not Chinese
  uint32_t escExtend;       // the closing backslash extends the escape's marker
  uint32_t escIn;           // input position where the current escape began
  uint32_t in;              // input position of the current token's first byte
  uint32_t escOut;          // output position where the current escape began
  uint32_t outPos;          // output position of the end of the output text
  uint32_t hostSrc;         // source and input positions of the last host marker placed
  uint32_t hostIn;
  uint32_t readState;       // 0-3: bit 1 terminator mode, bit 0 Western text
  int retCond;              // condition to return to after an escape
  char name[32];            // normalisation name
  char value[SCN_AUDIO_MAX + 2];   // AUDIO file name being collected
  uint16_t valueLen;
  void* rsrc1;
  void* rsrc2;
  LmResource* rsrc;
  void* heap;
  PpSpecificResource* spec;
  void* user;
  void* lexer;              // the generated scanner's state
  uint32_t inputEnded;      // the read-input function answered end of input
  const LmInetInterface* inet;
  const LmAudioFetcherInterface* fetcher;
  void* fetcherWord2;
  void* fetcherWord3;

  MkList hostChain;         // type-1 nodes wrapping the host markers of the buffered input
  uint8_t noInputNow;       // the last refill had nothing to give
  uint8_t atEof;            // the end-of-input action is running
  MkNode* escMarker;        // the marker the current keyword escape added, if any
  ScanTarget dest;          // where the current scan hands over

  // The token of the running action.
  const char* tok;
  uint32_t tokLen;
  uint32_t tokMatched;      // length flex matched (tokLen may be cut shorter)
  uint32_t tokOut;          // output position when the token began
  int cond;                 // condition the token was read in; the action sets the next one
  int putBack;              // >= 0: keep this many bytes of the token, read the rest again
};

// Context operations shared by the actions (context.cpp).
int scn_ReadInput(ScannerContext* ctx, char* dest, uint16_t* count, uint16_t room,
                  MkList* chain);
// Refill of the generated scanner: bytes delivered, or 0 at the end of input or when there is
// nothing now (noInputNow is then set).
int scn_Refill(ScannerContext* ctx, char* buf, int max);
int scn_BeginScan(ScannerContext* ctx);
void scn_PlaceInputMarkers(ScannerContext* ctx, int proportional);
void scn_ReleaseHeld(ScannerContext* ctx);
void scn_DropTrailingMarkers(ScannerContext* ctx);
void scn_CloseChunkStart(ScannerContext* ctx, uint32_t reason);
int scn_HandOver(ScannerContext* ctx);
LmStatus scn_GiveBack(ScannerContext* ctx);
uint32_t scn_SourceNow(const ScannerContext* ctx);

// The generated scanner's side (scan_<build>.cpp).
void* scnx_Create(ScannerContext* ctx);              // null when memory is short
void scnx_Destroy(ScannerContext* ctx);
void scnx_EnsureBuffer(ScannerContext* ctx);         // throws ScnFatal when memory is short
void scnx_DropBuffer(ScannerContext* ctx);           // forgets the buffered input
void scnx_Restart(ScannerContext* ctx);              // the next scan begins like the first
int scnx_Start(ScannerContext* ctx);                 // active start condition
void scnx_SetStart(ScannerContext* ctx, int cond);
// The token, less `unread` bytes going back to the input, ends where the buffered bytes do.
bool scnx_TokenAtEnd(ScannerContext* ctx, uint32_t unread);
// The buffered bytes after the current token, made readable (the byte after the token is put
// back) until scnx_EndPeek.
uint32_t scnx_PeekAfterToken(ScannerContext* ctx, const char** bytes);
void scnx_EndPeek(ScannerContext* ctx);
int scnx_Lex(ScannerContext* ctx);

struct ScnFatal {};

// Rule actions. Each answers SCN_GO_ON or the scan's result; it sets ctx->cond to the next start
// condition and ctx->putBack when the token (or part of it) is to be read again.
void scn_TokenBegins(ScannerContext* ctx, const char* text, uint32_t len, int cond);

// Escape rules (escape.cpp).
int esc_Open(ScannerContext* ctx, bool keyword);
int esc_Pronunciation(ScannerContext* ctx);
enum ShortCode : int {
  SE_END, SE_CONTINUE, SE_TE, SE_SPAN, SE_WESTERN, SE_QUOTE, SE_POS, SE_MODE, SE_R, SE_I, SE_V,
  SE_S, SE_SFSM, SE_W, SE_F, SE_P, SE_B, SE_T, SE_TLOWER, SE_TUPPER, SE_ARTICLE, SE_N, SE_H,
  SE_HANDOFF, SE_OTHER,
};
int esc_Short(ScannerContext* ctx, ShortCode code);
enum KeywordCode : int {
  KW_ART, KW_BEEP, KW_MRK, KW_CHR, KW_DOMAIN, KW_DOMAIN_EMPTY, KW_DOMAIN_END, KW_P, KW_PAUSE,
  KW_PITCH, KW_POS, KW_PP, KW_QUOTE, KW_RATE, KW_RATE_WPM, KW_RST, KW_S, KW_TN, KW_TONE,
  KW_TONE_LOWER, KW_TONE_UPPER, KW_VOICE, KW_VOL, KW_WAIT, KW_AUDIO, KW_WB, KW_EMPTY, KW_OTHER,
};
int esc_Keyword(ScannerContext* ctx, KeywordCode code, uint32_t arg);
int esc_Close(ScannerContext* ctx);
int esc_Skip(ScannerContext* ctx);
enum AudioCode : int { AU_CLOSE, AU_LONE_QUOTE, AU_QUOT, AU_BACKSLASH, AU_BYTE, AU_SPOIL };
int esc_Audio(ScannerContext* ctx, AudioCode code);

// Text, sentence-end, span and end-of-input rules (text.cpp).
enum TextCode : int {
  TX_ADDRESS_END, TX_URL_END, TX_PUNCT_END, TX_WORD_END, TX_STOPS_END, TX_BLANK_LINE,
  TX_CHINESE, TX_ZHUYIN, TX_ADDRESS, TX_URL, TX_WORD, TX_BLANKS, TX_LINE_ENDS, TX_PUNCT,
  TX_STOPS, TX_DROP,
};
int txt_Text(ScannerContext* ctx, TextCode code);
enum SentenceCode : int {
  SN_BLANK_LINE, SN_BLANKS, SN_OTHER,                       // condition 4
  SN_WEST_STOP, SN_WEST_LINE, SN_TERMWEST_LINE, SN_WEST_RUN, SN_WEST_COPY, SN_WEST_DROP,
  SN_WSENT_BLANKS, SN_WSENT_PASS, SN_WSENT_OTHER, SN_WSENTB_OTHER,
};
int txt_Sentence(ScannerContext* ctx, SentenceCode code);
enum SpanCode : int { SP_CLOSE, SP_COPY_PLACED, SP_COPY, SP_BLANKS, SP_TE_CLOSE, SP_DEFAULT };
int txt_Span(ScannerContext* ctx, SpanCode code);
int txt_EndOfInput(ScannerContext* ctx);

// Common steps (steps.cpp).
void st_Copy(ScannerContext* ctx);
void st_Advance(ScannerContext* ctx);
MkNode* st_Mark(ScannerContext* ctx, uint32_t type, uintptr_t value, uint32_t in, uint32_t inLen,
                uint32_t out, uint32_t outLen);
MkNode* st_MarkEscape(ScannerContext* ctx, uint32_t type, uintptr_t value);
MkNode* st_MarkToken(ScannerContext* ctx, uint32_t type, uintptr_t value, bool copied);
void st_Segment(ScannerContext* ctx, uint32_t textType);
void st_CloseSegment(ScannerContext* ctx);
// Ends the scan: closes the chunk start, hands over, answers result. A scan with no text ends
// only at the end of the input or at a hand-off; otherwise the held markers join the scan and
// it goes on.
int st_End(ScannerContext* ctx, uint32_t reason, int result);
bool st_HasText(const ScannerContext* ctx);
// True when the token would take the scan past its limit; the action is then replaced by a cut.
bool st_OverLimit(ScannerContext* ctx);
int st_ForceCut(ScannerContext* ctx);
int st_ReadModeResult(const ScannerContext* ctx);
