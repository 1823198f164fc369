// Actions of the escape rules: openers, short escapes, keyword escapes, the AUDIO name.
#include <cstring>

#include "context.h"

namespace {

// Turns the tokens of an escape into markers and decides which start condition reads on. esc_Open
// stores where the escape began and, in retCond, where to return; esc_Short then finishes a short
// escape, while esc_Keyword leaves the remainder to SC_KEYREST and esc_Close, or an audio name to
// esc_Audio. Escape markers are measured from escIn to the end of the current token, so a handler
// adds them before st_Advance moves ctx->in. Some escapes read after a possible sentence end also
// end the scan, through st_End or sentenceCut.
bool afterSentenceEnd(int cond) { return cond >= SC_SENT && cond <= SC_WSENTB; }

const char* tokEnd(const ScannerContext* ctx) { return ctx->tok + ctx->tokLen; }

// Gives end when there is no digit; number() then yields 0, which clamp lifts to the lowest value
// the escape allows.
const char* firstDigit(const char* p, const char* end) {
  while (p < end && (*p < '0' || *p > '9')) ++p;
  return p;
}

// Decimal value of the digit run at p, held at 0xFFFFFFFF when it does not fit.
uint32_t number(const char* p, const char* end) {
  uint64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    // v is at most 0xFFFFFFFF before each step, so the 64-bit product cannot overflow; 4294967296
    // is held at 4294967295, and further digits keep it there.
    v = v * 10 + uint32_t(*p - '0');
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  }
  return uint32_t(v);
}

uint32_t clamp(uint32_t v, uint32_t lo, uint32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A mark number has at most 10 digits and is not above 4294967295.
bool fitsMarkNumber(const char* p, const char* end) {
  const char* q = p;
  while (q < end && *q >= '0' && *q <= '9') ++q;
  size_t n = size_t(q - p);
  if (n > 10) return false;
  // Ten digits on both sides compare as text in number order: 4294967295 passes, 4294967296 does
  // not. Leading zeros count as digits, so the 11-digit 00000000001 is refused above.
  return n < 10 || std::memcmp(p, "4294967295", 10) <= 0;
}

// A name value: after the "=" and the blanks and 0xA0 bytes right after it, to the token's end.
void nameValue(const ScannerContext* ctx, char* out, size_t room) {
  const char* p = static_cast<const char*>(std::memchr(ctx->tok, '=', ctx->tokLen));
  const char* end = tokEnd(ctx);
  p = p ? p + 1 : end;
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || uint8_t(*p) == 0xA0))
    ++p;
  size_t n = size_t(end - p);
  if (n > room - 1) n = room - 1;
  std::memcpy(out, p, n);
  out[n] = '\0';
}

uintptr_t str(const char* s) { return reinterpret_cast<uintptr_t>(s); }

void markEscape(ScannerContext* ctx, uint32_t type, uintptr_t value) {
  st_MarkEscape(ctx, type, value);
}

// Ends the pending sentence at an escape read after a possible sentence end; the held markers
// (the escape's among them) begin the next scan.
int sentenceCut(ScannerContext* ctx, uint32_t codeIn) {
  if (!st_HasText(ctx)) {
    scn_ReleaseHeld(ctx);
    return SCN_GO_ON;
  }
  MkNode* head = ctx->produced.head;
  if (head && head->type == MK_CHUNK) {
    // The chunk start ends at the first held marker: from source 0 to a marker at 15, srcLen is
    // 15. With nothing held it ends where the code token began, codeIn being moved from input to
    // host positions through hostIn and hostSrc.
    if (ctx->held.head) {
      head->srcLen = ctx->held.head->srcPos - head->srcPos;
      head->outLen = ctx->held.head->outPos - head->outPos;
    } else {
      head->srcLen = ctx->hostSrc + (codeIn - ctx->hostIn) - head->srcPos;
      head->outLen = ctx->outPos - head->outPos;
    }
    head->value = 0;
  }
  return scn_HandOver(ctx) == 0 ? 1 : SCN_FAILED;
}

int reset(ScannerContext* ctx, bool keyword) {
  if (str_CompareNoCase(ctx->name, "normal") != 0) {
    std::strcpy(ctx->name, "normal");
    markEscape(ctx, MK_NAME, str("normal"));
  }
  // Takes off the 2 and keeps the low bit: 3 becomes 1, 2 becomes 0. retCond was copied from
  // readState by esc_Open, so it is refreshed unless it is an after-sentence condition.
  if (ctx->readState >= 2) ctx->readState -= 2;
  if (!afterSentenceEnd(ctx->retCond)) ctx->retCond = int(ctx->readState);
  // Added last, so escMarker points here and esc_Close stretches this marker rather than the
  // name's.
  markEscape(ctx, MK_RESET, 0);
  scn_PlaceInputMarkers(ctx, 0);
  st_Advance(ctx);
  ctx->cond = keyword ? SC_KEYREST : ctx->retCond;
  return SCN_GO_ON;
}

int handOff(ScannerContext* ctx, const char* name, size_t len) {
  char buf[SCN_VALUE_LIMIT + 1];
  if (len > SCN_VALUE_LIMIT) len = SCN_VALUE_LIMIT;
  std::memcpy(buf, name, len);
  buf[len] = '\0';
  markEscape(ctx, MK_HANDOFF, str(buf));
  scn_PlaceInputMarkers(ctx, 0);
  scn_DropTrailingMarkers(ctx);
  scn_ReleaseHeld(ctx);
  st_Advance(ctx);
  // Reason 3 makes st_End hand over even when there is no text, so the marker is not left waiting.
  int r = st_End(ctx, 3, 0);
  scn_GiveBack(ctx);
  ctx->cond = SC_TEXT;
  return r;
}

}  // namespace

int esc_Open(ScannerContext* ctx, bool keyword) {
  // After a possible sentence end that same condition is kept, which lets the handlers see later
  // that a sentence is pending. Otherwise readState itself serves as the condition number.
  if (afterSentenceEnd(ctx->cond)) {
    ctx->retCond = ctx->cond;
    scn_PlaceInputMarkers(ctx, 0);
  } else {
    ctx->retCond = int(ctx->readState);
  }
  ctx->escIn = ctx->in;
  ctx->escOut = ctx->outPos;
  // Cleared so that esc_Close cannot stretch a marker left by an earlier short escape.
  ctx->escMarker = nullptr;
  if (keyword) ctx->escExtend = 1;
  st_Advance(ctx);
  ctx->cond = keyword ? SC_KEYWORD : SC_SHORT;
  return SCN_GO_ON;
}

int esc_Pronunciation(ScannerContext* ctx) {
  char buf[SCN_VALUE_LIMIT + 1];
  size_t n = ctx->tokLen < SCN_VALUE_LIMIT ? ctx->tokLen : SCN_VALUE_LIMIT;
  std::memcpy(buf, ctx->tok, n);
  buf[n] = '\0';
  st_MarkToken(ctx, MK_PRON, str(buf), false);
  scn_PlaceInputMarkers(ctx, 0);
  st_Advance(ctx);
  return SCN_GO_ON;
}

int esc_Short(ScannerContext* ctx, ShortCode code) {
  const char* end = tokEnd(ctx);
  uint32_t n = number(firstDigit(ctx->tok, end), end);
  uint32_t codeIn = ctx->in;
  bool cut = false;   // a sentence-ending code read after a possible sentence end
  ctx->cond = ctx->retCond;
  switch (code) {
    case SE_END: {
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      ctx->cond = int(ctx->readState);
      if (!st_HasText(ctx)) return SCN_GO_ON;
      if (afterSentenceEnd(ctx->retCond)) scn_ReleaseHeld(ctx);
      return st_End(ctx, 1, st_ReadModeResult(ctx));
    }
    case SE_CONTINUE:
      scn_PlaceInputMarkers(ctx, 0);
      // The possible sentence end is given up: held markers rejoin this scan and the text goes on
      // under readState.
      scn_ReleaseHeld(ctx);
      st_Advance(ctx);
      ctx->cond = int(ctx->readState);
      return SCN_GO_ON;
    case SE_TE:
      markEscape(ctx, MK_TE, 1);
      ctx->cond = SC_TE;
      cut = true;
      break;
    case SE_SPAN: {
      bool raw = ctx->tok[1] == '+';
      ctx->openSegment = st_Mark(ctx, MK_TEXTTYPE, raw ? TT_RAW : TT_RAWLINE, ctx->escIn, 0,
                                 ctx->escOut, 0);
      ctx->cond = raw ? SC_RAW : SC_RAWLINE;
      cut = true;
      break;
    }
    case SE_WESTERN:
      // The low bit says whether this segment is open: 0 or 2 opens one with zero lengths, 1 or 3
      // closes it, and st_CloseSegment then fills in the lengths. It adds tokLen itself, so it
      // runs before st_Advance.
      if ((ctx->readState & 1) == 0) {
        ctx->openSegment = st_Mark(ctx, MK_TEXTTYPE, TT_WESTERN, ctx->escIn, 0, ctx->escOut, 0);
        ctx->readState |= 1;
      } else {
        st_CloseSegment(ctx);
        ctx->readState &= ~1u;
      }
      ctx->cond = int(ctx->readState);
      cut = true;
      break;
    case SE_QUOTE: markEscape(ctx, MK_QUOTE, 0); break;
    case SE_POS: markEscape(ctx, MK_POS, uint8_t(ctx->tok[1])); break;
    case SE_MODE: {
      // No digits give 1 and 7 gives 3. Mode 2 takes the 2 off readState and mode 3 adds it, so 1
      // becomes 3 and back; mode 1 leaves it alone.
      uint32_t m = clamp(n, 1, 3);
      uint32_t v = m == 1 ? RM_WORD : m == 2 ? RM_SENTENCE : RM_TERMINATOR;
      if (m == 2 && ctx->readState >= 2) ctx->readState -= 2;
      if (m == 3 && ctx->readState < 2) ctx->readState += 2;
      ctx->cond = int(ctx->readState);
      markEscape(ctx, MK_READMODE, v);
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      if (afterSentenceEnd(ctx->retCond)) return st_End(ctx, 0, 1);
      return SCN_GO_ON;
    }
    case SE_R: markEscape(ctx, MK_SET_R, clamp(n, 1, 9)); break;
    case SE_I: markEscape(ctx, MK_SET_I, clamp(n, 1, 9)); break;
    case SE_V: markEscape(ctx, MK_SET_V, clamp(n, 0, 9)); break;
    case SE_S: markEscape(ctx, MK_SET_S, clamp(n, 1, 9)); break;
    case SE_SFSM:
      st_Advance(ctx);
      return SCN_GO_ON;
    case SE_W: markEscape(ctx, MK_WAIT, clamp(n, 0, 9)); break;
    case SE_F: return reset(ctx, false);
    // Same marker as SE_H in steps of a hundred: 3 here equals 300 there, and no digit gives 100.
    case SE_P: markEscape(ctx, MK_PAUSE, clamp(n, 1, 9) * 100); break;
    case SE_B: markEscape(ctx, MK_BEEP, clamp(n, 0, 9)); break;
    case SE_T: markEscape(ctx, MK_TONE, clamp(n, 0, 9)); break;
    case SE_TLOWER: markEscape(ctx, MK_TONE, 10u + uint32_t(ctx->tok[1] - 'a')); break;
    case SE_TUPPER: markEscape(ctx, MK_TONE, 10u + uint32_t(ctx->tok[1] - 'A')); break;
    case SE_ARTICLE: markEscape(ctx, MK_ARTICLE, uint8_t(ctx->tok[1])); break;
    case SE_N: {
      const char* d = firstDigit(ctx->tok, end);
      // A number that does not fit is dropped, not held at the limit: the token is consumed
      // without a marker.
      if (!fitsMarkNumber(d, end)) {
        st_Advance(ctx);
        return SCN_GO_ON;
      }
      markEscape(ctx, MK_MARK, n);
      break;
    }
    case SE_H: markEscape(ctx, MK_PAUSE, clamp(n, 1, 10000000)); break;
    case SE_HANDOFF: return handOff(ctx, ctx->tok + 1, ctx->tokLen - 1);
    case SE_OTHER:
      // Keeps no byte of the token and does not advance, so the same bytes are read again under
      // retCond.
      ctx->putBack = 0;
      return SCN_GO_ON;
  }
  scn_PlaceInputMarkers(ctx, 0);
  st_Advance(ctx);
  if (cut && afterSentenceEnd(ctx->retCond)) return sentenceCut(ctx, codeIn);
  return SCN_GO_ON;
}

int esc_Keyword(ScannerContext* ctx, KeywordCode code, uint32_t arg) {
  const char* end = tokEnd(ctx);
  const char* digits = firstDigit(ctx->tok, end);
  uint32_t n = number(digits, end);
  uint8_t last = uint8_t(end[-1]);
  char name[SCN_VALUE_LIMIT + 1];
  ctx->cond = SC_KEYREST;
  switch (code) {
    case KW_ART: markEscape(ctx, MK_ARTICLE, last); break;
    case KW_BEEP: markEscape(ctx, MK_BEEP, clamp(n, 0, 9)); break;
    case KW_MRK:
      if (fitsMarkNumber(digits, end)) markEscape(ctx, MK_MARK, n);
      break;
    case KW_CHR: markEscape(ctx, MK_STYLE, arg); break;
    case KW_DOMAIN:
      nameValue(ctx, name, sizeof name);
      markEscape(ctx, MK_DOMAIN, str(name));
      break;
    case KW_DOMAIN_EMPTY: markEscape(ctx, MK_DOMAIN, str("")); break;
    case KW_DOMAIN_END: markEscape(ctx, MK_DOMAIN_END, 0); break;
    case KW_P:
      // Markers go to the held list from here, so the break opens the next scan; esc_Close sees it
      // as the last marker and ends the current one.
      ctx->target = &ctx->held;
      markEscape(ctx, MK_BREAK, 0);
      break;
    case KW_PAUSE: markEscape(ctx, MK_PAUSE, n); break;
    case KW_PITCH: markEscape(ctx, MK_PITCH, clamp(n, 1, 100)); break;
    case KW_POS: markEscape(ctx, MK_POS, last); break;
    case KW_PP: {
      const char* eq = static_cast<const char*>(std::memchr(ctx->tok, '=', ctx->tokLen));
      // The name starts at the first letter after the =, so in =12ab it is ab; with no letter it
      // is empty.
      const char* p = eq ? eq + 1 : end;
      while (p < end && !((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))) ++p;
      return handOff(ctx, p, size_t(end - p));
    }
    case KW_QUOTE: markEscape(ctx, MK_QUOTE, 0); break;
    case KW_RATE: markEscape(ctx, MK_RATE, clamp(n, 1, 100)); break;
    case KW_RATE_WPM: markEscape(ctx, MK_RATE_WPM, clamp(n, 1, 1000)); break;
    case KW_RST: return reset(ctx, true);
    case KW_S: markEscape(ctx, MK_SET_S, clamp(n, 1, 9)); break;
    case KW_TN:
      // Bounded by the size of ctx->name, not of the local buffer, so that the strcpy below fits.
      nameValue(ctx, name, sizeof ctx->name);
      if (str_CompareNoCase(name, ctx->name) != 0) {
        std::strcpy(ctx->name, name);
        markEscape(ctx, MK_NAME, str(ctx->name));
      } else {
        // No marker was added, so esc_Close must leave the last one at its length.
        ctx->escExtend = 0;
      }
      break;
    case KW_TONE: markEscape(ctx, MK_TONE, clamp(n, 0, 9)); break;
    case KW_TONE_LOWER: markEscape(ctx, MK_TONE, 10u + uint32_t(last - 'a')); break;
    case KW_TONE_UPPER: markEscape(ctx, MK_TONE, 10u + uint32_t(last - 'A')); break;
    case KW_VOICE:
      nameValue(ctx, name, sizeof name);
      markEscape(ctx, MK_VOICE, str(name));
      break;
    case KW_VOL: markEscape(ctx, MK_VOLUME, clamp(n, 0, 100)); break;
    case KW_WAIT: markEscape(ctx, MK_WAIT, clamp(n, 0, 9)); break;
    case KW_AUDIO:
      ctx->valueLen = 0;
      st_Advance(ctx);
      ctx->cond = SC_AUDIO;
      return SCN_GO_ON;
    case KW_WB:
      ctx->wordBreak = 1;
      ctx->escExtend = 0;
      st_Advance(ctx);
      return SCN_GO_ON;
    case KW_EMPTY: ctx->cond = ctx->retCond; break;
    case KW_OTHER: ctx->escExtend = 0; break;
  }
  scn_PlaceInputMarkers(ctx, 0);
  st_Advance(ctx);
  return SCN_GO_ON;
}

int esc_Close(ScannerContext* ctx) {
  // Stretches the last marker over the closing token: an escape begun at 0 whose closer is the
  // byte at 10 gets srcLen 11. Done before st_Advance, after which the token would be counted
  // twice.
  MkNode* m = ctx->escExtend ? ctx->escMarker : nullptr;
  if (m) {
    m->srcLen = ctx->in + ctx->tokLen - ctx->escIn;
    m->outLen = ctx->outPos - ctx->escOut;
  }
  ctx->escMarker = nullptr;
  scn_PlaceInputMarkers(ctx, 0);
  st_Advance(ctx);
  ctx->cond = ctx->retCond;
  if (m && m->type == MK_BREAK) {
    // With no text before it the break mark begins this scan instead of holding back all
    // that follows.
    if (!st_HasText(ctx)) {
      scn_ReleaseHeld(ctx);
      return SCN_GO_ON;
    }
    ctx->cond = int(ctx->readState);
    return st_End(ctx, 1, st_ReadModeResult(ctx));
  }
  return SCN_GO_ON;
}

int esc_Skip(ScannerContext* ctx) {
  scn_PlaceInputMarkers(ctx, 0);
  st_Advance(ctx);
  return SCN_GO_ON;
}

int esc_Audio(ScannerContext* ctx, AudioCode code) {
  switch (code) {
    case AU_CLOSE: {
      const LmInetInterface* inet = ctx->inet;
      const LmAudioFetcherInterface* fetcher = ctx->fetcher;
      // A spoiled name fails this length test, which needs SCN_AUDIO_SPOILED to be above
      // SCN_AUDIO_MAX. Without both objects the escape is passed over with no marker.
      if (ctx->valueLen <= SCN_AUDIO_MAX && inet && fetcher && inet->Open && fetcher->Fetch) {
        ctx->value[ctx->valueLen] = '\0';
        LmSafeHandle none = safeh_GetNullHandle();
        LmSafeHandle h = none;
        if (inet->Open(ctx->rsrc1, ctx->rsrc2, &h) == 0) {
          uint32_t item = 0;
          if (fetcher->Fetch(ctx->fetcherWord2, ctx->fetcherWord3, ctx->value, h.w0, h.w1,
                             &item) == 0)
            markEscape(ctx, MK_MARK, item);
        }
        // Judged by the handle, not by the fetch, so a connection is closed after a failed fetch
        // too.
        if (!safeh_HandlesEqual(h, none) && inet->Close) inet->Close(h.w0, h.w1);
      }
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      ctx->cond = ctx->retCond;
      return SCN_GO_ON;
    }
    case AU_LONE_QUOTE:
      ctx->valueLen = 0;
      ctx->escExtend = 0;
      ctx->cond = SC_KEYREST;
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      return SCN_GO_ON;
    case AU_QUOT:
    case AU_BACKSLASH:
    case AU_BYTE:
      if (ctx->valueLen < SCN_AUDIO_MAX) {
        char c = code == AU_QUOT ? '"' : code == AU_BACKSLASH ? '\\' : ctx->tok[0];
        ctx->value[ctx->valueLen++] = c;
      } else {
        // Once spoiled, the length stays out of range, so later bytes cannot make the name valid
        // again.
        ctx->valueLen = SCN_AUDIO_SPOILED;
      }
      break;
    case AU_SPOIL: ctx->valueLen = SCN_AUDIO_SPOILED; break;
  }
  st_Advance(ctx);
  return SCN_GO_ON;
}
