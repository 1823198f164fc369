// Stage D's block scanner: reads the tagged text of stage A and writes what the embedded text
// normaliser reads, in steps that end at sentence breaks, field ends or a full window, with the
// unfinished sentence carried over when the input pauses.
// Included only by lex_empp.l, after flex declared LexEmppFlexLexer.
#pragma once

#include "scanner_core.h"

namespace em::scan {

// Sentence break, and the break at a hand-over.
inline constexpr char kBreak[] = "\x1B" "e";
inline constexpr char kBreakBlank[] = "\x1B" "e ";

// Step results beyond ScannerCore's.
inline constexpr int kLexCarryLeft = 6;     // the carried-over text did not all fit
inline constexpr int kLexSentence = 16;     // the step ends at a sentence boundary
inline constexpr int kLexCutBack = 17;      // output cut back to the last sentence start

class LexEmppScanner : public ScannerCore<LexEmppFlexLexer> {
 public:
  static constexpr uint16_t kMaxCapacity = 2048;
  static constexpr uint16_t kMaxHighWater = 800;
  static constexpr uint32_t kCarryCapacity = 256;

  // Start conditions the step code switches between (flex's numbers, checked in lex_empp.l).
  static constexpr int kScStart = 0;
  static constexpr int kScBody = 13;
  static constexpr int kScSpellBody = 14;

  explicit LexEmppScanner(const Allocator& a) : ScannerCore(a) {}

  int yylex() override;
  int Step(ScanWindow* w) override;
  int Reset() override;
  int ResetAll() override;
  void SetReadMode(int mode) override { SetReadModeChecked(mode); }
  int ReadMode() const override { return int(readMode_); }
  // 0, or 2 when the value is refused.
  int SetReadModeChecked(int mode);
  void ToggleMarkOnly() { markOnly_ = !markOnly_; }
  void ToggleSmileyDel() { smileyDel_ = !smileyDel_; }


 protected:
  EM_FLEX_GLUE_DECLS
  void BindOutput(ScanWindow* w) override;
  int SetOutput(uint16_t capacity, uint16_t highWater, uint8_t* address, uintptr_t further,
                MarkerList* markers) override;
  bool WindowAccepts() const override { return capacity_ > 126 && caller_ != nullptr; }

 private:
  static constexpr int kMaxPrefix = 24;

  int Condition() const { return (yy_start - 1) / 2; }
  void Enter(int sc) { yy_start = 1 + 2 * sc; }
  bool Sentence() const { return readMode_ == 2 && !spell_; }
  int BodyCondition() const;
  bool Hw() const {
    return winStart_ && Written() + uint32_t(budget_ > 0 ? budget_ : 0) >= highWater_;
  }
  int32_t WrittenS() const { return int32_t(Written()); }
  void SentStart() {
    sentOut_ = uint16_t(Written());
    sentIn_ = InPos();
  }
  int Insert(const void* text, int len) { return WriteText(text, len, 0); }
  int Copy() {
    breakPending_ = 0;
    return CopyToken();
  }
  // Output of this step from window offset from on is taken back.
  void TakeBack(uint32_t from);
  // Break writers.
  void SentenceBreak(bool write);
  int Deliver(bool withBreak);   // the hand-over break writer
  int BreakHandling();
  void CloseField();
  int Check();

  int StartOfText();
  int ModeEscape(int kind);
  int BlockTag();
  int CiteEnd();
  int MessageEnd(bool start);
  int CiteTagEnd();
  int FieldTagEnd();
  int FieldValueEnd(bool givenBack);
  int FieldBlank();
  int FieldByte();
  int SubjectRun();
  int Address(bool bracketed);
  bool AddressesOff() const { return addrSlash_ || readMode_ != 2 || spell_; }
  int Digits();
  int UnlistedTag();
  int Slash();
  int CaseEscape();
  int UuBegin();
  int Smiley();
  int Punctuation();
  int LineMark();
  int BodyByte(bool controlByte);
  int EndOfInput();
  int Attribution(uint8_t* out, uint32_t room) const;

  // Rule state.
  int32_t addrSlash_ = 0;
  uint32_t readMode_ = 2;
  uint32_t spell_ = 0;
  int32_t slashSpan_ = 0;
  int32_t slashSaved_ = 0;
  int32_t citeReturn_ = 0;
  uint16_t sentOut_ = 0;
  uint32_t sentIn_ = 0;
  int32_t tagReturn_ = 0;
  int32_t fieldOpen_ = 0;
  uint8_t fieldId_ = 0;
  uint32_t fieldOut_ = 0;   // where the open field's output of this step begins
  int32_t glued_ = 0;
  int64_t smileyPos_ = -1;
  uint8_t attrib_ = 0;
  char citePrefix_[kMaxPrefix + 3] = {};
  int prefixLen_ = 0;
  int32_t textSinceTag_ = 0;
  int32_t msgType_ = 0;
  uint8_t smileyDel_ = 0;
  uint8_t markOnly_ = 0;
  int64_t lastRunPos_ = -1;

  // Step state.
  int16_t budget_ = 0;
  int32_t breakPending_ = 1;
  uint8_t carry_[kCarryCapacity] = {};
  uint16_t carryLen_ = 0;
};

}  // namespace em::scan
