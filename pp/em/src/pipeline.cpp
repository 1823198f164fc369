/*
 * Builds five stages, links them in a chain and turns pulls on the last one into chunks copied to
 * the caller's entries. Opening gives each stage a table whose upstream word is the stage before
 * it, with the host text source ahead of the first, so a pull at stage E draws text through the
 * whole chain. The state rules what is allowed: a pull needs a successful open, and parameters
 * change only between texts. outPos_ runs on through the chunks of one text, so marker positions
 * are counted from the text's start.
 */
#include "pipeline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output_stage.h"
#include "stage_factory.h"

namespace em {

Pipeline* Pipeline::create(void* rsrc1, void* rsrc2, const void* const* services,
                           void* const* users, uint32_t count, StageDMaker makeD) {
  Allocator a;
  // The allocator's words lie at indexes up to 3, so they are read only when count is above 3.
  if (count > 3 && services && users) a = allocatorFrom(services, users);
  Pipeline* p = newOwned<Pipeline>(a, rsrc1, rsrc2, a, makeD ? makeD : &newStageD);
  if (!p) return nullptr;
  if (p->state_ == kStateFailed) {
    destroy(p);
    return nullptr;
  }
  p->open(services, users, count);   // a failed open leaves state 0: every pull answers -6
  // The chunk size is read back because stage E has the last word on it; the mask is copied from
  // there too, cut to 16 bits.
  Stage* e = p->stages_[kStageE];
  e->SetChunkSize(p->chunk_);
  e->GetChunkSize(&p->chunk_);
  uint32_t m = 0;
  e->GetMarkerMask(&m);
  p->mask_ = uint16_t(m);
  return p;
}

Pipeline::Pipeline(void* rsrc1, void* rsrc2, const Allocator& a, StageDMaker makeD) : alloc_(a) {
  pool_.init(a);
  stages_[kStageC] = newOwned<InputStage>(a);
  stages_[kStageB] = newStageB(a);
  stages_[kStageA] = newStageA(a);
  stages_[kStageD] = makeD(rsrc1, rsrc2, a);
  stages_[kStageE] = newOwned<OutputStage>(a);
  last_ = stages_[kStageE];
  for (Stage* s : stages_)
    if (!s || s->GetState() == kStateFailed) state_ = kStateFailed;
}

Pipeline::~Pipeline() {
  if (state_ == kStateProcessing || state_ == kStateEnding) {
    abort();
    state_ = kStateReady;
  }
  for (Stage*& s : stages_) {
    deleteStage(s);
    s = nullptr;
  }
  // The pool goes after the stages, which were given its address at open and may hold its buffers
  // until they are deleted.
  pool_.releaseAll();
  state_ = kStateFailed;
}

void Pipeline::destroy(Pipeline* p) { deleteOwned(p); }

int Pipeline::open(const void* const* svc, void* const* users, uint32_t count) {
  if (state_ == kStateFailed) return kFailed;
  if (state_ != kStateCreated && state_ != kStateReady) return kNotAllowed;
  // The highest service needed is give-back at index 13, so count must be at least 14; the client
  // word behind it is optional.
  if (count <= 13 || !svc || !users) {
    state_ = kStateCreated;
    return kNotOpened;
  }
  read_ = serviceFn<ReadTextFn>(svc, kSvcRead);
  readUser_ = users[kSvcRead];
  nodeAlloc_ = serviceFn<NodeAllocFn>(svc, kSvcNodeAlloc);
  nodeUser_ = users[kSvcNodeAlloc];
  chainRelease_ = serviceFn<ChainReleaseFn>(svc, kSvcChainRelease);
  releaseUser_ = users[kSvcChainRelease];
  dict_ = serviceFn<UserDictFn>(svc, kSvcUserDict);
  dictUser_ = users[kSvcUserDict];
  const void* table[kStageTableSize] = {};
  void* words[kStageTableSize] = {};
  for (uint32_t i = kSvcAlloc; i <= kSvcHost7; ++i) {
    table[i] = svc[i];
    words[i] = users[i];
  }
  table[kStPool] = &pool_;
  if (source_.bind(readUser_, read_) != 0) {
    state_ = kStateCreated;
    return kNotOpened;
  }
  if (count > 14) client_ = users[kSvcClient];
  for (int i = kStageC; i <= kStageE; ++i) {
    // The inner cast picks the TextSource base before the type is lost in the void pointer; the
    // receiver can only cast back to the type that went in.
    table[kStUpstream] = i == kStageC ? static_cast<const void*>(static_cast<TextSource*>(&source_))
                                      : stages_[i - 1];
    words[kStUpstream] = nullptr;
    // Stage B alone sees the give-back service: both words are cleared after its Open, so later
    // stages find null there.
    if (i == kStageB) {
      table[kStGiveBack] = svc[kSvcGiveBack];
      words[kStGiveBack] = users[kSvcGiveBack];
    }
    table[kStClient] = i == kStageD ? client_ : nullptr;
    int r = stages_[i]->Open(table, words, kStageTableSize);
    table[kStGiveBack] = nullptr;
    words[kStGiveBack] = nullptr;
    if (r != 0) {
      state_ = kStateCreated;
      return r;
    }
  }
  state_ = kStateReady;
  return kOk;
}

// Drops the text under way and sets the output position to 0. Stage C is not aborted, and setting
// the state is left to the caller.
int Pipeline::abort() {
  outPos_ = 0;
  if (!stages_[kStageD] || !stages_[kStageE]) return kFailed;
  for (int i = kStageB; i <= kStageE; ++i)
    if (stages_[i]) stages_[i]->Abort();
  return kOk;
}

int Pipeline::process(ChunkRequest* r, Node** chain) {
  if (state_ == kStateEnding) {
    abort();
    state_ = kStateReady;
    return kTextEnd;
  }
  if (state_ == kStateReady) {
    outPos_ = 0;
    // A null function keeps the one bound at open; the call only clears what the source remembers
    // of the last text.
    if (source_.bind(readUser_, nullptr) != 0) return kFailed;
    state_ = kStateProcessing;
  } else if (state_ == kStateCreated) {
    return kNotOpened;
  } else if (state_ != kStateProcessing) {
    return kFailed;
  }
  if (chain) *chain = nullptr;
  // deliver writes entry 0 for the text and entry 2 for the marker counts, so it cannot work with
  // fewer than three.
  if (!r || r->capacity < 3 || !r->entries) return kFailed;
  Stage* e = stages_[kStageE];
  uint16_t size = chunk_;
  if (r->count > 0 && r->entries[0].data) {
    // The room in the caller's text buffer becomes the chunk size, held to 16 bits: 70000 bytes
    // ask for 65535.
    e->SetChunkSize(uint16_t(r->entries[0].length > 0xFFFF ? 0xFFFF : r->entries[0].length));
  }
  e->GetChunkSize(&size);
  MarkerList list;
  list.configure(nodeAlloc_, nodeUser_, chainRelease_, releaseUser_, alloc_);
  list.setTypeMask(kMaskController);
  PoolBuffer* slots[2] = {};
  uint32_t slotCount = 2;
  bool ending = false;
  // A pull may bring neither text nor markers, so the loop goes on until one arrives, the text
  // ends or a stage fails.
  for (;;) {
    slotCount = 2;
    int res = e->Process(nullptr, slots, &slotCount, size, &list, 0);
    if (res != 0) {
      pool_.put(slots, 2);
      list.releaseAll();
      if (res == kStageEnd) {
        abort();
        state_ = kStateReady;
        return kTextEnd;
      }
      // The state stays at processing and nothing is aborted, so the next call goes on with the
      // same text; other failures throw the text away.
      if (res == kCallerBuffer) return kCallerBuffer;
      abort();
      state_ = kStateReady;
      return kFailed;
    }
    if (list.endSignal() == 2) {
      // The chunk that ends the text is still delivered where the text reached, so its anchor
      // and marker counts keep their places.
      const uint32_t reached = outPos_;
      abort();
      outPos_ = reached;
      // From ready, the next call starts afresh: it binds the source again and sets outPos_ to 0.
      state_ = kStateReady;
      ending = true;
    }
    if (slots[0] && (slots[0]->length > 0 || !list.empty())) break;
    if (ending) break;
  }
  int res = deliver(r, slots, slotCount, &list);
  pool_.put(slots, 2);
  if (res != 0) {
    list.releaseAll();
    return res;
  }
  // The marker chain passes to the caller on success; without a place to put it, it is released
  // here.
  if (chain) *chain = list.release();
  else list.releaseAll();
  return kOk;
}

int Pipeline::deliver(ChunkRequest* r, PoolBuffer** slots, uint32_t slotCount, MarkerList* list) {
  const uint32_t n = slots[0] ? slots[0]->length : 0;
  // A chunk may hold markers alone. Lengths and count are then 0, and process still hands out the
  // chain.
  if (n == 0) {
    r->entries[0].length = 0;
    r->entries[2].length = 0;
    for (uint32_t i = 0; i < slotCount && i < r->capacity; ++i) r->entries[i].length = 0;
    r->count = 0;
    return kOk;
  }
  ChunkEntry& text = r->entries[0];
  ChunkEntry& counts = r->entries[2];
  bool hasText = r->count >= 1 && text.data;
  bool hasCounts = r->count >= 3 && counts.data;
  // The caller brings both the text and the counts buffer or neither; missing ones are allocated
  // and become the caller's.
  if (hasText != hasCounts) return kCallerBuffer;
  bool madeCounts = false;
  if (!hasCounts) {
    counts.data = static_cast<uint8_t*>(alloc_.allocateForCaller(n));
    if (!counts.data) return kCallerBuffer;
    counts.length = n;
    madeCounts = true;
  }
  if (counts.length < n) return kCallerBuffer;
  for (uint32_t i = 1; i < slotCount && i < r->capacity; ++i) {
    ChunkEntry& en = r->entries[i];
    // Entry 2 belongs to the counts. With two slots, slot 1 lands in entry 1 and the count becomes
    // 3.
    if (i == 2) continue;
    if (!en.data) {
      en.data = static_cast<uint8_t*>(alloc_.allocateForCaller(n));
      if (!en.data) return kCallerBuffer;
      en.length = n;
    }
    // Every copy checks the room it writes into.
    if (en.length < n || !slots[i] || slots[i]->length < n) {
      if (madeCounts) {
        alloc_.release(counts.data);
        counts.data = nullptr;
      }
      return kCallerBuffer;
    }
    en.length = n;
    std::memcpy(en.data, slots[i]->data(), n);
  }
  r->count = uint16_t(slotCount + 1);
  // The last position is inclusive: with outPos_ 100 and n 20, positions 100 to 119 are counted
  // and the next chunk starts at 120.
  list->countPerPosition(counts.data, outPos_, outPos_, outPos_ + n - 1);
  outPos_ += n;
  if (!text.data) {
    text.data = static_cast<uint8_t*>(alloc_.allocateForCaller(n));
    if (!text.data) {
      if (madeCounts) {
        alloc_.release(counts.data);
        counts.data = nullptr;
      }
      return kCallerBuffer;
    }
    text.length = n;
  }
  if (text.length < n) return kCallerBuffer;
  std::memcpy(text.data, slots[0]->data(), n);
  text.length = n;
  counts.length = n;
  return kOk;
}

int Pipeline::getParam(uint32_t id, void** result, uint32_t* resultSize, AllocFn alloc,
                       void* allocUser) {
  if (state_ == kStateFailed) return kFailed;
  switch (id) {
    case kParamMarkerMask: {
      uint32_t m = mask_;
      return putParamResult(&m, 4, result, resultSize, alloc, allocUser);
    }
    case kParamChunkSize: return putParamResult(&chunk_, 2, result, resultSize, alloc, allocUser);
    case kParamCodePage:
      return putParamResult("Windows-1252", 13, result, resultSize, alloc, allocUser);
    case kParam250: {
      uint16_t v = 3;
      return putParamResult(&v, 2, result, resultSize, alloc, allocUser);
    }
    case kParam251: {
      uint16_t v = 2040;
      return putParamResult(&v, 2, result, resultSize, alloc, allocUser);
    }
    default:
      return last_ ? last_->GetParam(id, result, resultSize, alloc, allocUser) : kFailed;
  }
}

int Pipeline::setParam(uint32_t id, const void* value, uint32_t size) {
  if (state_ == kStateFailed) return kFailed;
  if (state_ == kStateProcessing || state_ == kStateEnding) return kNotAllowed;
  if (!value) return kFailed;
  if (!last_) return kFailed;
  // mask_ is a copy of stage E's mask, so it changes only after the stage has accepted the value.
  if (id == kParamMarkerMask) {
    int r = last_->SetParam(id, value, size);
    if (r == 0) {
      uint32_t m = 0;
      std::memcpy(&m, value, size < 4 ? size : 4);
      mask_ = uint16_t(m);
    }
    return r;
  }
  if (id == kParamChunkSize) {
    uint32_t v = 0;
    std::memcpy(&v, value, size < 4 ? size : 4);
    if (size < 4) v &= (1u << (8 * size)) - 1;
    // A size of 0 copies nothing and ends here too. Large values are cut, so 5000 becomes 2048.
    if (v == 0) return kUnsupported;
    if (v > 2048) v = 2048;
    uint16_t v16 = uint16_t(v);
    last_->SetParam(id, &v16, 2);
    uint16_t got = 0;
    void* out = &got;
    uint32_t outSize = 2;
    // chunk_ takes what stage E reports, which need not be the value just sent.
    if (last_->GetParam(id, &out, &outSize, nullptr, nullptr) == 0) chunk_ = got;
    return kOk;
  }
  return last_->SetParam(id, value, size);
}

int Pipeline::resetParam(uint32_t id) {
  if (state_ == kStateFailed) return kFailed;
  if (state_ == kStateProcessing || state_ == kStateEnding) return kNotAllowed;
  if (!last_) return kFailed;
  int r = last_->ResetParam(id);
  // The stage knows its defaults, so the copies kept here are fetched from it after a reset.
  if (r == 0 && id == kParamMarkerMask) {
    uint32_t m = 0;
    last_->GetMarkerMask(&m);
    mask_ = uint16_t(m);
  }
  if (r == 0 && id == kParamChunkSize) last_->GetChunkSize(&chunk_);
  return r;
}

int Pipeline::reset() {
  if (state_ == kStateCreated || state_ == kStateFailed) return kFailed;
  if (state_ == kStateReady) return 2;
  int r = abort();
  state_ = kStateReady;
  return r;
}

namespace {

// The index is the mode's value, so the order must match kReadSpell 0 to kReadTerminator 3;
// command uses it in both directions.
const char* const kReadModes[4] = {"spell", "word", "sentence", "terminator"};

}  // namespace

int Pipeline::command(uint32_t count, const char* const* words, uint32_t capacity, char* result) {
  if (state_ == kStateFailed) return kFailed;
  if (count == 0 || !words || !words[0]) return kFailed;
  auto is = [&](const char* w) { return std::strcmp(words[0], w) == 0; };
  auto clear = [&] {
    if (capacity && result) result[0] = 0;
  };
  if (count == 1 && is("reset")) {
    clear();
    return reset();
  }
  if (count == 1 && is("resetall")) {
    clear();
    if (state_ == kStateReady) return 2;
    int r = reset();
    if (r != 0) return r;
    // A stage that fails does not keep the later ones from being reset; the failure shows in the
    // result.
    for (int i = kStageB; i <= kStageE; ++i)
      if (!stages_[i] || stages_[i]->ResetAll() != 0) r = kFailed;
    return r;
  }
  if (count == 1 && is("resetrc")) {
    clear();
    // The call below goes to stage E without passing through setParam, so the check for a text
    // under way is made here.
    if (state_ == kStateProcessing || state_ == kStateEnding) return kNotAllowed;
    int32_t mode = kReadSentence;
    return stages_[kStageE]->SetParam(kParamReadMode, &mode, 4);
  }
  if (count == 2 && is("Ms")) {
    clear();
    char* end = nullptr;
    unsigned long v = std::strtoul(words[1], &end, 10);
    uint32_t m = uint32_t(v);
    return setParam(kParamMarkerMask, &m, 4);
  }
  if (count == 3 && is("set") && std::strcmp(words[1], "readmode") == 0) {
    clear();
    for (int32_t i = 0; i < 4; ++i)
      if (std::strcmp(words[2], kReadModes[i]) == 0) return setParam(kParamReadMode, &i, 4);
    return kUnsupported;
  }
  if (count == 2 && is("get") && std::strcmp(words[1], "readmode") == 0) {
    int32_t mode = -1;
    void* out = &mode;
    uint32_t size = 4;
    int r = getParam(kParamReadMode, &out, &size, nullptr, nullptr);
    if (r != 0) return r;
    const char* name = mode >= 0 && mode <= 3 ? kReadModes[mode] : "unknown";
    size_t len = std::strlen(name) + 1;
    // len includes the closing zero, so "sentence" needs a capacity of 9. A name is never cut
    // short: too little room gives kFailed.
    if (!result || len > capacity) {
      if (capacity && result) result[0] = 0;
      return kFailed;
    }
    std::memcpy(result, name, len);
    return kOk;
  }
  return stages_[kStageD] ? stages_[kStageD]->Command(count, words, capacity, result) : kFailed;
}

}  // namespace em
