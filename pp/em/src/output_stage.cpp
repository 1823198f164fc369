/*
 * Turns the upstream stage's text and markers into chunks of limited size and gives them an
 * anchor, a record of the input range they stand for. Process sets up a text on its first call,
 * then repeats build until a pass yields a chunk, the end or an error. A pass takes text left over
 * in the work buffers or, if none is left, new upstream text; cut then moves what lies behind a
 * cutting marker back, and buildAnchor works out the input range. Marker positions count from the
 * start of the whole output, so text added or dropped here must also be booked in adjust_.
 */
#include "output_stage.h"

#include <cstring>

namespace em {

namespace {

// These markers end a chunk wherever they stand. At the chunk's first byte they still cut, and the
// chunk's own text is then put back as pending.
bool cutsAlways(int id) {
  return id == 6 || id == 8 || id == 9 || id == 21 || id == 26 || id == 27 || id == 29 || id == 35;
}
// At the chunk's first byte these count as already placed; cutting there again would make no
// progress.
bool cutsUnlessAtStart(int id) { return id == 2 || id == 20 || id == 25 || id == 34; }
bool isSequenceId(int id) { return id == 5 || id == 11 || id == 12 || id == 19 || id == 22; }

}  // namespace

OutputStage::OutputStage() : Stage(0) {}

OutputStage::~OutputStage() { endText(); }

int OutputStage::Open(const void* const* table, void* const* users, uint32_t count) {
  // Cleared first, so that a failing base Open leaves no service pointers from an earlier one
  // behind.
  nodeAlloc_ = nullptr;
  chainRelease_ = nullptr;
  int r = Stage::Open(table, users, count);
  if (r != 0) return r;
  atEndFlag_ = 1;
  r = SetChunkSize(n_);
  nodeAlloc_ = serviceFn<NodeAllocFn>(table, kStNodeAlloc);
  nodeUser_ = users[kStNodeAlloc];
  chainRelease_ = serviceFn<ChainReleaseFn>(table, kStChainRelease);
  releaseUser_ = users[kStChainRelease];
  if (!nodeAlloc_ || !chainRelease_ || !alloc_.complete()) {
    state_ = kStateCreated;
    return kNotOpened;
  }
  return r;
}

int OutputStage::resize(uint32_t size) {
  auto* t = static_cast<uint8_t*>(alloc_.resize(workText_, size));
  // Each new pointer is stored before the next request, so the cleanup below releases the current
  // blocks. After a failure both buffers are gone and workCap_ is 0, which keeps the pair in step.
  if (t) workText_ = t;
  auto* a = t ? static_cast<uint8_t*>(alloc_.resize(workAnnot_, size)) : nullptr;
  if (a) workAnnot_ = a;
  if (!t || !a) {
    alloc_.release(workText_);
    alloc_.release(workAnnot_);
    workText_ = workAnnot_ = nullptr;
    workCap_ = 0;
    return kNoMemory;
  }
  workCap_ = size;
  return kOk;
}

// Upstream is asked for four fifths of the size, and if it reports another value the own size is
// worked back from that. For 1000 it is asked for 800; if it then reports 400, n_ becomes 500.
// Size 1 fails because 1 * 4 / 5 is 0.
int OutputStage::SetChunkSize(uint16_t size) {
  uint32_t v = size;
  if (v * 4 / 5 == 0) return kFailed;
  if (v > kPoolMaxSize) v = kPoolMaxSize;
  if (upstream_) {
    int r = upstream_->SetChunkSize(uint16_t(v * 4 / 5));
    if (r == kFailed) return r;
    uint16_t s = 0;
    if (upstream_->GetChunkSize(&s) == 0 && s != v * 4 / 5) {
      v = uint32_t(s) * 5 / 4;
      if (v == 0) return kFailed;
    }
  }
  // Only existing buffers are resized here, since startText allocates missing ones from n_. n_
  // changes after the resize, so a failure leaves the old size in force.
  if (v != n_ && (workText_ || workAnnot_)) {
    int r = resize(v);
    if (r != 0) return r;
  }
  n_ = uint16_t(v);
  return kOk;
}

int OutputStage::ResetChunkSize() {
  n_ = 1024;
  return kOk;
}

int OutputStage::GetParam(uint32_t id, void** result, uint32_t* resultSize, AllocFn alloc,
                          void* allocUser) {
  if (id == kParamReadMode) {
    if (state_ == kStateFailed) return kFailed;
    return putParamResult(&readMode_, 4, result, resultSize, alloc, allocUser);
  }
  return Stage::GetParam(id, result, resultSize, alloc, allocUser);
}

int OutputStage::SetParam(uint32_t id, const void* value, uint32_t size) {
  if (id != kParamReadMode) return Stage::SetParam(id, value, size);
  if (state_ == kStateProcessing) return kNotAllowed;
  if (!value || !upstream_) return kFailed;
  // Upstream decides first; the local copy changes only if it accepts, so both hold the same mode.
  // A value shorter than four bytes leaves the remaining bytes zero.
  int r = upstream_->SetParam(id, value, size);
  if (r == 0) {
    int32_t v = 0;
    std::memcpy(&v, value, size < 4 ? size : 4);
    readMode_ = v;
  }
  return r;
}

void OutputStage::endText() {
  alloc_.release(workText_);
  alloc_.release(workAnnot_);
  // Null pointers make startText allocate again for the next text.
  workText_ = workAnnot_ = nullptr;
  workCap_ = 0;
  pendingList_.releaseAll();
  pending_ = 0;
}

int OutputStage::Abort() {
  if (state_ == kStateProcessing) {
    endText();
    state_ = kStateEnding;
  }
  atEndFlag_ = 1;
  state_ = kStateReady;
  return kOk;
}

int OutputStage::ResetAll() {
  int r = Abort();
  classMode_ = 1;
  spell_ = 0;
  // startText does not touch the read mode, so a mode set by SetParam or by a marker in the text
  // lasts into later texts until this reset.
  readMode_ = kReadSentence;
  classOpen_ = 0;
  return r;
}

int OutputStage::AtEnd() {
  if (!atEndFlag_) return 0;
  if (state_ != kStateReady) return 1;
  // The upstream answer is kept. Once it is 0, this method goes on returning 0 until Abort or Open
  // sets the flag again.
  atEndFlag_ = upstream_ ? upstream_->AtEnd() : 1;
  return atEndFlag_ ? 1 : 0;
}

int OutputStage::startText() {
  pendingList_.init();
  pendingList_.configure(nodeAlloc_, nodeUser_, chainRelease_, releaseUser_, alloc_);
  pendingList_.setTypeMask(mask_);
  // Runs before the state changes, so after a failed allocation the stage is still ready and the
  // next Process call starts the text anew.
  if ((!workText_ || !workAnnot_) && resize(n_) != 0) return kNoMemory;
  ended_ = 0;
  pending_ = 0;
  coveredStart_ = coveredEnd_ = chunkStart_ = maxInputEnd_ = 0;
  adjust_ = 0;
  classMode_ = 1;
  spell_ = addrOpen_ = classOpen_ = 0;
  const uint8_t tmpl[4] = {1, 36, 0, 0};
  std::memcpy(anchorTemplate_, tmpl, 4);
  state_ = kStateProcessing;
  return kOk;
}

int OutputStage::Process(void* user, PoolBuffer** slots, uint32_t* slotCount, uint32_t maximum,
                         MarkerList* L, uint32_t offset) {
  if (!slotCount || *slotCount < 2 || !L) return kFailed;
  if (state_ == kStateEnding) {
    state_ = kStateReady;
    return kStageEnd;
  }
  if (state_ == kStateReady) {
    int r = startText();
    if (r != 0) return r;
  }
  if (state_ != kStateProcessing) return kFailed;
  for (;;) {
    int r = build(user, slots, slotCount, maximum, L, offset);
    // 1 means that the pass found nothing worth delivering; its input range has been noted and the
    // next pass carries on from there.
    if (r != 1) return r;
  }
}

int OutputStage::build(void* user, PoolBuffer** slots, uint32_t* slotCount, uint32_t m,
                       MarkerList* L, uint32_t o) {
  const uint32_t k = m < n_ ? m : n_;
  // 2: the text is over.
  if (ended_ && pending_ == 0 && coveredStart_ == coveredEnd_) {
    endText();
    state_ = kStateReady;
    return kStageEnd;
  }
  // 3: two buffers for text and annotation.
  if (!slots[0] || !slots[1]) {
    if (pool_) pool_->put(slots, *slotCount);
    // The sum is formed in 64 bits, so a large offset cannot wrap around and pass the size test.
    if (!pool_ || uint64_t(m) + o > kPoolMaxSize || pool_->get(slots, m + o, 2) != 0)
      return kFailed;
  }
  *slotCount = 2;
  Chunk c{};
  c.q = chunkStart_;
  c.k = k;
  // 4: new text from stage D, or the text left over from the last chunk.
  if (pending_ == 0 && !ended_) {
    // Markers kept from earlier are parked in L, so that upstream fills an empty list. On an error
    // they are put back in front; on success the new ones are joined behind them.
    L->takeOver(&pendingList_);
    slots[0]->length = slots[1]->length = 0;
    uint32_t count = 2;
    int r = upstream_ ? upstream_->Process(upstreamUser_, slots, &count, k * 4 / 5, &pendingList_, o)
                      : kFailed;
    if (r == kStageEnd) {
      if (coveredStart_ == coveredEnd_ && L->empty()) {
        pendingList_.releaseAll();
        endText();
        state_ = kStateReady;
        return kStageEnd;
      }
      // The pass goes on without text, because parked markers or uncovered input still have to
      // reach the host.
      ended_ = 1;
      if (slots[0]) slots[0]->length = 0;
      if (slots[1]) slots[1]->length = 0;
    } else if (r != 0) {
      pendingList_.prependList(L);
      return r;
    } else if (count < 2 || !slots[0] || !slots[1]) {
      pendingList_.prependList(L);
      return kFailed;
    } else {
      MarkerList tmpl;
      tmpl.copySettings(pendingList_);
      // Marker 32 is meant for this stage: its value replaces the four template bytes, the second
      // of which buildAnchor uses, and the marker itself is dropped.
      if (pendingList_.takeFirstOfId(32, &tmpl)) {
        uint32_t v = uint32_t(tmpl.head()->value);
        std::memcpy(anchorTemplate_, &v, 4);
        tmpl.releaseAll();
      }
      // Upstream counts positions in its own text. If two bytes were added here earlier, its
      // position 100 is 102 in this output. This comes before the lists are joined, as the parked
      // markers have already been shifted.
      if (adjust_) pendingList_.shiftFrom(0, adjust_);
    }
    L->appendList(&pendingList_);
    pendingList_.takeOver(L);
  } else {
    L->releaseAll();
    uint32_t room0 = slots[0]->capacity > o ? slots[0]->capacity - o : 0;
    uint32_t room1 = slots[1]->capacity > o ? slots[1]->capacity - o : 0;
    uint32_t room = room0 < room1 ? room0 : room1;
    if (room > k) room = k;
    // With 300 bytes pending and room for 200, 200 go out and the other 100 slide to the front of
    // the work buffers.
    uint32_t take = pending_ < room ? pending_ : room;
    std::memcpy(slots[0]->data() + o, workText_, take);
    std::memcpy(slots[1]->data() + o, workAnnot_, take);
    // What does not fit waits for the next chunk.
    std::memmove(workText_, workText_ + take, pending_ - take);
    std::memmove(workAnnot_, workAnnot_ + take, pending_ - take);
    slots[0]->length = slots[1]->length = uint16_t(take);
    // What did not fit stays pending, in front of anything a cut keeps.
    pending_ = uint16_t(pending_ - take);
  }
  c.text = slots[0]->data() + o;
  c.annot = slots[1]->data() + o;
  uint32_t room0 = slots[0]->capacity > o ? slots[0]->capacity - o : 0;
  uint32_t room1 = slots[1]->capacity > o ? slots[1]->capacity - o : 0;
  c.room = room0 < room1 ? room0 : room1;
  c.t = slots[0]->length;
  if (c.t > c.room) c.t = c.room;

  // 5: only the input covered by nothing is left.
  if (ended_ && c.t == 0 && pendingList_.empty() && coveredEnd_ > coveredStart_) {
    if (L->prependAnchor(coveredStart_, coveredEnd_ - coveredStart_, c.q, 0, 0) != 0) {
      L->releaseAll();
      return kFailed;
    }
    coveredEnd_ = coveredStart_;
    return kOk;
  }
  // 6: a class or an address left open by the last chunk.
  const bool spellAtStart = spell_ != 0;
  const bool classOpenAtStart = classOpen_ != 0;
  if (c.t > 0) {
    // A class mode left over is written as a marker 22 at the first byte and then set back to 1.
    // Without text it waits for a later chunk.
    if (classMode_ != 1) {
      uint32_t v = classMode_ == 2 ? 0 : classMode_ == 3 ? '+' : classMode_ == 4 ? '~' : 0xFF;
      pendingList_.addById(22, false, c.q, 0, uintptr_t(v));
      classMode_ = 1;
    }
    if (addrOpen_) {
      int id = 5;
      pendingList_.rewind();
      int64_t at = pendingList_.find(0, &id, 0);
      if (at != int64_t(c.q)) {
        pendingList_.addById(5, false, c.q, 0, uintptr_t(1));
        addrOpen_ = 0;
      }
    }
  }
  // 7-10: where this chunk has to end.
  bool lone = false;
  int r = cut(c, L, &lone);
  if (r != 0) return r;
  // 11: the anchor.
  r = buildAnchor(c, L);
  if (r != 0) return r;
  // 12: blanks at the end of text that has no markers left wait for nothing.
  if (pending_ && pendingList_.empty()) {
    uint32_t p = pending_;
    while (p > 0 && workText_[p - 1] == ' ') --p;
    // Upstream's positions include the dropped blanks. If two are cut off, later markers must land
    // two positions earlier. The pending list is empty here, so no kept marker needs moving.
    adjust_ -= int32_t(pending_ - p);
    pending_ = uint16_t(p);
  }
  // 13: markers the host does not get.
  for (int id : {2, 3, 36, 10, 33, 31, 13}) L->removeId(id);
  if (!(mask_ & 2)) L->removeId(1);
  *slotCount = 2;
  // 14-16.
  wordLimit(c, L);
  inlineSequences(c, L);
  Node* anchor = L->head();
  const uint32_t sub = anchor && anchor->type == 1 ? uint32_t(anchor->value) & 0xFF : 0xFFu;
  classBorder(c, L, c.t > 0);
  // 18: a chunk without text and without anything to say is not delivered.
  if (c.t == 0) {
    anchor = L->head();
    bool quiet = !anchor;
    if (anchor && anchor->type == 1 && !anchor->next) {
      uint32_t v = uint32_t(anchor->value);
      quiet = (v & 0xFF) == 0 || ((v & 0xFF) == 1 && (v >> 16) == 0);
    }
    if (quiet) {
      // Only coveredEnd_ moves, so the swallowed input is not lost: the next delivered anchor
      // still starts at coveredStart_ and takes it in.
      if (anchor && anchor->type == 1) coveredEnd_ = anchor->srcPos + anchor->srcLen;
      L->releaseAll();
      slots[0]->length = slots[1]->length = 0;
      return 1;
    }
  }
  // 19: the anchor covers the input from where the last one ended.
  anchor = L->head();
  if (anchor && anchor->type == 1) {
    // Delivered ranges join without gap or overlap. If the last one ended at 10 and this anchor
    // says 12 with length 5, it becomes 10 with length 7, and the next starts at 17.
    uint32_t end = anchor->srcPos + anchor->srcLen;
    if (end < coveredStart_) end = coveredStart_;
    anchor->srcPos = coveredStart_;
    anchor->srcLen = end - coveredStart_;
    coveredStart_ = coveredEnd_ = end;
  }
  // 20, 21.
  if (sub == 1) reopenClass(c, L, classOpenAtStart);
  spellPrefix(c, L, spellAtStart);
  // 17: the anchor spans the chunk.
  anchor = L->head();
  if (anchor && anchor->type == 1) {
    // Set after the steps that receive the chunk by reference, since they may change its length.
    anchor->outPos = c.q;
    anchor->outLen = c.t;
  }
  chunkStart_ += c.t;
  slots[0]->length = slots[1]->length = uint16_t(c.t);
  (void)lone;
  (void)user;
  return kOk;
}

// Marker positions stay valid, because the moved text comes out again at the same output
// positions. With 100 bytes in the chunk, 20 pending and a cut at 60, 40 bytes go in front of the
// 20 and the chunk keeps 60.
void OutputStage::keepPending(Chunk& c, uint32_t from, bool front) {
  // The text from `from` to the chunk's end goes in front of (or becomes) the pending text.
  if (from >= c.t) return;
  uint32_t len = c.t - from;
  if (uint32_t(pending_) + len > workCap_) {
    auto* t = static_cast<uint8_t*>(alloc_.resize(workText_, pending_ + len));
    if (t) workText_ = t;
    auto* a = t ? static_cast<uint8_t*>(alloc_.resize(workAnnot_, pending_ + len)) : nullptr;
    if (a) {
      workAnnot_ = a;
      // Raised only when both buffers have grown, so it is a size that both can hold.
      workCap_ = pending_ + len;
    } else {
      len = workCap_ > pending_ ? workCap_ - pending_ : 0;   // only without memory
    }
  }
  if (front || pending_ == 0) {
    std::memmove(workText_ + len, workText_, pending_);
    std::memmove(workAnnot_ + len, workAnnot_, pending_);
    std::memcpy(workText_, c.text + from, len);
    std::memcpy(workAnnot_, c.annot + from, len);
  } else {
    std::memcpy(workText_ + pending_, c.text + from, len);
    std::memcpy(workAnnot_ + pending_, c.annot + from, len);
  }
  pending_ = uint16_t(pending_ + len);
  c.t = from;
}

// Walks the markers in order and stops at the first that must end the chunk. If none does, the
// whole text and all markers go out together. The walk also updates spell_ and readMode_ from
// markers 13.
int OutputStage::cut(Chunk& c, MarkerList* L, bool* lone) {
  uint32_t x = 0;
  Node* at = nullptr;
  for (Node* n = pendingList_.head(); n; n = n->next) {
    const int id = markerId(n);
    const uint32_t P = n->outPos;
    const uint32_t v = markerReadValue(n);
    if (cutsAlways(id)) {
      at = n;
    } else if (cutsUnlessAtStart(id)) {
      if (P != c.q) at = n;
    } else if (id == 13) {
      // Values 5 and 6 switch spelling off and on without a cut. Other values cut unless they
      // stand at the chunk's first byte, so a mode from 0 to 3 takes effect at the start of the
      // next chunk.
      if (v == 5 || v == 6) spell_ = v == 6;
      else if (P == c.q) {
        if (v <= 3) readMode_ = int32_t(v);
      } else {
        at = n;
      }
    } else if (isSequenceId(id)) {
      // The sequences take space in the chunk too. With a limit of 200, 190 bytes of text and
      // sequences of 6 and 8, the first gives 196 and fits; the second gives 204 and cuts.
      x += sequenceLength(c, n);
      // At the chunk's start a cut would give back the same text for ever.
      if (c.t + x > c.k && P > c.q) at = n;
    }
    if (at) break;
  }
  if (!at) {
    L->appendList(&pendingList_);
    return kOk;
  }
  const uint32_t P = at->outPos;
  if (P > c.q) {
    // For a chunk starting at 100 with 50 bytes and a marker at 130, 30 bytes stay and 20 go back.
    // The marker remains pending and then stands at the start of the next chunk.
    uint32_t i = P - c.q;
    if (i < c.t) keepPending(c, i, true);
    MarkerList before;
    before.copySettings(pendingList_);
    pendingList_.splitBelow(P, &before);
    L->appendList(&before);
    return kOk;
  }
  // Cut at the chunk's start by a marker that must begin a chunk.
  const int id = markerId(at);
  keepPending(c, 0, true);
  pendingList_.takeUpToId(id, L);
  // Inline-sequence markers at this position belong to the next chunk's text.
  MarkerList back;
  back.copySettings(pendingList_);
  for (Node* n = L->head(); n;) {
    Node* next = n->next;
    if (n != L->head() && n->outPos == P && isSequenceId(markerId(n))) {
      L->unlink(n);
      back.appendNode(n);
    }
    n = next;
  }
  pendingList_.prependList(&back);
  Node* cm = L->head();
  if (L->count() > 1) {
    L->unlink(cm);
    MarkerList one;
    one.copySettings(pendingList_);
    one.appendNode(cm);
    pendingList_.prependList(&one);
    return kOk;
  }
  *lone = true;
  if (id == 6) {
    if (c.room < 2) return kOk;
    c.text[0] = 'A';
    c.text[1] = uint8_t(markerReadValue(cm));
    c.annot[0] = c.annot[1] = '~';
    c.t = 2;
    // The two bytes written here push all later text back, so both the markers still to come and
    // those already pending move by 2.
    adjust_ += 2;
    pendingList_.shiftFrom(0, 2);
  } else if (id == 29) {
    const char* s = cm->str ? cm->str : "";
    uint32_t len = uint32_t(std::strlen(s));
    if (len > c.room) len = c.room;
    std::memcpy(c.text, s, len);
    std::memset(c.annot, '~', len);
    c.t = len;
    // Read before the node is removed, as the new anchor takes over its input range.
    uint32_t inPos = cm->srcPos, inLen = cm->srcLen;
    L->removeNode(cm);
    if (L->prependAnchor(inPos, inLen, c.q, len, 2) != 0) {
      L->releaseAll();
      return kFailed;
    }
  }
  return kOk;
}

int OutputStage::buildAnchor(Chunk& c, MarkerList* L) {
  // A boundary marker (id 33) shares the anchor's type but is removed below, so it cannot stand
  // for the chunk's anchor.
  if (L->head() && L->head()->type == 1 && markerId(L->head()) != 33) return kOk;
  // Local copies: markers 13 in this chunk affect only the range worked out here, not the stage's
  // own state.
  int mode = readMode_;
  bool spell = spell_ != 0;
  for (Node* n = L->head(); n; n = n->next) {
    if (markerId(n) != 13) continue;
    uint32_t v = markerReadValue(n);
    if (v <= 3) mode = int(v);
    else if (v == 5 || v == 6) spell = v == 6;
  }
  uint32_t e = c.t;
  while (e > 0 && c.text[e - 1] == ' ') --e;
  const bool blank = e == 0;
  if (blank && c.t) {
    MarkerList::setAll(L->head(), c.q, 0);
    // A chunk of blanks only loses its text. Three blanks lower adjust_ by 3 and pull the pending
    // markers back by 3, so that they still meet their text.
    adjust_ -= int32_t(c.t);
    pendingList_.shiftFrom(0, -int64_t(c.t));
    c.t = 0;
  } else if (blank) {
    MarkerList::setAll(L->head(), c.q, 0);
  }
  // With the initial template this is 36 * 256 + 1 = 9217 for a chunk with text and 9216 for a
  // blank one. build reads the low byte to tell the two apart.
  uint32_t value = uint32_t(anchorTemplate_[1]) * 256 + (blank ? 0 : 1);
  const uint32_t s = coveredStart_;
  uint32_t end = s;
  Node* first = pendingList_.head();
  // Input up to the next pending marker belongs to this chunk: from 10 to a marker at 25 gives
  // length 15. Without such a marker the furthest end among the chunk's own markers counts.
  if (first && first->srcPos > s) {
    end = first->srcPos;
  } else {
    for (Node* n = L->head(); n; n = n->next) {
      uint32_t ne = n->srcPos + n->srcLen;
      // While spelling, a type 2 marker counts for just one input position, so the range does not
      // run ahead to the end of its whole span.
      if (n->type == 2 && (mode == kReadSpell || spell) && n->srcLen != 0) ne = n->srcPos + 1;
      if (ne > end) end = ne;
    }
  }
  // The end never falls back behind an earlier one, even if the markers point to earlier input.
  if (end < maxInputEnd_) end = maxInputEnd_;
  if (s == 0 && end < 1) end = 1;
  maxInputEnd_ = end;
  if (L->prependAnchor(s, end - s, c.q, c.t, value) != 0) {
    L->releaseAll();
    return kFailed;
  }
  return kOk;
}

}  // namespace em
