// Internal markers of a chunk into output markers.
#include "stdpp/output.h"

namespace {

// Style values as the later modules number their style classes.
constexpr uint8_t kStyleClass[9] = {0, 1, 5, 6, 8, 2, 4, 7, 3};

uint32_t anchorOf(const MkNode* n) {
  uint32_t v = uint32_t(n->value);
  switch (n->type) {
    case MK_HANDOFF: return anchor_Value(ANCHOR_HANDOFF, 1);
    case MK_ARTICLE: return anchor_Value(ANCHOR_ARTICLE, 1);
    case MK_RESET: return anchor_Value(ANCHOR_RESET, 0);
    case MK_BEEP: return anchor_Value(ANCHOR_BEEP, '0' + v);
    // Tones run through the digits and then the letters: value 7 gives '7' and 12 gives 'c'.
    default: return anchor_Value(ANCHOR_TONE, v < 10 ? '0' + v : 'a' + v - 10);
  }
}

// Attribute value of an internal setting: flag in the low half, setting in the high half.
bool attributeOf(const MkNode* n, uint32_t* out) {
  // MK_SET_S with value 3, for example, gives setting 51 and flag 8, packed as 0x00330008.
  uint32_t v = uint32_t(n->value), flag = 0, setting = v;
  switch (n->type) {
    case MK_SET_V: flag = 0x0001; break;
    case MK_SET_I: flag = 0x0002; setting = v + 48; break;
    case MK_SET_R: flag = 0x0004; setting = v + 48; break;
    case MK_SET_S: flag = 0x0008; setting = v + 48; break;
    // The table has nine entries, so larger values pass unchanged: style 4 becomes 8, while 9
    // stays 9.
    case MK_STYLE: flag = 0x0010; setting = v < 9 ? kStyleClass[v] : v; break;
    case MK_VOLUME: flag = 0x0040; break;
    case MK_PITCH: flag = 0x0080; break;
    case MK_RATE: flag = 0x0100; break;
    case MK_RATE_WPM: flag = 0x0800; break;
    default: return false;
  }
  *out = (flag & 0xFFFFu) | (setting << 16);
  return true;
}

// Output type and value of an internal node; false when it gives no output marker.
bool outputOf(const MkNode* n, uint32_t* type, uintptr_t* value) {
  *value = n->value;
  switch (n->type) {
    case MK_WORD: *type = OM_WORD; *value = n->value + 48; return true;
    case MK_MARK: *type = OM_MARK; return true;
    case MK_PAUSE: *type = OM_PAUSE; return true;
    case MK_WAIT: *type = OM_WAIT; *value = n->value + 48; return true;
    case MK_BREAK: *type = OM_BREAK; *value = 0; return true;
    case MK_NAME: *type = OM_NAME; return true;
    case MK_VOICE: *type = OM_VOICE; return true;
    case MK_DOMAIN: *type = OM_DOMAIN; return true;
    case MK_DOMAIN_END: *type = OM_DOMAIN_END; return true;
    default: return false;
  }
}

int pushAnchor(OmList* out, const MkNode* at, uint32_t value) {
  // om_PushAnchor is given only the source span, so the output position is set afterwards on the
  // new head.
  if (om_PushAnchor(out, at->srcPos, at->srcLen, value) != 0) return -1;
  out->head->outPos = at->outPos;
  out->head->outLen = at->outLen;
  return 0;
}

}  // namespace

// Appends the markers in chain order and pushes the anchor last, so that it ends up in front of
// them. An empty chain fails.
int om_Convert(MkNode* chain, OmList* out) {
  const MkNode* start = nullptr;
  for (MkNode* n = chain; n; n = n->next) {
    if (n->type == MK_CHUNK) {
      start = n;
      continue;
    }
    // A break supplies the anchor and ends the conversion at once, so nodes behind it would be
    // left out; markersOnly makes it the last of its chain.
    if (mk_IsChunkBreak(n->type)) return pushAnchor(out, n, anchorOf(n));
    if (n->type == MK_HOST) {
      auto* host = static_cast<MkNode*>(n->ptr);
      // The host node passes from the chain to out, so the pointer is cleared before finish frees
      // the chain.
      n->ptr = nullptr;
      if (!host) continue;
      host->outPos = n->outPos;
      host->outLen = n->outLen;
      host->next = nullptr;
      if (out->tail) out->tail->next = host;
      else out->head = host;
      out->tail = host;
      ++out->count;
      continue;
    }
    uint32_t type = 0, attr = 0;
    uintptr_t value = 0;
    int r;
    if (attributeOf(n, &attr)) r = om_AppendAttribute(out, n->srcPos, n->srcLen, attr);
    else if (outputOf(n, &type, &value)) r = om_Append(out, type, n->srcPos, n->srcLen, value);
    else continue;
    if (r == -1) return -1;
    // Only 0 means that out->tail is the marker just added; otherwise the tail may be an earlier
    // one, which must keep its position.
    if (r == 0) {
      out->tail->outPos = n->outPos;
      out->tail->outLen = n->outLen;
    }
  }
  // Without a break or a chunk start there is nothing to anchor on, which is why lastChunk and
  // markersOnly put an MK_CHUNK in front.
  if (!start) return -1;
  return pushAnchor(out, start, anchor_Value(ANCHOR_CHUNK, 1));
}
