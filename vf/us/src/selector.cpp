// The unit selector object and us_ToSeg: channels, parse, search, segment output.
#include "us/selector.h"

#include <cstring>
#include <initializer_list>

#include "lm/services.h"
#include "phones.h"
#include "us/preselect.h"
#include "us/search.h"
#include "us/segout.h"
#include "voiceview.h"

// All blocks come from one heap and belong to the selector; the voice is only borrowed. Lattice,
// candidate list, walk and target are work space reused by every message, so two us_ToSeg calls on
// the same object must not overlap.
struct UsSelector {
  void* heap;
  // Fixed when the object is opened. It sizes the candidate columns and list and is the row stride
  // of the lattice, so changing it later would break all of them.
  uint16_t pruning;
  const VoiceDb* db;
  UsLattice<uint64_t> lattice;
  UsCandidateList list;
  UsWalk* walk;
  UsTarget target;
};

namespace {

void release(UsSelector* us) {
  // Copied first because the last call frees the object that holds it. After a failed open, some
  // of the blocks may be null.
  void* heap = us->heap;
  heap_Free(heap, us->lattice.unit);
  heap_Free(heap, us->lattice.back);
  heap_Free(heap, us->lattice.column[0]);
  heap_Free(heap, us->lattice.column[1]);
  heap_Free(heap, us->list.entry);
  heap_Free(heap, us->walk);
  heap_Free(heap, us);
}

// Grows both lattice arrays; on failure the capacity stays and so does every block the
// capacity describes (a block that did grow is merely larger than needed).
bool growLattice(UsSelector* us, uint32_t diphones) {
  UsLattice<uint64_t>& l = us->lattice;
  if (diphones <= l.capacity) return true;
  // 300 diphones give 300 / 64 * 64 + 64 = 320 columns. The two candidate columns do not depend on
  // the message length and need no growth.
  uint32_t cap = us_GrownCapacity(diphones);
  size_t cells = size_t(cap) * l.pruning;
  void* unit = heap_Realloc(us->heap, l.unit, cells * sizeof(uint32_t));
  if (!unit) return false;
  // Stored at once, since the old block may be gone even if growing the second array fails.
  l.unit = static_cast<uint32_t*>(unit);
  void* back = heap_Realloc(us->heap, l.back, cells * sizeof(uint16_t));
  if (!back) return false;
  l.back = static_cast<uint16_t*>(back);
  // Raised only when both arrays have the new size, because us_Search checks nothing but this
  // number before it writes.
  l.capacity = cap;
  return true;
}

// A channel of `id` with room for `capacity` elements; its data in *data.
LmStatus ensure(LdrRecord* rec, int32_t id, uint16_t capacity, void** data) {
  LdrChannel* ch = nullptr;
  uint16_t have = 0;
  LmStatus st = ldr_GetChannel(rec, id, &ch, &have);
  if (st == LM_LDR_E_ABSENT) st = ldr_AddChannel(rec, id, capacity);
  else if (st == 0 && have < capacity) st = ldr_ResizeChannel(rec, id, capacity);
  if (st != 0) return st;
  // Adding or resizing can change where the data lies, so the pointer is taken from a fresh
  // lookup.
  if ((st = ldr_GetChannel(rec, id, &ch, &have)) != 0) return st;
  *data = ch->data;
  return 0;
}

// Does nothing when the channel is absent, so callers must have created it before.
void setUsed(LdrRecord* rec, int32_t id, uint16_t used) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  if (ldr_GetChannel(rec, id, &ch, &cap) == 0) ch->used = used;
}

// Diphone k of the message, preselected.
class MessageColumns {
 public:
  // Keeps pointers to the selector and the entries, so both must outlive the search.
  MessageColumns(UsSelector* us, const VfEntry* entries, uint16_t count)
      : us_(us), tree_(us->db), entries_(entries), count_(count) {}
  // One column per pair of neighbouring entries. A count of 0 would wrap around, so selectUnits
  // turns away fewer than two entries first.
  uint32_t columns() const { return count_ - 1u; }
  uint32_t column(uint32_t k, UsCandidateList& list, UsColumn* info) {
    // The target is shared scratch space in the selector: every call overwrites it, and it
    // describes diphone k only until the next call.
    UsTarget& t = us_->target;
    const VfEntry& e = entries_[k];
    // The features are computed from the whole entry array at position k, while weights and
    // selectors are copied from entry k alone.
    vf_TargetVector(entries_, count_, static_cast<uint16_t>(k), t.feature);
    std::memcpy(t.weight, e.weights, sizeof t.weight);
    std::memcpy(t.selector, e.selectors, sizeof t.selector);
    *info = {e.symbol, entries_[k + 1].symbol, e.joinWeight};
    return us_Preselect(tree_, t, *us_->walk, list);
  }

 private:
  UsSelector* us_;
  UsVoiceTree tree_;
  const VfEntry* entries_;
  uint16_t count_;
};

// The channels us_ToSeg writes, made to hold a message of n phone bytes.
struct Channels {
  uint8_t *symbol, *plosive, *counts, *entryCounts;
  // The segment output reads these same 16 bits as signed, so a value above 32767 counts as
  // negative there and requests no pause.
  uint16_t* number;
  uint32_t* unit;
};

LmStatus bindChannels(LdrRecord* rec, uint16_t n, Channels* c) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  // Read before the channel is resized: it tells how many count bytes the caller supplied. With 6
  // counts for 10 phone bytes, bytes 6 to 9 are cleared below.
  uint16_t oldCounts = ldr_GetChannel(rec, LDR_CH_MARKER_COUNT, &ch, &cap) == 0 ? ch->used : 0;
  void *sym = nullptr, *spare = nullptr, *num = nullptr, *unit = nullptr, *plos = nullptr,
       *counts = nullptr, *entryCounts = nullptr;
  LmStatus st;
  // The number of entries is not known before parsing, so the phone byte count n serves as the
  // size, with one less for the units.
  if ((st = ensure(rec, US_CH_SYMBOL, n, &sym)) != 0 ||
      (st = ensure(rec, US_CH_SPARE, n, &spare)) != 0 ||
      (st = ensure(rec, US_CH_MARKER_NUMBER, n, &num)) != 0 ||
      (st = ensure(rec, LDR_CH_UNIT, n ? static_cast<uint16_t>(n - 1) : 0, &unit)) != 0 ||
      (st = ensure(rec, US_CH_PLOSIVE, n, &plos)) != 0 ||
      (st = ensure(rec, LDR_CH_MARKER_COUNT, n, &counts)) != 0 ||
      (st = ensure(rec, US_CH_ENTRY_MARKERS, n, &entryCounts)) != 0)
    return st;
  // Phone bytes without a count of their own carry no markers.
  if (oldCounts < n) std::memset(static_cast<uint8_t*>(counts) + oldCounts, 0, n - oldCounts);
  *c = {static_cast<uint8_t*>(sym), static_cast<uint8_t*>(plos), static_cast<uint8_t*>(counts),
        static_cast<uint8_t*>(entryCounts), static_cast<uint16_t*>(num),
        static_cast<uint32_t*>(unit)};
  return 0;
}

// Parse, search and segment output over the message's work arrays.
LmStatus selectUnits(UsSelector* us, LdrRecord* rec, VfEntry* entries, uint16_t n,
                     uint8_t* phones, const Channels& c) {
  // Goes in as the raw byte count and comes back as the length then recorded for both the phones
  // and their marker counts, which keeps the two channels in step.
  uint16_t length = n, count = 0;
  if (!vf_ParsePhones(phones, c.counts, &length, &us->db->p, entries, &count))
    return LM_US_E_PHONES_REJECTED;
  setUsed(rec, LDR_CH_PHONE, length);
  setUsed(rec, LDR_CH_MARKER_COUNT, length);
  // The segment output reads channels, not entries, and the entry array is freed before it runs,
  // so whatever it needs is copied out here.
  for (uint16_t i = 0; i < count; ++i) {
    c.symbol[i] = entries[i].symbol;
    c.number[i] = entries[i].markerNumber;
    c.plosive[i] = entries[i].plosive;
    c.entryCounts[i] = entries[i].markerCount;
  }
  // A string that cleaned down to its boundaries has no diphone to choose a unit for.
  if (count < 2 || (count == 2 && c.symbol[0] == '#' && c.symbol[1] == '#'))
    return LM_US_E_EMPTY_MSG;
  // Must precede the search, which returns false when the message has more columns than the
  // lattice.
  if (!growLattice(us, count - 1u)) return LM_US_E_NO_MEMORY;
  MessageColumns cols(us, entries, count);
  UsVoiceUnits voice(us->db);
  if (!us_Search(voice, cols, us->list, us->lattice, c.unit)) return LM_US_E_FAILED;
  // Set only after a successful search. us_ToSeg reads the entry count back from the symbol
  // channel.
  for (int32_t id : {US_CH_SYMBOL, US_CH_SPARE, US_CH_MARKER_NUMBER, US_CH_PLOSIVE, US_CH_ENTRY_MARKERS})
    setUsed(rec, id, count);
  setUsed(rec, LDR_CH_UNIT, static_cast<uint16_t>(count - 1));
  return 0;
}

}  // namespace

extern "C" {

// Once out itself is accepted, it is null after every failure, so a caller never sees a half-built
// object.
LmStatus us_ObjOpen(void* rsrc1, void* rsrc2, uint16_t pruning, uint16_t latticeCapacity,
                    const VoiceDb* voice, UsSelector** out) {
  if (!out) return LM_US_E_INVALID_ARG;
  *out = nullptr;
  LmResource* r = nullptr;
  LmStatus st = InitRsrcFunction(rsrc1, rsrc2, &r);
  if (st != 0) return st;
  if (!r || !voice) return LM_US_E_INVALID_ARG;
  // 0 would leave no room for a candidate; a huge value would ask for a huge lattice.
  if (pruning == 0) pruning = US_PRUNING_DEFAULT;
  // Bounds the memory: the default 250 columns at 500 candidates make 125,000 cells, 500,000 bytes
  // of unit numbers and 250,000 of back pointers. The limit also lets row numbers fit the 16-bit
  // back pointers.
  if (pruning > US_PRUNING_MAX) pruning = US_PRUNING_MAX;
  if (latticeCapacity == 0) latticeCapacity = US_LATTICE_COLUMNS;
  auto* us = static_cast<UsSelector*>(heap_Calloc(r->heap, 1, sizeof(UsSelector)));
  if (!us) return LM_US_E_NO_MEMORY;
  us->heap = r->heap;
  us->pruning = pruning;
  us->db = voice;
  size_t cells = size_t(latticeCapacity) * pruning;
  UsLattice<uint64_t>& l = us->lattice;
  l.pruning = pruning;
  l.unit = static_cast<uint32_t*>(heap_Alloc(r->heap, cells * sizeof(uint32_t)));
  l.back = static_cast<uint16_t*>(heap_Alloc(r->heap, cells * sizeof(uint16_t)));
  for (auto& c : l.column)
    c = static_cast<UsCandidateRecord<uint64_t>*>(
        heap_Alloc(r->heap, pruning * sizeof(UsCandidateRecord<uint64_t>)));
  us->list.entry = static_cast<UsCandidate*>(heap_Alloc(r->heap, (pruning + 1u) * sizeof(UsCandidate)));
  us->list.pruning = pruning;
  us->walk = static_cast<UsWalk*>(heap_Alloc(r->heap, sizeof(UsWalk)));
  // All allocations are tried first and checked together, so one release covers any mix of
  // successes and failures.
  if (!l.unit || !l.back || !l.column[0] || !l.column[1] || !us->list.entry || !us->walk) {
    release(us);
    return LM_US_E_NO_MEMORY;
  }
  l.capacity = latticeCapacity;
  us->walk->nodes = 0;
  *out = us;
  return 0;
}

LmStatus us_ObjClose(UsSelector* us) {
  if (us) release(us);
  return 0;
}

// Chooses the units with a temporary entry array, then writes the segments from the channels
// alone. On failure the record may already hold resized or partly written channels.
LmStatus us_ToSeg(UsSelector* us, LdrRecord* rec) {
  if (!us) return LM_US_E_INVALID_ARG;
  LdrChannel* phone = nullptr;
  uint16_t cap = 0;
  LmStatus st = ldr_GetChannel(rec, LDR_CH_PHONE, &phone, &cap);
  if (st != 0) return st;
  // A used count beyond the capacity is cut back, so parsing never reads past the phone data.
  const uint16_t n = phone->used < phone->capacity ? phone->used : phone->capacity;
  Channels c{};
  if ((st = bindChannels(rec, n, &c)) != 0) return st;
  // An empty message still asks for one entry, so a null result can only mean that memory ran out.
  auto* entries = static_cast<VfEntry*>(heap_Alloc(us->heap, (n ? n : 1) * sizeof(VfEntry)));
  if (!entries) return LM_US_E_NO_MEMORY;
  st = selectUnits(us, rec, entries, n, static_cast<uint8_t*>(phone->data), c);
  uint16_t count = 0;
  if (st == 0) {
    LdrChannel* ch = nullptr;
    ldr_GetChannel(rec, US_CH_SYMBOL, &ch, &cap);
    count = ch->used;
  }
  // Freed before the status is looked at, so failed messages release it too.
  heap_Free(us->heap, entries);
  if (st != 0) return st;
  UsVoiceUnits voice(us->db);
  // selectUnits has made sure of at least two entries, the minimum for one unit.
  return us_WriteSegments(voice, rec, count);
}

uint16_t us_Pruning(const UsSelector* us) { return us->pruning; }
uint32_t us_LatticeCapacity(const UsSelector* us) { return us->lattice.capacity; }
uint64_t us_NodesVisited(const UsSelector* us) { return us->walk->nodes; }

}  // extern "C"
