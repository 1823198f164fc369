// Stage B's scanner: takes the inline escape markup out of the raw text and turns it into
// markers. Included only by demux_esc.l, after flex declared DemuxEscFlexLexer.
#pragma once

#include "scanner_core.h"
#include "services.h"

namespace em::scan {

class DemuxEscScanner : public ScannerCore<DemuxEscFlexLexer> {
 public:
  explicit DemuxEscScanner(const Allocator& a) : ScannerCore(a) {}
  ~DemuxEscScanner() override {
    later_.releaseAll();
    FreeValue();
  }

  int yylex() override;
  int Step(ScanWindow* w) override;
  int Reset() override;
  int ResetAll() override;
  int ClearMarkers() override;
  int TakeServices(const void* const* table, void* const* users, uint32_t count) override;
  int ReadMode() const override { return readMode_; }
  void SetReadMode(int mode) override { readMode_ = mode; }

 protected:
  EM_FLEX_GLUE_DECLS

  void BindOutput(ScanWindow* w) override;
  int SetOutput(uint16_t capacity, uint16_t highWater, uint8_t* address, uintptr_t further,
                MarkerList* markers) override;
  bool WindowAccepts() const override { return caller_ != nullptr; }
  int FinishStep(ScanWindow* w, int r) override;

 private:
  // Markers.
  void Point(int id, uint32_t value) {
    addMarker(&later_, id, TokenInPos(), uint32_t(yyleng), OutPos(), 0, value);
  }
  void Range(int id, uint32_t value, const char* string = nullptr) {
    addMarker(&later_, id, escStart_, InPos() - escStart_, OutPos(), 0, value, string);
  }
  void Boundary(uint32_t value, uint32_t inPos, uint32_t inLen) {
    addMarker(&later_, 33, inPos, inLen, OutPos(), 0, value);
  }
  void SpellBoundary() {
    if (readMode_ == kReadSpell || spell_) Boundary(0, TokenInPos(), 0);
  }
  // Text spans.
  void CloseSpan(uint32_t value);
  void StartSpan(uint32_t inPos);
  // A blank where an escape stood right after plain text.
  void BlankAfterText();
  // Value buffers.
  bool AllocValue(int id, uint16_t capacity);
  void FreeValue();
  void Append(const char* p, int n);
  bool ValueFits() const { return value_ && valueLen_ <= valueCap_; }
  // The value as a string (cut to the capacity).
  const char* ValueString();
  void FinishTail(bool giveBack);
  void GiveRestBack();
  // The end-of-step check after an action: 0 goes on.
  int Check();
  int EndOfInput();

  GiveBackFn giveBack_ = nullptr;
  void* giveBackUser_ = nullptr;
  MarkerList later_;   // markers beyond the text produced so far
  uint32_t spanIn_ = 0, spanEnd_ = 0, spanOut_ = 0;
  int32_t spanOpen_ = 1;
  bool stepClosed_ = false;   // the span was closed by a step end
  uint32_t escStart_ = 0;
  int32_t valueId_ = 0;
  char* value_ = nullptr;
  uint16_t valueCap_ = 0;
  uint32_t valueLen_ = 0;     // counted beyond the capacity too
  int32_t resetWord_ = 1;
  uint32_t slash_ = 0;
  int32_t readMode_ = kReadSentence;
  int32_t spell_ = 0;
  bool plainSince_ = false;   // plain text since the last escape or white space
};

}  // namespace em::scan
