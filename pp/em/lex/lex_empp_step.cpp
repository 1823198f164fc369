// The block scanner's step (window, carry-over, result codes), its break writers, reset and
// read mode, and its face towards stage D. The rules are in lex_empp.l.
#undef yyFlexLexer
// FlexLexer.h declares its class under the name this macro expands to, so the definition has to
// come before the include.
#define yyFlexLexer LexEmppFlexLexer
#include <FlexLexer.h>

#include "flex_glue.h"
#include "lex_empp_scanner.h"
#include "norm_stage.h"

namespace em::scan {

// Pending token and deletion bookkeeping is settled first, so that Written() is final. The span is
// then removed from the position map at its place in the whole output, outBase_ + from, and a
// sentence start inside it moves back to the cut. An offset at or past the end changes nothing.
void LexEmppScanner::TakeBack(uint32_t from) {
  SettleToken();
  SettleDeletions();
  if (from >= Written()) return;
  own_.mapUpdate(uint32_t(outBase_) + from, Written() - from, 0);
  wp_ = winStart_ + from;
  if (sentOut_ > from) sentOut_ = uint16_t(from);
}

void LexEmppScanner::SentenceBreak(bool write) {
  SettleToken();
  SettleDeletions();
  if (write) {
    Insert(kBreak, 2);
    breakPending_ = 1;
  }
  SentStart();
}

int LexEmppScanner::Deliver(bool withBreak) {
  SettleToken();
  SettleDeletions();
  if (withBreak) Insert(kBreakBlank, 3);
  sentOut_ = 0;
  breakPending_ = withBreak ? 1 : 0;
  return kLexSentence;
}

// Avoids two breaks in a row: with nothing written and a break last handed out, it returns 0.
// Otherwise sentence reading or an open slash span ends the step with the hand-over break, and
// other modes write a break into the window and go on, returning 1.
int LexEmppScanner::BreakHandling() {
  if (breakPending_ && Written() == 0) return 0;
  if (Sentence() || slashSpan_) return Deliver(true);
  SentenceBreak(true);
  return 1;
}

// An open field is closed: its output of this step gives way to a break.
void LexEmppScanner::CloseField() {
  if (!fieldOpen_) return;
  TakeBack(fieldOut_);
  Insert(kBreak, 2);
  fieldOpen_ = 0;
}

void LexEmppScanner::BindOutput(ScanWindow* w) {
  w->produced = 0;
  w->flag = 0;
  dropped_ = false;
  if (w->capacity == 0 || w->valid < 1) {
    SetOutput(0, 1, nullptr, 0, nullptr);
    return;
  }
  const uint32_t n = uint32_t(w->capacity) - 1;
  // One byte of the window stays unused. A window of 928 gives 927 and a high-water mark of 797;
  // 1025 gives 1024 and 880, which is held to 800.
  const uint32_t hw = n * 86 / 100;
  SetOutput(uint16_t(n), uint16_t(hw < kMaxHighWater ? hw : kMaxHighWater), w->address, 0,
            w->markers);
}

int LexEmppScanner::SetOutput(uint16_t capacity, uint16_t highWater, uint8_t* address,
                              uintptr_t further, MarkerList* markers) {
  if (capacity > kMaxCapacity) capacity = kMaxCapacity;
  if (highWater == 0) highWater = capacity ? 1 : 0;
  if (highWater > kMaxHighWater) highWater = kMaxHighWater;
  if (highWater > capacity) highWater = capacity;
  budget_ = 0;
  sentOut_ = 0;
  fieldOut_ = 0;
  return ScannerCore::SetOutput(capacity, highWater, address, further, markers);
}

// Modes 1 to 3 are all stored as 2. The start condition is switched just between the two bodies;
// from other conditions the new mode takes effect later, and while spell_ is set the spelling body
// stays.
int LexEmppScanner::SetReadModeChecked(int mode) {
  if (mode == 0) {
    readMode_ = 0;
    if (Condition() == kScBody) Enter(kScSpellBody);
    return 0;
  }
  if (mode >= 1 && mode <= 3) {
    readMode_ = 2;
    if (Condition() == kScSpellBody && !spell_) Enter(kScBody);
    return 0;
  }
  return 2;
}

int LexEmppScanner::Step(ScanWindow* w) {
  if (!BeginStep(w)) return state_;
  int r;
  if (state_ < 0) {
    r = state_ == kScanNoWindow ? kFailed : state_;
    UnbindOutput();
    return r;
  }
  r = 0;
  if (carryLen_) {
    // The unfinished sentence of the last step goes first; its bytes were consumed then.
    uint32_t n = carryLen_;
    // One byte of room is left over. What does not fit moves to the front of carry_, and the step
    // ends without reading new input, which keeps the text in order.
    if (n > Room() - 1) n = Room() - 1;
    std::memcpy(wp_, carry_, n);
    wp_ += n;
    std::memmove(carry_, carry_ + n, carryLen_ - n);
    carryLen_ = uint16_t(carryLen_ - n);
    if (n > 0 && carryLen_ > 0) {
      breakPending_ = 0;
      r = kLexCarryLeft;
    } else if (n > 0) {
      breakPending_ = 0;
    }
  }
  if (r == 0) {
    r = w->capacity > 127 ? RunBody() : kFailed;
    SettleToken();
    SettleDeletions();
    // The input paused with text in the window. In the spelling body it goes out with a break.
    // Elsewhere an unfinished tail of up to 256 bytes moves to carry_: after "one tw" the sentence
    // start is 4, so "one " goes out with 17 and "tw" opens the next window. If the tail was the
    // entire output, the result stays kStepPending; a longer tail is delivered as it is.
    if (r == kStepPending && Written() > 0) {
      if (Condition() == kScSpellBody) {
        SentenceBreak(true);
        r = kStepOutput;
      } else {
        // An open field counts from its own start, so that its value is never split.
        const uint32_t cut = fieldOpen_ ? fieldOut_ : sentOut_;
        const uint32_t len = Written() - (cut < Written() ? cut : Written());
        if ((fieldOpen_ || InPos() > sentIn_) && len > 0 && len <= kCarryCapacity) {
          std::memcpy(carry_, winStart_ + cut, len);
          carryLen_ = uint16_t(len);
          wp_ -= len;
        }
        sentOut_ = 0;
        if (fieldOpen_) fieldOut_ = 0;
        if (Written() > 0) {
          Deliver(false);
          r = kLexCutBack;
        }
      }
    }
  }
  SettleDeletions();
  if (r >= 1) {
    w->produced = uint16_t(Written());
    w->flag = 1;
    // Map positions count over the output of all steps, so the base advances by what this one
    // delivered.
    outBase_ += w->produced;
    HandOver(&own_);
  }
  UnbindOutput();
  return r;
}

int LexEmppScanner::Reset() {
  int r = ScannerCore::Reset();
  if (r >= 0) {
    breakPending_ = 1;
    slashSpan_ = spell_ = 0;
    fieldOpen_ = 0;
    fieldId_ = 0;
    glued_ = 0;
    attrib_ = 0;
    citePrefix_[0] = 0;
    prefixLen_ = 0;
    carryLen_ = 0;
    sentOut_ = 0;
    sentIn_ = 0;
    smileyPos_ = -1;
    lastRunPos_ = -1;
    textSinceTag_ = 0;
    msgType_ = 0;
    tagReturn_ = citeReturn_ = slashSaved_ = kScBody;
    own_.releaseAll();
    if (caller_) caller_->releaseAll();
  }
  // Runs on failure too. readMode_ and addrSlash_ survive this reset; ResetAll puts them back.
  Enter(kScStart);
  return r;
}

int LexEmppScanner::ResetAll() {
  readMode_ = 2;
  spell_ = 0;
  addrSlash_ = 0;
  ClearMarkers();
  return Reset();
}

namespace {

// Stage D's view of the block scanner.
class BlockPieceScanner : public PieceScanner {
 public:
  BlockPieceScanner(LexEmppScanner* s, const Allocator& a) : scanner_(s), alloc_(a) {
    pool_.init(a);
  }
  // The scanner was bound to pool_, so its staging is dropped and it is deleted while the pool
  // still stands.
  ~BlockPieceScanner() override {
    scanner_->DropStaging();
    deleteOwned(scanner_);
    pool_.releaseAll();
  }
  int bindInput(UpstreamReader* reader, const Allocator&) override {
    if (!reader) return kFailed;
    scanner_->BindInput(reader, &pool_, kStagingChunk);
    return kOk;
  }
  int reset() override { return scanner_->Reset() < 0 ? kFailed : kOk; }
  int resetAll() override { return scanner_->ResetAll() < 0 ? kFailed : kOk; }
  int step(uint8_t* window, uint32_t capacity, uint32_t* produced, MarkerList* markers) override {
    ScanWindow w;
    // Clamped before narrowing: 0x10000 cast as it is would become 0, a window of no size.
    w.capacity = uint16_t(capacity > 0xFFFF ? 0xFFFF : capacity);
    w.valid = 8;
    w.address = window;
    w.markers = markers;
    const int r = scanner_->Step(&w);
    *produced = w.produced;
    return r;
  }
  int setReadMode(int32_t mode) override { return scanner_->SetReadModeChecked(mode); }
  void toggleMarkOnly() override { scanner_->ToggleMarkOnly(); }
  void toggleSmileyDel() override { scanner_->ToggleSmileyDel(); }

 private:
  static constexpr uint16_t kStagingChunk = 1024;
  LexEmppScanner* scanner_;
  Allocator alloc_;
  BufferPool pool_;
};

}  // namespace

}  // namespace em::scan

namespace em {

PieceScanner* newBlockScanner(const Allocator& a) {
  void* block = ownedAlloc(a, sizeof(scan::LexEmppScanner));
  if (!block) return nullptr;
  scan::LexEmppScanner* s;
  try {
    s = new (block) scan::LexEmppScanner(a);
  } catch (const std::bad_alloc&) {
    ownedFree(block);
    return nullptr;
  }
  auto* p = newOwned<scan::BlockPieceScanner>(a, s, a);
  // The wrapper deletes the scanner in its destructor; without a wrapper that falls to this line.
  if (!p) deleteOwned(s);
  return p;
}

}  // namespace em
