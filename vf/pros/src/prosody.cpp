// The prosody stage: binds channels 8, 7, 9, 10, 16 and 12 to the work tiers and runs the
// voice font's rule base over the phone string.
#include "pros/prosody.h"

#include <cstring>

#include "lm/services.h"
#include "rules_vf_prosodyBase.h"

// Runs the prosody rules directly on a record's channel buffers, which serve as the rule engine's
// work tiers, so no result is copied back. pros_ObjOpen allocates the context, tier record and
// plan once and pros_ToEpt reuses them, so an object can work on only one record at a time. Each
// run fetches the channels, grows them to tier size, applies the rules and gives tiers and counts
// one common length.
struct ProsObject {
  void* heap;
  rule_WorkContext* wc;
  rule_TierRecord* tr;
  rule_Plan* plan;  // of the prosody base, kept for every call
  void* dumpInstance;
  const LmDumpInterface* dump;
};

namespace {

// Channel ids in the order of the work tiers 1 to 5.
constexpr int32_t kTiers[5] = {LDR_CH_PHONE, 7, 9, LDR_CH_ANNOTATION, 16};
constexpr uint16_t kRoom = kRuleTierBytes;
// Marking the span puts a boundary two places past its end.
constexpr uint16_t kMaxSpan = kRuleTierLimit - 4;

LdrChannel* get(LdrRecord* rec, int32_t id) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  return ldr_GetChannel(rec, id, &ch, &cap) == 0 ? ch : nullptr;
}

// Every tier channel (and the counts) made to hold a whole work tier before the rules write.
bool makeRoom(LdrRecord* rec, LdrChannel* const* ch, uint16_t len) {
  for (unsigned i = 0; i < 6; ++i) {
    if (ch[i]->capacity < kRoom &&
        ldr_ResizeChannel(rec, ch[i]->id, kRoom) != 0)
      return false;
    // Read after the resize, so that a replaced buffer is not written through an old pointer.
    auto* d = static_cast<uint8_t*>(ch[i]->data);
    uint8_t fill = ch[i]->id == LDR_CH_MARKER_COUNT ? 0 : ' ';
    if (ch[i]->used < kRoom) std::memset(d + ch[i]->used, fill, kRoom - ch[i]->used);
    if (fill == ' ') {
      // len is the phone string's length for every tier: a shorter channel was padded by the fill
      // above, a longer one is cut here.
      d[len] = ' ';
      d[len + 1] = 0;
    }
  }
  return true;
}

}  // namespace

extern "C" {

LmStatus pros_ObjOpen(void* rsrc1, void* rsrc2, void* dumpInstance, const LmDumpInterface* dump,
                      ProsObject** out) {
  LmResource* r = nullptr;
  if (!out) return LM_VF_E_NO_MEMORY;
  *out = nullptr;
  if (InitRsrcFunction(rsrc1, rsrc2, &r) != 0 || !r) return LM_VF_E_NO_MEMORY;
  auto* p = static_cast<ProsObject*>(heap_Calloc(r->heap, 1, sizeof(ProsObject)));
  if (!p) return LM_VF_E_NO_MEMORY;
  // Set before the other allocations, because pros_ObjClose frees a half-built object through it.
  p->heap = r->heap;
  p->wc = static_cast<rule_WorkContext*>(heap_Calloc(r->heap, 1, sizeof(rule_WorkContext)));
  p->tr = static_cast<rule_TierRecord*>(heap_Calloc(r->heap, 1, sizeof(rule_TierRecord)));
  const size_t planBytes = rule_PlanBytes(&vf_prosodyBase);
  void* planMemory = planBytes ? heap_Alloc(r->heap, planBytes) : nullptr;
  p->plan = rule_MakePlan(&vf_prosodyBase, planMemory, planBytes);
  // Without a plan, pros_ObjClose would have no pointer to this block.
  if (!p->plan) heap_Free(r->heap, planMemory);
  // A null plan is a failure only when the rule base asked for plan memory.
  if (!p->wc || !p->tr || (planBytes && !p->plan)) {
    pros_ObjClose(p);
    return LM_VF_E_NO_MEMORY;
  }
  p->dumpInstance = dumpInstance;
  p->dump = dump;
  *out = p;
  return 0;
}

LmStatus pros_ObjClose(ProsObject* p) {
  if (!p) return 0;
  heap_Free(p->heap, p->plan);
  heap_Free(p->heap, p->tr);
  heap_Free(p->heap, p->wc);
  // Last, since the frees above read p->heap.
  heap_Free(p->heap, p);
  return 0;
}

LmStatus pros_ToEpt(ProsObject* p, LdrRecord* rec) {
  if (!p || !rec) return 0;
  const int32_t ids[7] = {7, 9, LDR_CH_ANNOTATION, 16, LDR_CH_MARKER_COUNT, LDR_CH_PHONE, LDR_CH_MARKER};
  LdrChannel* c[7];
  // All seven channels are required; if one is missing, the record stays untouched.
  for (unsigned i = 0; i < 7; ++i)
    if (!(c[i] = get(rec, ids[i]))) return 0;
  const uint16_t len = c[5]->used;
  if (len == 0 || len > kMaxSpan) return 0;
  // Tiers 1-5, then the counts.
  LdrChannel* tiers[6] = {c[5], c[0], c[1], c[2], c[3], c[4]};
  if (!makeRoom(rec, tiers, len)) return 0;

  std::memset(p->tr, 0, sizeof *p->tr);
  for (unsigned t = 0; t < 5; ++t) p->tr->tiers[t] = static_cast<uint8_t*>(tiers[t]->data);
  rule_InitContext(p->wc, p->tr, static_cast<uint8_t*>(tiers[5]->data), &vf_prosodyBase, nullptr);
  rule_UsePlans(p->wc, p->plan, nullptr);
  // act_WriteMarkerNumbers takes its pause values from these records.
  p->wc->markers = c[6]->data;
  p->wc->marker_records = c[6]->used;
  p->wc->record = rec;
  p->wc->heap = p->heap;
  if (!rule_UseMainBase(p->wc)) return 0;
  // Positions count from 1, so five phones span 1 to 5 and sit at indexes 0 to 4. The rules move
  // end: filling "#[]#" with pause 120 gives "#[120]#" and takes it from 4 to 7.
  int16_t start = 1, end = static_cast<int16_t>(len);
  rule_RunMain(p->wc, &start, &end);
  const uint16_t e = static_cast<uint16_t>(end < 0 ? 0 : end);
  for (LdrChannel* ch : tiers) ch->used = e;
  if (p->dump && p->dump->DumpChannels && p->dumpInstance) {
    const int32_t dumped[5] = {LDR_CH_PHONE, 7, 9, LDR_CH_ANNOTATION, 16};
    p->dump->DumpChannels(p->dumpInstance, rec, dumped, 5);
  }
  for (unsigned t = 0; t < 5; ++t) static_cast<uint8_t*>(tiers[t]->data)[e] = 0;
  const auto* phones = static_cast<const char*>(tiers[0]->data);
  // A NUL left inside the span ends the text early: with e at 10 and a NUL at index 7, all six
  // channels get length 7.
  const auto text = static_cast<uint16_t>(strnlen(phones, e));
  for (LdrChannel* ch : tiers) ch->used = text;
  return 0;
}

}  // extern "C"
