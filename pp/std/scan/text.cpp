// Actions of the text rules: running text, sentence ends, Western text, spans and blocks, the
// default rule and the end of the input.
#include <cstring>

#include "context.h"

namespace {

// Carries out the actions of the matched text rules on the scanner context: copy the token to the
// output, add markers, step past it, and choose the next start condition or end the scan. An
// action returns SCN_GO_ON to continue, or the result of st_End or st_ForceCut to hand the scan
// over. Marking and copying use the token's positions, so they come before st_Advance. After a
// sentence end the context's target is its held list until a later rule settles whether the
// sentence is over; txt_EndOfInput closes what is still open.
bool isS1(uint8_t c) { return c && std::strchr("\"'()<>[]{}-`*", c); }
// Has the comma in addition to isS1, so a comma can trail an address but is not taken as its lead.
// The test of c is needed because strchr finds the terminating zero when asked for 0.
bool isS2(uint8_t c) { return c && std::strchr("\"'()<>[]{},-`*", c); }
bool isStop(uint8_t c) { return c == '.' || c == '!' || c == '?'; }

// Called after the token that ended the sentence has received its own markers, so that these stay
// with the sentence.
void toHeld(ScannerContext* ctx) { ctx->target = &ctx->held; }

// The text-type markers of an address or URL: Latin lead, the address itself, Latin tail.
void addressSplit(ScannerContext* ctx, uint32_t type, bool stops) {
  const uint8_t* t = reinterpret_cast<const uint8_t*>(ctx->tok);
  uint32_t n = ctx->tokLen;
  uint32_t lead = 0;
  while (lead < n && isS1(t[lead])) ++lead;
  uint32_t j = stops ? n - 2 : n - 1;
  if (stops)
    while (j > 0 && isStop(t[j])) --j;
  while (j > 0 && isS2(t[j])) --j;
  // Keeps at least one byte for the address; with j further back the unsigned length below could
  // wrap around.
  if (j < lead) j = lead;
  MkNode* last = nullptr;
  auto mark = [&](uint32_t tt, uint32_t from, uint32_t len) {
    MkNode* m = st_Mark(ctx, MK_TEXTTYPE, tt, ctx->in + from, len, ctx->tokOut + from, len);
    if (m) last = m;
  };
  if (lead > 0) mark(TT_LATIN, 0, lead);
  mark(type, lead, j - lead + 1);
  if (j + 1 < n) mark(TT_LATIN, j + 1, n - j - 1);
  // The rearmost marker that could be made stays the open segment, which is the tail if there is
  // one and otherwise the address.
  ctx->openSegment = last;
}

// Addresses, URLs and words: dropped when too long, otherwise marked and copied.
void longToken(ScannerContext* ctx, uint32_t addressType, bool stops) {
  // A token over the limit yields neither text nor a text-type marker, yet the input markers
  // inside it are still placed and the token is still consumed.
  if (ctx->tokLen > SCN_TOKEN_LIMIT) {
    scn_PlaceInputMarkers(ctx, 0);
  } else {
    if (addressType) addressSplit(ctx, addressType, stops);
    else st_Segment(ctx, TT_LATIN);
    st_Copy(ctx);
    scn_PlaceInputMarkers(ctx, 1);
  }
  ctx->gap = 0;
  ctx->join = 1;
  st_Advance(ctx);
}

// True for the codes that add to the output. The others cannot push the scan over its limit, so
// txt_Text does not cut before them.
bool copies(TextCode code) {
  return code != TX_BLANK_LINE && code != TX_BLANKS && code != TX_LINE_ENDS && code != TX_DROP;
}

}  // namespace

int txt_Text(ScannerContext* ctx, TextCode code) {
  // This comes before the token is marked or copied: if the cut ends the scan, nothing of the
  // token has been handled here yet.
  if (copies(code) && st_OverLimit(ctx)) {
    int r = st_ForceCut(ctx);
    if (r != SCN_GO_ON) return r;
  }
  switch (code) {
    case TX_ADDRESS_END:
    case TX_URL_END:
      longToken(ctx, code == TX_ADDRESS_END ? TT_ADDRESS : TT_URL, true);
      ctx->cond = SC_SENT;
      toHeld(ctx);
      break;
    case TX_PUNCT_END:
    case TX_PUNCT:
      st_Copy(ctx);
      st_MarkToken(ctx, MK_TEXTTYPE, TT_CHINESE, true);
      scn_PlaceInputMarkers(ctx, 1);
      st_Advance(ctx);
      if (code == TX_PUNCT_END) {
        ctx->cond = SC_SENT;
        toHeld(ctx);
      }
      break;
    case TX_WORD_END:
      longToken(ctx, 0, false);
      ctx->cond = SC_SENT;
      toHeld(ctx);
      break;
    case TX_STOPS_END:
    case TX_STOPS:
      st_Segment(ctx, TT_LATIN);
      ctx->gap = 0;
      st_Copy(ctx);
      scn_PlaceInputMarkers(ctx, 1);
      st_Advance(ctx);
      if (code == TX_STOPS_END) {
        ctx->cond = SC_SENT;
        toHeld(ctx);
      }
      break;
    case TX_BLANK_LINE:
    case TX_LINE_ENDS:
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      // Without text the scan goes on, so blank lines at the start of a text give no empty scans.
      // The second argument of st_End goes into the type 4 marker and the third is the scan's
      // result: "ab\n\ncd" gives result 2 with value 0.
      if (st_HasText(ctx)) return st_End(ctx, code == TX_BLANK_LINE ? 0 : 2, 2);
      break;
    case TX_CHINESE:
      st_MarkToken(ctx, MK_TEXTTYPE, TT_CHINESE, true);
      // The flag works once: the marker of length 0 stands at the start of the next Chinese run,
      // and later runs get none.
      if (ctx->wordBreak) {
        st_Mark(ctx, MK_WORD, 0, ctx->in, 0, ctx->tokOut, 0);
        ctx->wordBreak = 0;
      }
      st_Copy(ctx);
      scn_PlaceInputMarkers(ctx, 1);
      ctx->join = 0;
      ctx->gap = 0;
      st_Advance(ctx);
      break;
    case TX_ZHUYIN:
      st_Segment(ctx, TT_ZHUYIN);
      ctx->join = 1;
      ctx->gap = 0;
      st_Copy(ctx);
      scn_PlaceInputMarkers(ctx, 1);
      st_Advance(ctx);
      break;
    case TX_ADDRESS:
    case TX_URL:
      longToken(ctx, code == TX_ADDRESS ? TT_ADDRESS : TT_URL, false);
      break;
    case TX_WORD: longToken(ctx, 0, false); break;
    // Blanks are not copied; they just set gap, and "ab cd" comes out as "abcd" in two segments.
    case TX_BLANKS:
      scn_PlaceInputMarkers(ctx, 0);
      ctx->gap = 1;
      st_Advance(ctx);
      break;
    case TX_DROP:
      scn_PlaceInputMarkers(ctx, 0);
      ctx->join = 1;
      ctx->gap = 1;
      st_Advance(ctx);
      break;
  }
  return SCN_GO_ON;
}

int txt_Sentence(ScannerContext* ctx, SentenceCode code) {
  bool copying = code == SN_WEST_STOP || code == SN_WEST_RUN || code == SN_WEST_COPY;
  if (copying && st_OverLimit(ctx)) {
    int r = st_ForceCut(ctx);
    if (r != SCN_GO_ON) return r;
  }
  switch (code) {
    case SN_BLANK_LINE:
      scn_PlaceInputMarkers(ctx, 0);
      scn_ReleaseHeld(ctx);
      st_Advance(ctx);
      ctx->cond = SC_TEXT;
      return st_End(ctx, 0, 1);
    case SN_BLANKS:
      ctx->gap = 1;
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      break;
    case SN_OTHER:
      // The token is put back whole and not advanced over, so the next scan reads it again as
      // plain text. Held markers are not released on this path.
      ctx->putBack = 0;
      ctx->cond = SC_TEXT;
      return st_End(ctx, 0, 1);
    case SN_WEST_STOP:
      st_Copy(ctx);
      scn_PlaceInputMarkers(ctx, 1);
      ctx->cond = SC_WSENT;
      st_Advance(ctx);
      toHeld(ctx);
      break;
    case SN_WEST_LINE:
    case SN_WEST_DROP:
    case SN_WSENT_PASS:
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      break;
    case SN_TERMWEST_LINE:
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      if (st_HasText(ctx)) return st_End(ctx, 2, 2);
      break;
    case SN_WEST_RUN:
      st_Copy(ctx);
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      break;
    case SN_WEST_COPY:
      st_Copy(ctx);
      scn_PlaceInputMarkers(ctx, 1);
      st_Advance(ctx);
      break;
    case SN_WSENT_BLANKS:
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      ctx->cond = SC_WSENTB;
      break;
    // No blank followed the stop, so the sentence was not over: the held markers are released, the
    // token is put back and Western text continues. For "ab. cd" the blank leads to SC_WSENTB
    // instead, and the "c" then ends the scan with result 1.
    case SN_WSENT_OTHER:
      ctx->putBack = 0;
      scn_ReleaseHeld(ctx);
      ctx->cond = SC_WEST;
      break;
    case SN_WSENTB_OTHER:
      ctx->putBack = 0;
      ctx->cond = SC_WEST;
      return st_End(ctx, 0, 1);
  }
  return SCN_GO_ON;
}

int txt_Span(ScannerContext* ctx, SpanCode code) {
  bool copying = code == SP_COPY_PLACED || code == SP_COPY || code == SP_BLANKS;
  if (copying && st_OverLimit(ctx)) {
    int r = st_ForceCut(ctx);
    if (r != SCN_GO_ON) return r;
  }
  switch (code) {
    case SP_CLOSE:
      st_CloseSegment(ctx);
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      // A span can open under different read modes, so the condition to return to is taken from
      // readState.
      ctx->cond = int(ctx->readState);
      break;
    case SP_COPY_PLACED:
      st_Copy(ctx);
      scn_PlaceInputMarkers(ctx, 1);
      st_Advance(ctx);
      break;
    case SP_COPY:
      st_Copy(ctx);
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      break;
    case SP_BLANKS:
      // One blank stands for the whole token, however long, so outPos is moved by hand in place of
      // st_Copy: "c  \nd" becomes "c d".
      tb_AppendBytes(ctx->out, " ", 1);
      ctx->outPos += 1;
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      break;
    case SP_TE_CLOSE:
      st_MarkToken(ctx, MK_TE, 0, false);
      scn_PlaceInputMarkers(ctx, 0);
      st_Advance(ctx);
      ctx->cond = int(ctx->readState);
      break;
    case SP_DEFAULT: st_Advance(ctx); break;
  }
  return SCN_GO_ON;
}

int txt_EndOfInput(ScannerContext* ctx) {
  // The helpers called below work on the current token, so an empty one is set up at the end of
  // the output.
  ctx->tok = "";
  ctx->tokLen = 0;
  ctx->tokOut = ctx->outPos;
  ctx->atEof = 1;
  int cond = ctx->cond;
  int r;
  // This relies on the sentence conditions having adjacent numbers from SC_SENT to SC_WSENTB. Here
  // the sentence was already complete, so the result is 1 and not 0.
  if (cond >= SC_SENT && cond <= SC_WSENTB) {
    scn_PlaceInputMarkers(ctx, 0);
    scn_ReleaseHeld(ctx);
    r = st_End(ctx, 3, 1);
  } else if (cond == SC_RAW || cond == SC_RAWLINE) {
    st_CloseSegment(ctx);
    scn_PlaceInputMarkers(ctx, 0);
    scn_DropTrailingMarkers(ctx);
    r = st_End(ctx, 3, 0);
  } else {
    scn_PlaceInputMarkers(ctx, 0);
    scn_DropTrailingMarkers(ctx);
    scn_ReleaseHeld(ctx);
    r = st_End(ctx, 3, 0);
  }
  ctx->atEof = 0;
  ctx->cond = SC_TEXT;
  return r;
}
