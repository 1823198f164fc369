// The three work slots: bind channels to the work tiers, run the rule passes, write back.
#include "driver.h"

#include <cstring>

#include "entries.h"
#include "escape.h"
#include "lm/cconv.h"
#include "rules_g2p_mainBase.h"
#include "rules_g2p_secondBase.h"

namespace {

// The least capacity a channel must have to serve as a work tier: the tier limit and the spare
// room behind it. bind() grows smaller channels to this size and refuses those that stay below it.
constexpr uint16_t kBound = G2P_TIER_LIMIT + G2P_TIER_ROOM;  // 1628
constexpr unsigned kMaxSpan = G2P_TIER_LIMIT - 4;
// Set numbers in the second rule base. g2p_ConvertNotation runs 5 alone; g2p_TranscribeText runs 5
// and then 6 on its result.
constexpr uint16_t kSecondNotation = 5, kSecondClean = 6;

// Work tier index (0 for tier 1) of a tier type; -1 for the marker count tier.
int tierIndex(uint32_t type) {
  // The first two are crossed: type 0 gives index 1 and type 1 gives index 0. Types 2 to 4 map to
  // themselves, and whatever lies beyond the table gives -1, like the counts.
  static const int kIndex[] = {1, 0, 2, 3, 4, -1};
  return type < 6 ? kIndex[type] : -1;
}

bool exists(LdrRecord* rec, int32_t id) {
  uint8_t index = 0;
  return ldr_FindChannel(rec, id, &index) != 0;
}

// Null when the channel cannot be had. The pointer is fetched again after a resize instead of
// being kept, since the channel may have changed.
LdrChannel* channel(LdrRecord* rec, int32_t id) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  return lm_Succeeded(ldr_GetChannel(rec, id, &ch, &cap)) ? ch : nullptr;
}

// Renames the text channel to the phone channel; an older phone channel goes first, so that
// a stale one is never taken for the result.
LmStatus textToPhones(LdrRecord* rec) {
  if (exists(rec, LDR_CH_PHONE)) ldr_DeleteChannel(rec, LDR_CH_PHONE);
  return ldr_RenameChannel(rec, LDR_CH_TEXT, LDR_CH_PHONE);
}

// Domain markers push and pop custom plug-ins by name.
void walkDomainMarkers(G2pObject* o, LdrRecord* rec) {
  LdrChannel* mk = channel(rec, LDR_CH_MARKER);
  if (!mk) return;
  LdrChannel* strings = channel(rec, LDR_CH_MARKER_STRING);
  const auto* r = static_cast<const LdrMarker*>(mk->data);
  for (unsigned i = 0; i < mk->used; ++i) {
    if (r[i].type == LDR_MK_DOMAIN && strings) {
      if (o->depth >= G2P_STACK_SIZE) continue;
      char name[G2P_NAME_SIZE];
      g2p_MarkerString(strings, r[i].value, name, sizeof name);
      const LmCg2pInterface* h = nullptr;
      // A name that no plug-in bears is pushed as null, so that its end marker still pops its own
      // entry; begin() passes over the nulls.
      for (unsigned k = 0; k < G2P_MAX_PLUGINS && !h; ++k)
        if (o->plugins[k] && std::strcmp(o->names[k], name) == 0) h = o->plugins[k];
      o->stack[o->depth++] = h;
    } else if (r[i].type == LDR_MK_DOMAIN_END && o->depth > 0) {
      --o->depth;
    }
  }
}

// The marker counts of a span, summed before and after every pass: eight bytes at a time.
uint32_t sumCounts(const uint8_t* d, size_t n) {
  // The mask keeps every other byte and the shift brings in the ones between, so each 16-bit lane
  // holds the sum of two. The multiplication gathers all four lanes in the top one: eight counts
  // of 3 give lanes of 6 and a total of 24.
  constexpr uint64_t kEven = 0x00FF00FF00FF00FFull;
  uint32_t s = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, d + i, sizeof w);
    w = (w & kEven) + ((w >> 8) & kEven);                            // four sums below 511
    s += static_cast<uint32_t>((w * 0x0001000100010001ull) >> 48);  // their total, below 2041
  }
  // The last bytes, fewer than eight, are added singly: with n = 11 the loop above takes eight and
  // this one three.
  for (; i < n; ++i) s += d[i];
  return s;
}

// An empty channel counts as blank too, so g2p_TranscribeTTS treats both as no text.
bool allBlank(const LdrChannel* ch) {
  const auto* b = static_cast<const uint8_t*>(ch->data);
  for (unsigned i = 0; i < ch->used; ++i)
    if (b[i] != ' ') return false;
  return true;
}

// The span comes back empty when a pass overflowed the tier limit: that is a failure, never
// an empty success.
LmStatus runMain(G2pCall& call, const rule_Base* base) {
  rule_WorkContext* wc = call.work();
  if (!rule_UseBase(wc, base)) return LM_G2P_E_FAILED;
  int16_t start = static_cast<int16_t>(call.binding().start);
  int16_t end = static_cast<int16_t>(call.binding().end);
  uint8_t ok = rule_RunMain(wc, &start, &end);
  // The passes may lengthen or shorten the span, so the new end goes back to the binding, where
  // checkMarkers() and writeBack() pick it up. The field is unsigned: a negative end becomes 0,
  // which with start 1 is the empty span.
  call.binding().end = static_cast<uint16_t>(end < 0 ? 0 : end);
  return ok && !rule_Halted(wc) ? LmStatus{0} : LmStatus{LM_G2P_E_FAILED};
}

// Like runMain(), but for one numbered set. Success is judged by rule_Halted alone, while
// runMain() also needs the result of the run.
LmStatus runSet(G2pCall& call, const rule_Base* base, uint16_t set) {
  rule_WorkContext* wc = call.work();
  if (!rule_UseBase(wc, base)) return LM_G2P_E_FAILED;
  int16_t end = static_cast<int16_t>(call.binding().end);
  rule_RunSet(wc, set, static_cast<int16_t>(call.binding().start), &end);
  call.binding().end = static_cast<uint16_t>(end < 0 ? 0 : end);
  return rule_Halted(wc) ? LmStatus{LM_G2P_E_FAILED} : LmStatus{0};
}

}  // namespace

namespace {
const rule_Base kMainBase = g2p_WithModuleTable(g2p_mainBase, true);
const rule_Base kSecondBase = g2p_WithModuleTable(g2p_secondBase, false);
}  // namespace

// The entry points and g2p_MakePlans take their bases from here. Plans are made from the bases
// these pointers name at that moment; changing a pointer later does not renew them.
G2pBases g2p_bases = {&kMainBase, &kSecondBase};

// Plan 0 belongs to the main base and plan 1 to the second, the order in which begin() hands them
// on. A slot that is skipped keeps its value, and g2p_FreePlans frees whatever is not null, so the
// slots must be null beforehand.
bool g2p_MakePlans(G2pObject* o) {
  const rule_Base* bases[2] = {g2p_bases.main, g2p_bases.second};
  for (int i = 0; i < 2; ++i) {
    // A base that cannot be planned is refused when a call selects it.
    const size_t bytes = rule_PlanBytes(bases[i]);
    if (bytes == 0) continue;
    void* memory = heap_Alloc(o->heap, bytes);
    if (!memory) {
      g2p_FreePlans(o);
      return false;
    }
    // g2p_FreePlans gives this pointer itself to heap_Free, so the plan has to begin at the start
    // of the block.
    o->plans[i] = rule_MakePlan(bases[i], memory, bytes);
  }
  return true;
}

// Each slot is cleared after freeing, so a second call finds nothing to free.
void g2p_FreePlans(G2pObject* o) {
  for (rule_Plan*& plan : o->plans) {
    if (plan) heap_Free(o->heap, plan);
    plan = nullptr;
  }
}

// work must point to a rule_WorkContext, such as the one begin() stores in the object; null is
// ignored. The flag is merely set here, without waiting for the rules to stop.
void g2p_SetWorkStop(void* work) {
  if (work) static_cast<rule_WorkContext*>(work)->stop_request = 1;
}

// Runs on every way out of an entry point, also after begin() failed halfway. The object's
// pointers are cleared because they lead to freed memory and to the binding inside this call,
// which ends with it.
G2pCall::~G2pCall() {
  if (tr_) heap_Free(obj_->heap, tr_);
  if (wc_) heap_Free(obj_->heap, wc_);
  obj_->work = nullptr;
  obj_->tierRecord = nullptr;
  obj_->binding = nullptr;
}

LmStatus G2pCall::begin() {
  wc_ = static_cast<rule_WorkContext*>(heap_Alloc(obj_->heap, sizeof(rule_WorkContext)));
  if (!wc_) return LM_G2P_E_NO_MEMORY;
  tr_ = static_cast<rule_TierRecord*>(heap_Alloc(obj_->heap, sizeof(rule_TierRecord)));
  if (!tr_) {
    // Freed and cleared at once, so that the destructor does not free the context again.
    heap_Free(obj_->heap, wc_);
    wc_ = nullptr;
    return LM_G2P_E_NO_MEMORY;
  }
  std::memset(tr_, 0, sizeof *tr_);
  rule_InitContext(wc_, tr_, nullptr, g2p_bases.main, g2p_bases.second);
  rule_UsePlans(wc_, obj_->plans[0], obj_->plans[1]);
  wc_->heap = obj_->heap;
  wc_->record = rec_;
  binding_ = G2pBinding{1, 0, 0, G2P_TIER_LIMIT, {}};
  obj_->work = wc_;
  obj_->tierRecord = tr_;
  obj_->binding = &binding_;
  // The open domains are applied from the outermost inward, after the context has its bases and
  // plans, so the innermost plug-in has the last word.
  for (uint32_t i = 0; i < obj_->depth; ++i)
    if (obj_->stack[i] && obj_->stack[i]->Apply) obj_->stack[i]->Apply(nullptr, wc_);
  return 0;
}

// Makes a channel a work tier: grows it, blanks the unused part and hands its data pointer to the
// rules. The tiers and the entry keep that raw pointer, so a channel must not be resized once it
// is bound.
LmStatus G2pCall::bind(int32_t id, uint32_t tierType, bool discard) {
  LdrChannel* ch = channel(rec_, id);
  if (!ch) return LM_G2P_E_TIER_BIND;
  if (ch->capacity < kBound) {
    ldr_ResizeChannel(rec_, id, kBound);
    ch = channel(rec_, id);
  }
  // A channel that could not reach the work tier size would let the rules write past it.
  if (!ch || ch->capacity < kBound || binding_.count >= G2P_MAX_BINDINGS)
    return LM_G2P_E_TIER_BIND;
  // The spare room is held back from the usable length: a capacity of exactly kBound leaves
  // G2P_TIER_LIMIT bytes.
  uint16_t room = static_cast<uint16_t>(ch->capacity - G2P_TIER_ROOM);
  auto* data = static_cast<uint8_t*>(ch->data);
  uint8_t fill = id == LDR_CH_MARKER_COUNT ? 0 : ' ';
  // With discard the whole tier is blanked; otherwise the used bytes stay and what lies behind
  // them is cleared, so the rules meet no leftovers past the text.
  unsigned from = discard ? 0 : ch->used;
  if (from < room) std::memset(data + from, fill, room - from);
  int t = tierIndex(tierType);
  if (t >= 0) {
    // The first channel bound to a tier keeps it. A later one still gets an entry, and with it a
    // length in writeBack().
    if (!tr_->tiers[t]) tr_->tiers[t] = data;
  } else if (!wc_->marker_counts) {
    wc_->marker_counts = data;
  }
  binding_.entries[binding_.count++] = G2pBindingEntry{tierType, id, data, room};
  return 0;
}

LmStatus G2pCall::bindExisting(int32_t id, uint32_t tierType) { return bind(id, tierType, false); }

LmStatus G2pCall::bindOrCreate(int32_t id, uint32_t tierType) {
  // A channel or tier bound earlier in this call is left alone; binding it again with discard
  // would wipe its contents.
  for (unsigned i = 0; i < binding_.count; ++i)
    if (binding_.entries[i].channelId == id || binding_.entries[i].tierType == tierType) return 0;
  if (!exists(rec_, id)) {
    if (lm_Failed(ldr_AddChannel(rec_, id, kBound))) return LM_G2P_E_FAILED;
  } else {
    LmStatus st = ldr_ResizeChannel(rec_, id, kBound);
    if (lm_Failed(st)) return st;
  }
  // Whatever an existing channel held is discarded: the tier starts out blank, or zero for the
  // marker counts.
  return bind(id, tierType, true);
}

// Must come before the count channel is bound, since it may resize it. The status returned is that
// of the update; a channel that failed to grow is caught by the capacity check in bind().
LmStatus G2pCall::makeMarkerCounts() {
  LdrChannel* counts = channel(rec_, LDR_CH_MARKER_COUNT);
  if (!counts) {
    ldr_AddChannel(rec_, LDR_CH_MARKER_COUNT, kBound);
  } else if (counts->capacity < kBound) {
    // The escape codes may have lengthened the chunk past the channel the preprocessor made.
    ldr_ResizeChannel(rec_, LDR_CH_MARKER_COUNT, kBound);
  }
  return ldr_UpdateChannel(rec_, LDR_CH_MARKER_COUNT);
}

LmStatus G2pCall::setSpan() {
  // Positions count from 1 and the end is inclusive: byte p lies at data[p - 1], and 1 to 0 is the
  // empty span.
  binding_.start = 1;
  binding_.end = 0;
  if (binding_.count == 0) return LM_G2P_E_TIER_BIND;
  // The first entry sets the length, so callers have to bind tier 1 before the others.
  LdrChannel* ch = channel(rec_, binding_.entries[0].channelId);
  unsigned used = ch ? ch->used : 0;
  // Marking the span puts a boundary at end + 2, which must stay below the last usable
  // position: a longer text is refused rather than cut.
  if (used > kMaxSpan) return LM_G2P_E_FAILED;
  binding_.end = static_cast<uint16_t>(used);
  // Callers compare this result with 0 instead of using lm_Failed, so that an empty text stops
  // them as well.
  return binding_.end == 0 ? LmStatus{LM_G2P_W_NO_TEXT} : LmStatus{0};
}

// Adds up the counts within the present span; false when no count channel is bound. The result
// follows binding_.end, so calls before and after a run may cover different lengths.
bool G2pCall::markerSum(uint32_t* sum) const {
  for (unsigned i = 0; i < binding_.count; ++i) {
    const G2pBindingEntry& e = binding_.entries[i];
    if (e.channelId != LDR_CH_MARKER_COUNT) continue;
    if (!e.data) return false;
    const unsigned n = binding_.end >= binding_.start ? binding_.end - binding_.start + 1u : 0;
    *sum = sumCounts(e.data + binding_.start - 1, n);
    return true;
  }
  return false;
}

// Compares the markers before and after the rules. More than before is a failure; missing ones are
// put on the last byte of the span, so that none is lost: with 5 before and 3 after, 2 are added
// at binding_.end.
LmStatus G2pCall::checkMarkers(uint32_t before) {
  uint32_t after = 0;
  if (!markerSum(&after) || after > before) return LM_G2P_E_FAILED;
  if (after < before && binding_.end > 0) {
    for (unsigned i = 0; i < binding_.count; ++i)
      if (binding_.entries[i].channelId == LDR_CH_MARKER_COUNT)
        rule_AddCount(binding_.entries[i].data, binding_.end, static_cast<int>(before - after));
  }
  return 0;
}

// The rules work directly in the channel data, so only the lengths remain to be set: every bound
// channel gets that of the span. Callers do this after a failed run too, to keep the lengths in
// step with the binding.
void G2pCall::writeBack() {
  uint16_t n = binding_.end >= binding_.start ? binding_.end - binding_.start + 1 : 0;
  for (unsigned i = 0; i < binding_.count; ++i) {
    LdrChannel* ch = channel(rec_, binding_.entries[i].channelId);
    if (ch) ch->used = n;
  }
}

namespace {

// The rules read a syllable the syllable table does not know as a pause, "#[]". Unlike a pause
// place of the text, whose syllable tier shows "#" there, its place in the syllable tier keeps
// the syllable's first letter: each such pause is logged as a warning.
void warnUnknownSyllables(const G2pObject* o, G2pCall& call) {
  const uint8_t* phones = call.tier(1);
  const uint8_t* received = call.tier(2);
  const G2pBinding& b = call.binding();
  if (!o->logger || !phones || !received) return;
  // The bound keeps all three bytes inside the span. With start 1, "#[]" at positions 4 to 6 and a
  // "q" at position 4 of tier 2 is logged as byte 3.
  for (unsigned p = b.start; p + 2 <= b.end; ++p) {
    const uint8_t first = received[p - 1];
    if (phones[p - 1] == '#' && phones[p] == '[' && phones[p + 1] == ']' && first >= 'a' && first <= 'z')
      trace_Printf(o->logger, "g2p", LM_LOG_WARNING, 0,
                   "unknown syllable \"%c...\" read as a pause at byte %u of the phone string", first,
                   p - b.start);
  }
}

}  // namespace

LmStatus g2p_TranscribeTTS(void* object, LdrRecord* rec) {
  auto* o = static_cast<G2pObject*>(object);
  if (!o || !rec) return LM_G2P_E_INVALID_ARG;
  g2p_Trace(o->logger, "Entering", "g2p_TranscribeTTS");
  // The lambda gathers all the returns, so the trace below is written in one place, after the call
  // has released its memory.
  LmStatus st = [&]() -> LmStatus {
    walkDomainMarkers(o, rec);
    LdrChannel* text = channel(rec, LDR_CH_TEXT);
    if (!text || allBlank(text)) {
      // Even a blank text is renamed, so that the caller finds a phone channel.
      if (text) textToPhones(rec);
      return LM_G2P_W_NO_TEXT;
    }
    // Both steps may change the record's channels, so they come before any data pointer is bound.
    LmStatus s = g2p_InsertEscapeCodes(rec);
    if (lm_Failed(s) || lm_Failed(s = g2p_InsertMarkNumbers(rec))) return s;
    G2pCall call(o, rec);
    if (lm_Failed(s = call.begin())) return s;
    if (lm_Failed(s = textToPhones(rec))) return s;
    // Channel 14 is where g2p_TranscribeText leaves its result. When present it is tier 1 in place
    // of the renamed text, and channel 7 must then exist already, with its contents kept.
    if (exists(rec, 14)) {
      if (lm_Failed(s = call.bindExisting(14, G2P_TIER_1))) return s;
      if (lm_Failed(s = call.bindExisting(7, G2P_TIER_2))) return s;
    } else {
      if (lm_Failed(s = call.bindExisting(LDR_CH_PHONE, G2P_TIER_1))) return s;
      if (lm_Failed(s = call.bindOrCreate(7, G2P_TIER_2))) return s;
    }
    if (lm_Failed(s = call.bindExisting(LDR_CH_ANNOTATION, G2P_TIER_4))) return s;
    if (lm_Failed(s = call.bindOrCreate(9, G2P_TIER_3))) return s;
    if (lm_Failed(s = call.bindOrCreate(16, G2P_TIER_5))) return s;
    if (lm_Failed(s = call.makeMarkerCounts())) return s;
    if (lm_Failed(s = call.bindExisting(LDR_CH_MARKER_COUNT, G2P_TIER_COUNTS))) return s;
    if ((s = call.setSpan()) != 0) return s;
    // Taken before the run, because checkMarkers() needs the old total for comparison.
    if (!call.markerSum(&o->markerTotal)) return LM_G2P_E_FAILED;
    LmStatus run = runMain(call, g2p_bases.main);
    if (lm_Failed(run)) {
      call.writeBack();
      return run;
    }
    warnUnknownSyllables(o, call);
    s = call.checkMarkers(o->markerTotal);
    call.writeBack();
    return lm_Failed(s) ? s : 0;
  }();
  if (st != 0) g2p_Trace(o->logger, "Leaving", "g2p_TranscribeTTS");
  return st;
}

// Converts the phone channel in place with one set of the second base. Tiers 2 to 5 are work space
// and start blank, so earlier contents of their channels are lost. The marker total is not
// compared here.
LmStatus g2p_ConvertNotation(void* object, LdrRecord* rec) {
  auto* o = static_cast<G2pObject*>(object);
  if (!o || !rec) return LM_G2P_E_INVALID_ARG;
  G2pCall call(o, rec);
  LmStatus s;
  if (lm_Failed(s = call.begin())) return s;
  if (lm_Failed(s = call.bindExisting(LDR_CH_PHONE, G2P_TIER_1))) return s;
  if (lm_Failed(s = call.bindOrCreate(7, G2P_TIER_2))) return s;
  if (lm_Failed(s = call.bindOrCreate(9, G2P_TIER_3))) return s;
  if (lm_Failed(s = call.bindOrCreate(LDR_CH_ANNOTATION, G2P_TIER_4))) return s;
  if (lm_Failed(s = call.bindOrCreate(13, G2P_TIER_5))) return s;
  // An existing count channel is brought up to date; without one a channel of zeros is bound, so
  // the rules have counts to work on either way.
  if (exists(rec, LDR_CH_MARKER_COUNT)) {
    if (lm_Failed(s = call.makeMarkerCounts())) return s;
    if (lm_Failed(s = call.bindExisting(LDR_CH_MARKER_COUNT, G2P_TIER_COUNTS))) return s;
  } else if (lm_Failed(s = call.bindOrCreate(LDR_CH_MARKER_COUNT, G2P_TIER_COUNTS))) {
    return s;
  }
  if ((s = call.setSpan()) != 0) return s;
  s = runSet(call, g2p_bases.second, kSecondNotation);
  call.writeBack();
  return s;
}

namespace {

// Channel 23 (by its used length) into channel 6 as the module's 8-bit text.
LmStatus wideToText(G2pObject* o, LdrRecord* rec, LmStatus* warning) {
  // Without a wide channel the caller's 8-bit text is used as it stands.
  LdrChannel* wide = channel(rec, LDR_CH_WIDE_TEXT);
  if (!wide) return 0;
  unsigned units = wide->used;
  auto* src = static_cast<uint16_t*>(heap_Alloc(o->heap, (units + 1) * sizeof(uint16_t)));
  if (!src) return LM_G2P_E_NO_MEMORY;
  if (units) std::memcpy(src, wide->data, units * sizeof(uint16_t));  // an empty channel may have no data block
  src[units] = 0;  // the channel need not hold a terminator
  // Three bytes for each unit and one for the terminator: 4 units get 13 bytes. If that is too
  // small, the second try goes by the size the first one reported.
  uint32_t size = units * 3 + 1;
  char* out = static_cast<char*>(heap_Alloc(o->heap, size));
  LmStatus st = out ? cconv_Convert(src, &size, out, nullptr) : LM_G2P_E_NO_MEMORY;
  if (st == LM_CCONV_E_BUFFER) {
    heap_Free(o->heap, out);
    uint32_t room = size + 1;
    out = static_cast<char*>(heap_Alloc(o->heap, room));
    size = room;
    st = out ? cconv_Convert(src, &size, out, nullptr) : LM_G2P_E_NO_MEMORY;
  }
  heap_Free(o->heap, src);
  if (lm_Failed(st)) {
    if (out) heap_Free(o->heap, out);
    return st;
  }
  // A status that is neither 0 nor a failure is kept aside, so that the text is still transcribed
  // and the caller learns of it at the end.
  if (st != 0) *warning = st;
  // The size includes the terminator, which is copied below but not counted in used.
  uint32_t len = size - 1;
  // The text channel grows with the text; a text beyond the tier limit then halts the rules.
  uint32_t need = len + 1 > kBound ? len + 1 : kBound;
  // Channel capacities are 16 bits wide; a larger need would be cut by the casts below and the
  // copy would run past the channel.
  if (need > 0xFFFF) {
    heap_Free(o->heap, out);
    return LM_G2P_E_FAILED;
  }
  LdrChannel* text = channel(rec, LDR_CH_TEXT);
  if (!text) {
    st = ldr_AddChannel(rec, LDR_CH_TEXT, static_cast<uint16_t>(need));
  } else if (text->capacity < need) {
    st = ldr_ResizeChannel(rec, LDR_CH_TEXT, static_cast<uint16_t>(need));
  }
  if (lm_Failed(st)) {
    heap_Free(o->heap, out);
    return LM_G2P_E_NO_MEMORY;
  }
  ldr_DeleteChannel(rec, LDR_CH_WIDE_TEXT);
  // Fetched again, since the channel may have been added or resized and another one deleted since
  // the last look.
  text = channel(rec, LDR_CH_TEXT);
  std::memcpy(text->data, out, len + 1);
  text->used = static_cast<uint16_t>(len);
  heap_Free(o->heap, out);
  return 0;
}

// Drops the fillers and turns the internal marks into the cleaned notation.
void cleanTier1(G2pCall& call) {
  // Packs the bytes in place; w never overtakes r, so nothing is overwritten unread. "a~ *"
  // becomes "a_|" and the end moves from 4 to 3. Fillers are tested on the byte as read, so a "~"
  // made from 0xAD stays. The other tiers are not packed.
  uint8_t* t = call.tier(1);
  G2pBinding& b = call.binding();
  unsigned w = b.start - 1;
  for (unsigned r = b.start - 1; r < b.end; ++r) {
    uint8_t c = t[r];
    if (c == '~') continue;
    t[w++] = c == 0xAD ? '~' : c == ' ' ? '_' : c == '*' ? '|' : c;
  }
  b.end = static_cast<uint16_t>(w);
}

}  // namespace

LmStatus g2p_TranscribeText(void* object, LdrRecord* rec) {
  auto* o = static_cast<G2pObject*>(object);
  if (!o || !rec) return LM_G2P_E_INVALID_ARG;
  G2pCall call(o, rec);
  LmStatus s, warning = 0;
  if (lm_Failed(s = call.begin())) return s;
  // Has to come before the rename, which takes the text channel this step fills.
  if (lm_Failed(s = wideToText(o, rec, &warning))) return s;
  if (lm_Failed(s = textToPhones(rec))) return s;
  if (lm_Failed(s = call.bindExisting(LDR_CH_PHONE, G2P_TIER_1))) return s;
  if (lm_Failed(s = call.bindOrCreate(7, G2P_TIER_2))) return s;
  if (lm_Failed(s = call.bindOrCreate(9, G2P_TIER_3))) return s;
  // A UTF-16 caller has no annotation of its own: a blank one is made rather than failing.
  s = exists(rec, LDR_CH_ANNOTATION) ? call.bindExisting(LDR_CH_ANNOTATION, G2P_TIER_4)
                                     : call.bindOrCreate(LDR_CH_ANNOTATION, G2P_TIER_4);
  if (lm_Failed(s)) return s;
  if (lm_Failed(s = call.bindOrCreate(16, G2P_TIER_5))) return s;
  if (exists(rec, LDR_CH_MARKER)) {
    if (lm_Failed(s = call.makeMarkerCounts())) return s;
    if (lm_Failed(s = call.bindExisting(LDR_CH_MARKER_COUNT, G2P_TIER_COUNTS))) return s;
  } else if (lm_Failed(s = call.bindOrCreate(LDR_CH_MARKER_COUNT, G2P_TIER_COUNTS))) {
    return s;
  }
  // first holds the outcome so far, and each stage runs only while it is 0. An empty text or a
  // failed stage skips the rest but still reaches the write-back and the rename.
  LmStatus first = call.setSpan();
  if (first == 0) {
    first = runMain(call, g2p_bases.main);
    if (first == 0) first = runSet(call, g2p_bases.second, kSecondNotation);
    if (first == 0) {
      G2pBinding& b = call.binding();
      // Set 6 starts with the result of set 5 in both tiers, replacing what tier 2 held from the
      // earlier runs.
      for (unsigned p = b.start; p <= b.end; ++p) call.tier(2)[p - 1] = call.tier(1)[p - 1];
      first = runSet(call, g2p_bases.second, kSecondClean);
    }
    if (first == 0) cleanTier1(call);
  }
  call.writeBack();  // before the rename: the binding names channel 8
  // An older result is removed first, so that channel 14 holds this call's text.
  if (exists(rec, 14)) ldr_DeleteChannel(rec, 14);
  ldr_RenameChannel(rec, LDR_CH_PHONE, 14);
  if (lm_Failed(first)) return first;
  // A failure has already been returned, so a conversion warning comes next and outranks the
  // empty-text status.
  return warning ? warning : first;
}
