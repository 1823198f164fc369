// The layer every generated scanner of the pipeline sits on: input pulled from the stage before
// through a staging pool buffer, output written into the caller's window with every n-to-m
// replacement recorded in the position map, and the step protocol.
//
// Include this only after the generated FlexLexer class of the scanner is declared (see
// flex_glue.h); ScannerCore is a template over that class.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "markers.h"
#include "results.h"
#include "services.h"
#include "stage.h"

namespace em::scan {

// What a stage gives Step: the window the scanner writes into.
struct ScanWindow {
  uint16_t produced = 0;   // out
  uint16_t capacity = 0;
  int32_t valid = 2;       // below 1: no window
  uint8_t* address = nullptr;
  uintptr_t further = 0;
  uintptr_t reserved[2] = {0, 0};
  MarkerList* markers = nullptr;
  int32_t flag = 0;        // set by scanners that hand output over themselves
};

// Scanner states.
inline constexpr int32_t kScanWorking = 0;
inline constexpr int32_t kScanError = -1;
inline constexpr int32_t kScanNoInput = -3;
inline constexpr int32_t kScanNoWindow = -4;
inline constexpr int32_t kScanResetFailed = -5;
inline constexpr int32_t kScanNoService = -9;

// Step results besides failures.
inline constexpr int kStepOutput = 1;
inline constexpr int kStepPending = -2;

// Output modes.
inline constexpr int8_t kModeBound = 1;
inline constexpr int8_t kModeFull = 2;
inline constexpr int8_t kModeNone = -1;

// Thrown from inside the generated code and caught by Step; they never leave a scanner.
struct InputPending {};   // the upstream has nothing now; the partial token stays in the buffer
struct ScanFailure {};    // flex gave up (token longer than the buffer, no memory)
struct UpstreamFailed {}; // the stage before failed

// How many empty pulls of a live upstream count as "nothing now".
inline constexpr int kEmptyPullRetries = 8;

// Memory of the generated code: flex's blocks come from the allocator of the scanner that is
// running (set around every entry into flex), each block carrying its free function.
class FlexAllocScope {
 public:
  explicit FlexAllocScope(const Allocator* a);
  ~FlexAllocScope();
  FlexAllocScope(const FlexAllocScope&) = delete;
  FlexAllocScope& operator=(const FlexAllocScope&) = delete;

 private:
  const Allocator* saved_;
};
void* flexAlloc(size_t size);
// Bytes of the partial token in front of the buffer flex is filling (set by YY_INPUT).
int& flexKeep();
void* flexRealloc(void* block, size_t size);
void flexFree(void* block);

// Adds a marker by id with its own source (input) position and length.
int addMarker(MarkerList* list, int id, uint32_t inPos, uint32_t inLen, uint32_t outPos,
              uint32_t outLen, uint32_t value, const char* string = nullptr);

// The face of a scanner towards its stage.
class Scanner {
 public:
  virtual ~Scanner() = default;
  virtual int Step(ScanWindow* w) = 0;
  virtual int ResetAll() = 0;
  virtual int Reset() = 0;
  virtual int ClearMarkers() = 0;
  // The stage's upstream reader and pool; input position counter and output base offset 0.
  virtual void BindInput(UpstreamReader* reader, BufferPool* pool, uint16_t chunk) = 0;
  // Services a scanner takes at open; 0 or a negative result.
  virtual int TakeServices(const void* const*, void* const*, uint32_t) { return 0; }
  virtual int32_t State() const = 0;
  // Returns the staging buffer to the pool.
  virtual void DropStaging() = 0;
  // Read mode, kept by the escape scanner only.
  virtual int ReadMode() const { return kReadSentence; }
  virtual void SetReadMode(int) {}
};

template <class Flex>
class ScannerCore : public Flex, public Scanner {
 public:
  explicit ScannerCore(const Allocator& a) : alloc_(a) { own_.setTypeMask(kMaskAll); }
  ~ScannerCore() override {
    own_.releaseAll();
    staged_.releaseAll();
    DropStaging();
  }

  int ClearMarkers() override {
    if (caller_) caller_->releaseAll();
    own_.releaseAll();
    staged_.releaseAll();
    needsReset_ = 1;
    return 0;
  }

  int Reset() override {
    if (state_ != -2 && state_ != kScanNoService) state_ = kScanWorking;
    int r = ClearMarkers();
    delivered_ = 0;
    outBase_ = 0;
    stagePos_ = stageLen_ = 0;
    bufEnd_ = nullptr;
    if (!input_) {
      if (state_ != -2 && state_ != kScanNoService) state_ = kScanNoInput;
      r = kScanNoInput;
    } else if (state_ == kScanNoInput) {
      state_ = kScanWorking;
    }
    {
      FlexAllocScope scope(&alloc_);
      try {
        this->yyrestart(this->yyin);
      } catch (const ScanFailure&) {
        r = kScanError;
      } catch (const std::bad_alloc&) {
        state_ = kScanError;
        r = kScanError;
      }
    }
    this->yy_start = 1;   // INITIAL
    this->yy_init = 1;
    column_ = line_ = 1;
    bolBefore_ = bolAfter_ = true;
    pending_ = 0;
    repl_ = 0;
    mode_ = (winStart_ && capacity_ && highWater_) ? kModeBound : kModeNone;
    if (r < 0 || state_ < 0) needsReset_ = 1;
    return r < 0 ? r : (state_ == kScanError ? kScanError : r);
  }

  int ResetAll() override {
    ClearMarkers();
    return Reset();
  }

  void BindInput(UpstreamReader* reader, BufferPool* pool, uint16_t chunk) override {
    input_ = reader;
    pool_ = pool;
    chunk_ = chunk ? chunk : 1024;
    delivered_ = 0;
    outBase_ = 0;
    inputFlag_ = 1;
    if (state_ == kScanNoInput) state_ = kScanWorking;
  }

  int32_t State() const override { return state_; }

  void DropStaging() override {
    if (staging_ && pool_) pool_->releaseOne(staging_);
    staging_ = nullptr;
    stagePos_ = stageLen_ = 0;
  }

  int Step(ScanWindow* w) override {
    if (!BeginStep(w) || state_ < 0) return state_;
    int r = RunBody();
    return FinishStep(w, r);
  }

 protected:
  // The head of every step: a reset still owed, then the window bound. False when that reset
  // failed; the step then answers the failed state, the window left unbound.
  bool BeginStep(ScanWindow* w) {
    if (needsReset_) {
      if (Reset() < 0) {
        if (state_ >= 0) state_ = kScanResetFailed;
        return false;
      }
    }
    needsReset_ = 0;
    BindOutput(w);
    return true;
  }

  // The window.
  virtual void BindOutput(ScanWindow* w) {
    w->produced = 0;
    dropped_ = false;
    uint16_t n = w->valid >= 1 ? w->capacity : 0;
    uint16_t hw = uint16_t(n * 3 / 4);
    SetOutput(n, hw ? hw : 1, w->address, w->further, w->markers);
  }
  virtual int SetOutput(uint16_t capacity, uint16_t highWater, uint8_t* address,
                        uintptr_t further, MarkerList* markers) {
    capacity_ = capacity;
    highWater_ = highWater;
    winStart_ = wp_ = address;
    further_ = further;
    caller_ = markers;
    mode_ = (address && capacity && highWater && WindowAccepts()) ? kModeBound : kModeNone;
    if (state_ == kScanWorking || state_ == kScanNoWindow)
      state_ = mode_ == kModeBound ? kScanWorking : kScanNoWindow;
    return state_;
  }
  // Further conditions a scanner puts on a window.
  virtual bool WindowAccepts() const { return true; }
  void UnbindOutput() {
    capacity_ = highWater_ = 0;
    winStart_ = wp_ = nullptr;
    further_ = 0;
    caller_ = nullptr;
  }

  // Runs the generated body; the exceptions of the generated code end here.
  int RunBody() {
    if (state_ < 0) return state_;
    FlexAllocScope scope(&alloc_);
    try {
      return this->yylex();
    } catch (const InputPending&) {
      return kStepPending;
    } catch (const UpstreamFailed&) {
      return kFailed;
    } catch (const ScanFailure&) {
      return kFailed;
    } catch (const std::bad_alloc&) {
      state_ = kScanError;
      return kFailed;
    }
  }

  // End of a step after the body answered r.
  virtual int FinishStep(ScanWindow* w, int r) {
    SettleDeletions();
    if (r == kStepPending) {
      if (Written() == 0) {
        UnbindOutput();
        return kStepPending;
      }
      r = kStepOutput;
    }
    if (r < 1) {
      UnbindOutput();
      return r;
    }
    w->produced = uint16_t(Written());
    outBase_ += w->produced;
    HandOver(&own_);
    UnbindOutput();
    return r;
  }

  // Markers inside the produced text go to the caller's list.
  void HandOver(MarkerList* from) {
    if (!caller_) return;
    if (caller_->empty()) {
      from->splitBelow(uint32_t(outBase_), caller_);
    } else {
      MarkerList front;
      front.copySettings(*from);
      from->splitBelow(uint32_t(outBase_), &front);
      caller_->appendList(&front);
    }
  }

  // Input, called from YY_INPUT with the bytes of the partial token kept in front of buf; -1
  // when the upstream has nothing now.
  int LexerInput(char* buf, int max) override {
    int n = PullInput(buf, max, flexKeep());
    bufEnd_ = buf + (n > 0 ? n : 0);
    return n;
  }
  int PullInput(char* buf, int max, int keep) {
    inputPending_ = 0;
    SettleDeletions();
    if (caller_) {
      own_.copySettings(*caller_);
      own_.setTypeMask(kMaskAll);
    }
    const int64_t consumed = int64_t(delivered_) - keep;
    for (int tries = 0; stagePos_ >= stageLen_; ++tries) {
      if (!input_) return 0;
      if (input_->atEnd()) {
        DeliverMarkers(~uint32_t(0), consumed);
        return 0;
      }
      if (tries == kEmptyPullRetries) {
        inputPending_ = 1;
        return -1;
      }
      if (!staging_) {
        if (!pool_ || pool_->get(&staging_, chunk_, 1) != 0) throw UpstreamFailed();
      }
      MarkerList fresh;
      fresh.copySettings(own_);
      input_->read(&staging_, chunk_, 0, &fresh);
      staged_.copySettings(fresh);
      staged_.appendList(&fresh);
      if (input_->failed()) throw UpstreamFailed();
      stagePos_ = 0;
      stageLen_ = input_->lastCount();
    }
    uint32_t n = stageLen_ - stagePos_;
    if (max < 0) max = 0;
    if (n > uint32_t(max)) n = uint32_t(max);
    std::memcpy(buf, staging_->data() + stagePos_, n);
    stagePos_ += n;
    delivered_ += n;
    DeliverMarkers(delivered_, consumed);
    return int(n);
  }
  // Staged markers below limit (an input position) join the own list at output positions that
  // assume one output byte per input byte from the consumed point on.
  void DeliverMarkers(uint32_t limit, int64_t consumed) {
    if (staged_.empty()) return;
    MarkerList moving;
    moving.copySettings(staged_);
    staged_.splitBelow(limit, &moving);
    if (moving.empty()) return;
    moving.shiftFrom(0, int64_t(OutPos()) - consumed);
    own_.appendList(&moving);
  }
  // Input not yet handed to flex, for a scanner that gives the rest of its input back.
  const uint8_t* StagedRest(uint32_t* n) const {
    *n = staging_ ? stageLen_ - stagePos_ : 0;
    return staging_ ? staging_->data() + stagePos_ : nullptr;
  }
  void DropStagedInput() { stagePos_ = stageLen_; }

  // At an end-of-file action every byte delivered is consumed.
  void AtEndOfInput() {
    repl_ = 0;
    bufEnd_ = nullptr;
  }

  // Positions.
  uint32_t Written() const { return uint32_t(wp_ - winStart_); }
  uint32_t OutPos() const { return uint32_t(outBase_) + (winStart_ ? Written() : 0); }
  // Input position of the scan point (the end of the current token).
  uint32_t InPos() const {
    return delivered_ - uint32_t(bufEnd_ && this->yy_c_buf_p ? bufEnd_ - this->yy_c_buf_p : 0);
  }
  uint32_t TokenInPos() const { return InPos() - uint32_t(this->yyleng); }
  uint32_t Room() const { return winStart_ ? capacity_ - Written() : 0; }
  bool HighWater() const { return winStart_ && Written() >= highWater_; }
  int8_t Mode() const { return mode_; }
  static bool IsWhite(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

  // Output operations. Each replaces n consumed input bytes.
  void SettleDeletions() {
    if (pending_) {
      own_.mapUpdate(OutPos(), uint32_t(pending_), 0);
      pending_ = 0;
    }
  }
  void Delete(int n) {
    pending_ += n;
    if (n > 0) dropped_ = true;
  }
  // Input was deleted in this step since the last output.
  bool DroppedSinceOutput() const { return dropped_; }
  int WriteByte(int c, int n) {
    SettleDeletions();
    if (!winStart_ || Written() >= capacity_) {
      mode_ = winStart_ ? kModeFull : mode_;
      return -1;
    }
    if (n != 1) own_.mapUpdate(OutPos(), uint32_t(n), 1);
    *wp_++ = uint8_t(c);
    dropped_ = false;
    return 1;
  }
  int WriteText(const void* text, int len, int n) {
    if (len == 0) {
      Delete(n);
      return n;
    }
    SettleDeletions();
    if (!winStart_ || Written() + uint32_t(len) > capacity_) {
      mode_ = winStart_ ? kModeFull : mode_;
      return -1;
    }
    if (!(len == 1 && n == 1)) own_.mapUpdate(OutPos(), uint32_t(n), uint32_t(len));
    std::memcpy(wp_, text, size_t(len));
    wp_ += len;
    dropped_ = false;
    return len;
  }
  // The rule actions write through these: the first write replaces what is left of the token,
  // and whatever of the token was not replaced when the action ends is deleted.
  int Put(const void* text, int len) {
    int r = WriteText(text, len, repl_);
    if (r >= 0) repl_ = 0;
    return r;
  }
  int Put(const char* text) { return Put(text, int(std::strlen(text))); }
  int PutByte(int c) {
    int r = WriteByte(c, repl_);
    if (r >= 0) repl_ = 0;
    return r;
  }
  int CopyToken() { return Put(this->yytext, this->yyleng); }
  void SettleToken() {
    if (repl_ > 0) Delete(repl_);
    repl_ = 0;
  }
  // Copies n consumed bytes one for one (nothing to record in the position map).
  int CopyBytes(const char* p, int n) {
    SettleDeletions();
    if (!winStart_ || Written() + uint32_t(n) > capacity_) {
      mode_ = winStart_ ? kModeFull : mode_;
      return -1;
    }
    std::memcpy(wp_, p, size_t(n));
    wp_ += n;
    if (n > 0) dropped_ = false;
    return n;
  }
  // Run before each action (YY_USER_ACTION).
  void OnToken() {
    SettleToken();
    repl_ = this->yyleng;
    column_ += this->yyleng;
    bolBefore_ = bolAfter_;
    bolAfter_ = this->yyleng > 0 && this->yytext[this->yyleng - 1] == '\n';
  }
  // Whether the current token began a line.
  bool TokenAtBol() const { return bolBefore_; }
  // The beginning-of-line state for what follows the scan point.
  void MarkBol(bool bol) {
    bolAfter_ = bol;
    SetBol(bol ? 1 : 0);
  }
  // Nothing more will come: the upstream ended and flex holds nothing after the token.
  bool InputAtEnd() const {
    return (!input_ || input_->atEnd()) && stagePos_ >= stageLen_ && InPos() == delivered_;
  }
  // The default rule's ECHO: the byte is dropped, and counted.
  void DropToken() {
    SettleToken();
  }
  // Gives the token back from byte k on (k = 0: all of it).
  void GiveBackTo(int k) {
    int back = this->yyleng - k;
    column_ -= back;
    if (repl_ > k) repl_ = k;
    bool bol = k > 0 ? this->yytext[k - 1] == '\n' : bolBefore_;
    this->yyless_(k);
    MarkBol(bol);
  }
  // Settles before a rule declines, so the next candidate starts afresh.
  void BeforeReject() {
    column_ -= this->yyleng;
    repl_ = 0;
    bolAfter_ = bolBefore_;
  }
  // When markers exist, a blank keeps the markers at the very end on a character.
  void EndSeparator() {
    MarkerList* l = caller_ && !caller_->empty() ? caller_ : &own_;
    if (l->empty()) return;
    SettleDeletions();
    if (!winStart_ || Written() >= capacity_) {
      mode_ = kModeFull;
      return;
    }
    // The markers at the end stay where they are, on the blank: moved past it they would stand
    // beyond the step's text and be dropped with the scanner's markers at the end.
    *wp_++ = ' ';
  }
  // The common check after an action: 0 goes on scanning, else the body's result.
  int CommonCheck() {
    SettleToken();
    if (mode_ != kModeBound) return mode_ == kModeFull ? 1 : kFailed;
    return HighWater() ? 1 : 0;
  }

  // yyless and the beginning-of-line flag for the derived body (the generated macros are not
  // visible here).
  virtual void yyless_(int k) = 0;
  virtual void SetBol(int bol) = 0;

  int32_t state_ = kScanNoWindow;
  uint8_t inputPending_ = 0;
  UpstreamReader* input_ = nullptr;
  MarkerList* caller_ = nullptr;
  MarkerList own_;
  Allocator alloc_;
  int32_t needsReset_ = 1;
  int32_t column_ = 1;
  int32_t line_ = 1;
  uint16_t capacity_ = 0;
  uint16_t highWater_ = 0;
  int8_t mode_ = kModeNone;
  uint8_t* wp_ = nullptr;
  uint8_t* winStart_ = nullptr;
  uintptr_t further_ = 0;
  uint32_t delivered_ = 0;   // bytes handed to flex since Reset
  int32_t inputFlag_ = 1;
  int32_t outBase_ = 0;
  int32_t pending_ = 0;
  bool dropped_ = false;
  int32_t repl_ = 0;         // bytes of the current token not yet replaced
  char* bufEnd_ = nullptr;   // end of the bytes in flex's buffer
  bool bolBefore_ = true;    // the current token began a line
  bool bolAfter_ = true;

  // Staging: one pull of the upstream at the full chunk size, served to flex piece by piece.
  BufferPool* pool_ = nullptr;
  uint16_t chunk_ = 1024;
  PoolBuffer* staging_ = nullptr;
  uint32_t stagePos_ = 0;
  uint32_t stageLen_ = 0;
  MarkerList staged_;        // markers of staged bytes, at input positions
};

}  // namespace em::scan
