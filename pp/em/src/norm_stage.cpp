/*
 * Pulls text piece by piece from upstream, feeds it to the normaliser client and hands out one
 * collected chunk per Process call. Two states steer this: state_ follows the stage through ready,
 * processing, ending and failed, while dstate_ follows the driver, with 3 asking the scanner for a
 * piece, 1 collecting from the client, 2 flushing held-back markers, 0 idle and negative values
 * refusing work. produce loops over the driver states until a chunk is there, and Process then
 * fits it to the caller's buffers and carries the rest over. Markers travel beside the text in
 * lists that are re-based whenever positions change. Open has to succeed before the first pull.
 */
#include "norm_stage.h"

#include <cstring>

#include "stage_factory.h"

namespace em {

PlainPieceScanner::~PlainPieceScanner() { alloc_.release(buffer_); }

int PlainPieceScanner::bindInput(UpstreamReader* reader, const Allocator& a) {
  in_ = reader;
  // The buffer is allocated at the first bind and kept, so a later bind only swaps the reader and
  // the allocator that releases the buffer stays the one that made it.
  if (!buffer_) {
    alloc_ = a;
    buffer_ = static_cast<PoolBuffer*>(a.allocate(sizeof(PoolBuffer) + kScanWindow));
    if (!buffer_) return kFailed;
    *buffer_ = PoolBuffer{uint16_t(kScanWindow), 0, 0};
  }
  return in_ ? kOk : kFailed;
}

int PlainPieceScanner::step(uint8_t* window, uint32_t capacity, uint32_t* produced,
                            MarkerList* markers) {
  *produced = 0;
  if (!in_ || !buffer_) return kFailed;
  buffer_->length = 0;
  in_->read(&buffer_, capacity < kScanWindow ? capacity : kScanWindow, 0, markers);
  if (in_->failed()) return kFailed;
  const uint32_t n = in_->lastCount();
  // Zero bytes mean the end of the text or, while the reader is not at its end, input still
  // pending; the two need different codes because produce closes the feed only for the first.
  if (n == 0) return in_->atEnd() ? kStageEnd : -2;
  std::memcpy(window, buffer_->data(), n);
  *produced = n;
  return 16;   // an ordinary piece of text
}

NormalisationStage::NormalisationStage(PieceScanner* scanner, const Allocator& a)
    : PlainMaskStage(0), driverAlloc_(a), scanner_(scanner) {
  // Without a scanner the stage starts out failed, so startText, Abort and SetParam refuse before
  // they reach the null pointer.
  if (!scanner_) state_ = kStateFailed;
}

NormalisationStage::~NormalisationStage() {
  own_.releaseAll();
  carryMarks_.releaseAll();
  pending_.releaseAll();
  scanList_.releaseAll();
  deleteOwned(scanner_);
}

// A count of 0 only forgets the kept table and leaves state_ alone. A short table or one without a
// client puts the stage back to created, from which startText answers kNotOpened.
int NormalisationStage::Open(const void* const* table, void* const* users, uint32_t count) {
  kept_ = 0;
  std::memset(table_, 0, sizeof table_);
  std::memset(users_, 0, sizeof users_);
  if (count == 0) return kOk;
  if (count < kStageTableSize || !table[kStClient]) {
    state_ = kStateCreated;
    return kNotOpened;
  }
  int r = Stage::Open(table, users, count);
  if (r != 0) return r;
  for (uint32_t i = 0; i < kStageTableSize; ++i) {
    table_[i] = table[i];
    users_[i] = users[i];
  }
  kept_ = kStageTableSize;
  auto nodeAlloc = serviceFn<NodeAllocFn>(table, kStNodeAlloc);
  auto release = serviceFn<ChainReleaseFn>(table, kStChainRelease);
  own_.configure(nodeAlloc, users[kStNodeAlloc], release, users[kStChainRelease], alloc_);
  own_.setTypeMask(kMaskAll);
  // The other lists copy their services from own_, so own_ has to be configured first.
  carryMarks_.copySettings(own_);
  if (reader_.bind(upstreamUser_, upstream_, 0, 1, 0xFFFF) != 0) return kNotOpened;
  // The kept copy of the table names this stage's own reader as upstream, in place of the entry
  // the caller passed.
  table_[kStUpstream] = &reader_;
  users_[kStUpstream] = nullptr;
  // The driver.
  pending_.copySettings(own_);
  scanList_.copySettings(own_);
  client_ = static_cast<StdppClient*>(const_cast<void*>(table[kStClient]));
  if (!scanner_ || scanner_->bindInput(&reader_, alloc_) != 0) {
    dstate_ = -1;
    return kNotOpened;
  }
  dstate_ = 0;
  return kOk;
}

int NormalisationStage::reset() {
  pending_.releaseAll();
  scanList_.releaseAll();
  dstate_ = 0;
  // When the client cannot be reset the driver stays at -1, and produce fails at once until
  // restart or resetAllDriver sets another state.
  if (clientReset(client_, false) != 0) {
    dstate_ = -1;
    return kFailed;
  }
  return kOk;
}

// Runs through all its steps even after one has failed and reports the failure at the end. The
// read mode falls back to kReadSentence.
int NormalisationStage::resetAllDriver() {
  int r = reset();
  if (clientReset(client_, true) != 0) r = kFailed;
  readMode_ = kReadSentence;
  dstate_ = 0;
  if (scanner_->resetAll() != 0) r = kFailed;
  return r;
}

// Sets the per-text counters to zero and leaves the driver at 3, because there is nothing to
// collect before a first piece has been fed.
int NormalisationStage::restart() {
  dstate_ = -1;
  reset();
  scanPos_ = feedPos_ = deliveredTotal_ = 0;
  postOffset_ = 0;
  endFlag_ = 0;
  lastType_ = -11;
  sender_ = SenderState{};
  if (scanner_->reset() != 0) return kFailed;
  dstate_ = 3;
  return kOk;
}

int NormalisationStage::startText() {
  if (state_ == kStateFailed) return kFailed;
  if (state_ == kStateCreated) return kNotOpened;
  if (restart() != 0) {
    lastResult_ = kFailed;
    state_ = kStateFailed;
    return kFailed;
  }
  reader_.reset();
  own_.releaseAll();
  carryMarks_.releaseAll();
  carryLength_ = 0;
  deliveredPos_ = passedPos_ = 0;
  own_.setTypeMask(kMaskAll);
  return kOk;
}

// A failed reset turns state_ to failed, which is why the callers test state_ before they set it
// back to ready.
void NormalisationStage::endText() {
  own_.releaseAll();
  carryMarks_.releaseAll();
  carryLength_ = 0;
  if (reset() != 0) state_ = kStateFailed;
}

// Prepares the piece in scan_ and feeds it to the client. start is its place in the scanned text,
// feedPos_ its place in what the client has been given; the two drift apart when preparation
// changes a piece's length.
void NormalisationStage::handOver(bool last, int type, uint32_t start, uint32_t length) {
  TextSpan piece{scan_, nullptr, length, kScanBufferSize, &scanList_, start};
  markBreaks(piece);
  // The first marker of id 29 is held back in pending_ and ends the feed early. It comes out after
  // the client's last chunk, when produce reaches state 2.
  if (pending_.empty() && scanList_.takeFirstOfId(29, &pending_)) {
    endFlag_ = 1;
    last = true;
  }
  // With start 900 and feedPos_ 905 the piece's markers move up by 5.
  scanList_.shiftFrom(0, int64_t(feedPos_) - int64_t(start));
  piece.base = feedPos_;
  type = announce(piece, type);
  // The third argument is 0 for the last piece and 1 while more will follow.
  clientFeed(client_, piece.length, scan_, last ? 0 : 1, &scanList_, feedPos_);
  feedPos_ += piece.length;
  dstate_ = 1;
  lastType_ = type;
}

// On success code holds the type of the last piece fed, or kCodeMarkersOnly for a result without
// text. On an end or a failure the return value tells which it was.
int NormalisationStage::produce(CollectRequest* r, int* code) {
  *code = -2;
  if (dstate_ == 0 && restart() != 0) return kFailed;
  if (dstate_ < 0) return kFailed;
  for (;;) {
    if (dstate_ == 1) {
      int c = clientCollect(client_, r);
      if (c == 0) break;
      // The end of the client's text leads to the held-back markers; -2 means the client wants
      // another piece. Other results reset the driver and go to the caller unchanged.
      if (c == kTextEnd) {
        dstate_ = 2;
      } else if (c == -2) {
        dstate_ = 3;
      } else {
        resetAllDriver();
        return c;
      }
    }
    if (dstate_ == 2) {
      if (pending_.empty()) {
        reset();
        return kStageEnd;
      }
      *code = kCodeMarkersOnly;
      r->length = 0;
      Node* first = pending_.head();
      uint32_t inPos = first->srcPos, inEnd = inPos;
      // The anchor has to cover the input of all held markers. Markers at input 10 with length 2
      // and at 15 with length 3 give an anchor at 10 with length 8.
      for (Node* n = first; n; n = n->next)
        if (n->srcPos + n->srcLen > inEnd) inEnd = n->srcPos + n->srcLen;
      // Moves the markers as a group so that the first one stands where the delivered text ends.
      pending_.shiftFrom(0, int64_t(deliveredTotal_) - int64_t(first->outPos));
      r->markers->appendList(&pending_);
      if (r->markers->prependAnchor(inPos, inEnd - inPos, deliveredTotal_, 0, 0x2401) != 0)
        return kFailed;
      return kOk;
    }
    if (dstate_ == 3) {
      scanList_.releaseAll();
      scanList_.setTypeMask(r->markers->typeMask());
      uint32_t produced = 0;
      int t = scanner_->step(scan_, kScanWindow, &produced, &scanList_);
      // The end is fed as an empty last piece, so the client can finish what it still holds.
      if (t == kStageEnd) {
        handOver(true, 6, scanPos_, 0);
      } else if (t == -2) {
        // dstate_ stays 3 here, so the next pull asks the scanner again.
        return kFailed;
      } else if (t < 0) {
        reset();
        return kFailed;
      } else {
        fixIdOneMarkers(scanList_);
        const uint32_t s = scanPos_;
        scanPos_ += produced;
        handOver(false, (t == 16 || t == 17) ? 6 : t, s, produced);
      }
    }
  }
  *code = lastType_;
  // postOffset_ sums up how much post-processing has changed the length of earlier chunks. If a
  // chunk of 100 bytes grows to 108, the two updates add 8 and the next chunk's markers move up by
  // 8.
  r->markers->shiftFrom(0, postOffset_);
  postOffset_ -= int32_t(r->length);
  TextSpan chunk{r->text, r->annot, r->length, r->capacity, r->markers,
                 r->markers->head() ? r->markers->head()->outPos : deliveredTotal_};
  if (rewriteSentenceTags(chunk) != 0 || resolveSender(chunk, &sender_) != 0) return kFailed;
  r->length = chunk.length;
  postOffset_ += int32_t(r->length);
  deliveredTotal_ += r->length;
  return kOk;
}

int NormalisationStage::Process(void*, PoolBuffer** slots, uint32_t* slotCount, uint32_t maximum,
                                MarkerList* L, uint32_t offset) {
  if (!slotCount || *slotCount == 0 || !L) return kFailed;
  // The pull before this one delivered markers without text, so nothing is left but to close the
  // text.
  if (state_ == kStateEnding) {
    endText();
    if (state_ != kStateFailed) state_ = kStateReady;
    return kStageEnd;
  }
  if (state_ == kStateReady) {
    if (startText() != 0) return kFailed;
    state_ = kStateProcessing;
  } else if (state_ != kStateProcessing) {
    return kFailed;
  }
  L->copySettings(own_);
  L->setTypeMask(kMaskAll);
  const uint8_t* text = carryText_;
  const uint8_t* annot = carryAnnot_;
  uint32_t n = carryLength_;
  if (carryLength_) {
    // The rest of a chunk that was too long for the last pull.
    L->takeOver(&carryMarks_);
    carryLength_ = 0;
  } else {
    CollectRequest r{0, 0, nullptr, nullptr, L};
    int code = 0;
    int res = produce(&r, &code);
    for (uint32_t i = 0; i < *slotCount; ++i)
      if (slots[i]) slots[i]->length = 0;
    if (code <= 0 || res != 0) {
      if (res == kStageEnd) {
        endText();
        if (state_ != kStateFailed) state_ = kStateReady;
        return kStageEnd;
      }
      return res != 0 ? res : kFailed;
    }
    if (code == kCodeMarkersOnly) state_ = kStateEnding;
    text = r.text;
    annot = r.annot;
    n = r.length;
  }
  if (n > 0) {
    if (!slots[0] || (*slotCount >= 2 && !slots[1])) {
      // Slots are replaced as a set: those already held go back to the pool before new ones are
      // fetched.
      if (pool_) pool_->put(slots, *slotCount);
      const uint32_t want = *slotCount < 2 ? *slotCount : 2;
      if (!pool_ || pool_->get(slots, chunk_, want) != 0) {
        L->releaseAll();
        return kFailed;
      }
    }
    // A chunk longer than the caller takes is cut at a blank and the rest kept for the next
    // pull, so nothing the normaliser delivered is lost.
    uint32_t limit = chunk_ < maximum ? chunk_ : maximum;
    // The limit is the smallest of the chunk size, the caller's maximum and the room behind
    // offset, less one byte. Sizes of 1024 and 512 with a capacity of 600 and an offset of 100
    // give 499.
    for (uint32_t i = 0; i < 2 && i < *slotCount; ++i) {
      uint32_t room = slots[i]->capacity > offset ? slots[i]->capacity - offset : 0;
      if (room < limit) limit = room;
    }
    limit = limit > 1 ? limit - 1 : 0;
    if (limit == 0) {
      L->releaseAll();
      return kCallerBuffer;
    }
    // The blank stays with the front part: "hello wonderful" with a limit of 10 is cut after 6
    // bytes. Without a blank to cut at, the text is cut hard at the limit.
    uint32_t cut = n;
    if (n > limit) {
      cut = limit;
      while (cut > 1 && text[cut - 1] != ' ') --cut;
      if (cut <= 1) cut = limit;
    }
    std::memmove(slots[0]->data() + offset, text, cut);
    slots[0]->length = uint16_t(cut);
    if (*slotCount >= 2) {
      std::memmove(slots[1]->data() + offset, annot, cut);
      slots[1]->length = uint16_t(cut);
    }
    if (cut < n) {
      carryLength_ = n - cut;
      // text may already point into carryText_ when a carried rest is cut again, so the ranges can
      // overlap and memmove is required.
      std::memmove(carryText_, text + cut, carryLength_);
      std::memmove(carryAnnot_, annot + cut, carryLength_);
      MarkerList front;
      front.copySettings(own_);
      // Markers below the cut go to front and return to L; those at or after it wait in
      // carryMarks_ with the carried text.
      L->splitBelow(deliveredPos_ + cut, &front);
      carryMarks_.takeOver(L);
      L->takeOver(&front);
      n = cut;
      if (state_ == kStateEnding) state_ = kStateProcessing;
    }
    for (uint32_t i = 2; i < *slotCount; ++i)
      if (slots[i]) slots[i]->length = 0;
  }
  if (passedPos_ != deliveredPos_)
    L->shiftFrom(deliveredPos_, int64_t(passedPos_) - int64_t(deliveredPos_));
  deliveredPos_ += n;
  passedPos_ += n;
  *slotCount = *slotCount < 2 ? *slotCount : 2;
  return kOk;
}

int NormalisationStage::Abort() {
  if (state_ == kStateFailed) return kFailed;
  if (state_ == kStateCreated) return kNotOpened;
  if (state_ == kStateProcessing || state_ == kStateEnding) {
    endText();
    if (state_ != kStateFailed) state_ = kStateReady;
  }
  return state_ == kStateReady ? kOk : (lastResult_ ? lastResult_ : kFailed);
}

int NormalisationStage::ResetAll() {
  int r = Abort();
  // Abort comes first so that a text in progress is closed before the driver is reset.
  if (r != 0) return r;
  own_.setTypeMask(kMaskAll);
  if (resetAllDriver() != 0) {
    state_ = kStateFailed;
    return kFailed;
  }
  return kOk;
}

int NormalisationStage::GetParam(uint32_t id, void** result, uint32_t* resultSize, AllocFn alloc,
                                 void* allocUser) {
  if (id == 130) return kUnsupported;
  if (id == kParamReadMode) return putParamResult(&readMode_, 4, result, resultSize, alloc, allocUser);
  return Stage::GetParam(id, result, resultSize, alloc, allocUser);
}

int NormalisationStage::SetParam(uint32_t id, const void* value, uint32_t size) {
  if (state_ == kStateFailed || !value) return kFailed;
  // Parameters are fixed while a text is running; the caller has to finish or abort it first.
  if (state_ == kStateProcessing || state_ == kStateEnding) return kNotAllowed;
  if (id != kParamReadMode) return id == kParamMarkerMask || id == kParamChunkSize
                                        ? Stage::SetParam(id, value, size)
                                        : kUnsupported;
  int32_t mode = 0;
  // At most four bytes are read, and a shorter value leaves the remaining bytes of mode zero.
  std::memcpy(&mode, value, size < 4 ? size : 4);
  if (mode < 0 || mode > 3) return kUnsupported;
  if (upstream_) {
    // An upstream that does not know the parameter is no obstacle; its other errors stop the
    // change before the scanner sees it.
    int r = upstream_->SetParam(id, value, size);
    if (r != 0 && r != kUnsupported) return r;
  }
  scanner_->setReadMode(mode);
  if (dstate_ != 0) return kFailed;
  // readMode_ changes only when the client accepts the mode, so GetParam does not report a refused
  // one.
  if (clientSetReadMode(client_, mode) == 0) readMode_ = mode;
  return kOk;
}

int NormalisationStage::SetChunkSize(uint16_t size) {
  // Process holds one byte back, so the largest size of 1024 yields at most 1023 bytes a pull.
  if (size > 1024) return kFailed;
  chunk_ = size;
  return kOk;
}

// Takes exactly one word and flips the switch it names. Only "hdr" works without a scanner.
int NormalisationStage::Command(uint32_t count, const char* const* words, uint32_t capacity,
                                char* result) {
  if (count != 1 || !words || !words[0]) return kFailed;
  const char* w = words[0];
  if (std::strcmp(w, "hdr") == 0) header_ = !header_;
  else if (!scanner_) return kFailed;
  else if (std::strcmp(w, "cache") == 0) cache_ = !cache_;
  else if (std::strcmp(w, "markonly") == 0) {
    markOnly_ = !markOnly_;
    scanner_->toggleMarkOnly();
  } else if (std::strcmp(w, "smileydel") == 0) scanner_->toggleSmileyDel();
  else return kFailed;
  if (capacity && result) result[0] = 0;
  return kOk;
}

Stage* newBlockNormalisationStage(const Allocator& a) {
#if EMPP_HAVE_BLOCK_SCANNER
  PieceScanner* scanner = newBlockScanner(a);
#else
  PieceScanner* scanner = newOwned<PlainPieceScanner>(a);
#endif
  if (!scanner) return nullptr;
  Stage* s = newOwned<NormalisationStage>(a, scanner, a);
  // The stage owns the scanner once it exists; if it could not be made, the scanner has to be
  // freed here.
  if (!s) deleteOwned(scanner);
  return s;
}

Stage* newPlainNormalisationStage(const Allocator& a) {
  PieceScanner* scanner = newOwned<PlainPieceScanner>(a);
  if (!scanner) return nullptr;
  Stage* s = newOwned<NormalisationStage>(a, scanner, a);
  if (!s) deleteOwned(scanner);
  return s;
}

// The module's stage D. Its normaliser client comes through the stage table at Open.
Stage* newNormalisationStage(void*, void*, const Allocator& a) { return newBlockNormalisationStage(a); }

}  // namespace em
