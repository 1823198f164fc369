// Stage A's scanner: message, header, field and cite tags over the escape-free text of stage B.
// Included only by em_tag_ctx.l, after flex declared EmTagCtxFlexLexer.
#pragma once

#include "header_names.h"
#include "scanner_core.h"

namespace em::scan {

// A header-name lookup a host may supply instead of the built-in table.
typedef int (*HeaderLookupFn)(void* user, const char* name, size_t len);

class EmTagCtxScanner : public ScannerCore<EmTagCtxFlexLexer> {
 public:
  explicit EmTagCtxScanner(const Allocator& a) : ScannerCore(a) {}

  int yylex() override;
  int Reset() override;
  int ResetAll() override;
  int TakeServices(const void* const* table, void* const* users, uint32_t count) override;

 protected:
  EM_FLEX_GLUE_DECLS

 private:
  static constexpr int kMaxPrefix = 24;
  static constexpr int kMaxName = 39;

  int Lookup(const char* name, size_t len) const {
    return lookup_ ? lookup_(lookupUser_, name, len) : headerToken(name, len);
  }
  // The token of the header name at p (blanks before it skipped); the name goes to name_.
  int NameToken(const char* p, int n);
  // Quote prefix of p: from the first non-blank to the last ">" of the leading prefix units.
  // Returns its end (0 when there is none); *begin gets its start.
  static int PrefixEnd(const char* p, int n, int* begin);
  bool SamePrefix(const char* p, int n) const {
    return n == int(std::strlen(citePrefix_)) && std::memcmp(p, citePrefix_, size_t(n)) == 0;
  }
  void StorePrefix(const char* p, int n);
  int WriteCiteOpen(const char* prefix, int n);
  int CloseCite();
  int LineEndMark();
  int HeaderEnd() { return Put("\x1B[\\header]\n"); }
  bool LineEnded() const {
    return yyleng > 0 && (yytext[yyleng - 1] == '\n' || InputAtEnd());
  }
  // Rules 6 to 9; 0 goes on scanning, 1 ends the step, -1 declines the token.
  int HeaderLine(int prefixLen);
  int OneLine(int token);
  int QuotedHeader(bool block);
  int QuotedLine();
  int LineEnd();
  int Included(const char* tag, bool begins);
  int EndOfInput();
  int Check() { return CommonCheck(); }

  HeaderLookupFn lookup_ = nullptr;
  void* lookupUser_ = nullptr;
  uint32_t spell_ = 0;
  int32_t savedSc_ = 1;
  int32_t winLines_ = 0;
  int32_t cont_ = 1;
  int32_t msgStart_ = 1;
  int32_t hdrWin_ = 1;
  int32_t smileyPos_ = -1;
  uint8_t citeOpen_ = 0;
  int32_t prefStripped_ = 0;
  char citePrefix_[kMaxPrefix + 1] = {};
  int32_t hdrIndent_ = 0;
  int32_t lastTok_ = 0;
  char name_[kMaxName + 1] = {};
};

}  // namespace em::scan
