// Included in the definitions section of every scanner's .l file, after the scanner class is
// declared: routes flex's input, ECHO, memory and buffer creation into ScannerCore.
#pragma once

#include "scanner_core.h"

// Each action starts by settling the previous token and noting the new one.
#define YY_USER_ACTION this->OnToken();

// The default rule drops what it matches, as a counted deletion.
#define ECHO this->DropToken()

// flex asks for input with the partial token already moved in front of buf. "Nothing now" is
// thrown out of the body with the buffer left so that the next entry rescans the partial token.
#define YY_INPUT(buf, result, max_size)                                                  \
  do {                                                                                    \
    char* emBase_ = YY_CURRENT_BUFFER_LVALUE->yy_ch_buf;                                  \
    int emKeep_ = int((buf) - emBase_);                                                   \
    ::em::scan::flexKeep() = emKeep_;                                                     \
    int emGot_ = LexerInput((buf), int(max_size));                                        \
    if (emGot_ < 0) {                                                                     \
      YY_CURRENT_BUFFER_LVALUE->yy_n_chars = yy_n_chars = emKeep_;                        \
      emBase_[emKeep_] = YY_END_OF_BUFFER_CHAR;                                           \
      emBase_[emKeep_ + 1] = YY_END_OF_BUFFER_CHAR;                                       \
      yytext = yy_c_buf_p = emBase_;                                                      \
      yy_hold_char = *emBase_;                                                            \
      throw ::em::scan::InputPending();                                                   \
    }                                                                                     \
    (result) = emGot_;                                                                    \
  } while (0)

// Section-three definitions every scanner needs: flex's memory through the running scanner's
// allocator, buffers that fail without leaking, and yyless for ScannerCore.
// EM_FLEX_ALLOC goes at file scope, EM_FLEX_GLUE in the scanner's namespace.
#define EM_FLEX_ALLOC                                                                     \
  void* yyalloc(yy_size_t n) { return ::em::scan::flexAlloc(n); }                         \
  void* yyrealloc(void* p, yy_size_t n) { return ::em::scan::flexRealloc(p, n); }         \
  void yyfree(void* p) { ::em::scan::flexFree(p); }

#define EM_FLEX_GLUE(Class)                                                               \
  yy_buffer_state* Class::yy_create_buffer(std::istream* s, int size) {                   \
    return yy_create_buffer(s ? *s : yyin, size);                                         \
  }                                                                                       \
  yy_buffer_state* Class::yy_create_buffer(std::istream& s, int size) {                   \
    YY_BUFFER_STATE b = static_cast<YY_BUFFER_STATE>(::yyalloc(sizeof(struct yy_buffer_state))); \
    if (b) {                                                                              \
      b->yy_buf_size = size;                                                              \
      b->yy_ch_buf = static_cast<char*>(::yyalloc(yy_size_t(size) + 2));                    \
      if (!b->yy_ch_buf) {                                                                \
        ::yyfree(b);                                                                      \
        b = nullptr;                                                                      \
      }                                                                                   \
    }                                                                                     \
    if (!b) {                                                                             \
      this->state_ = ::em::scan::kScanError;                                              \
      throw ::em::scan::ScanFailure();                                                    \
    }                                                                                     \
    b->yy_is_our_buffer = 1;                                                              \
    yy_init_buffer(b, s);                                                                 \
    return b;                                                                             \
  }                                                                                       \
  void Class::yyless_(int k) { yyless(k); }                                               \
  void Class::SetBol(int bol) {                                                           \
    if (YY_CURRENT_BUFFER) YY_CURRENT_BUFFER_LVALUE->yy_at_bol = bol;                     \
  }                                                                                       \
  void Class::LexerError(const char*) {                                                   \
    this->state_ = ::em::scan::kScanError;                                                \
    throw ::em::scan::ScanFailure();                                                      \
  }

// Declarations that go with EM_FLEX_GLUE inside the scanner class.
#define EM_FLEX_GLUE_DECLS                                                                \
  yy_buffer_state* yy_create_buffer(std::istream* s, int size) override;                 \
  yy_buffer_state* yy_create_buffer(std::istream& s, int size) override;                 \
  void yyless_(int k) override;                                                           \
  void SetBol(int bol) override;                                                          \
  void LexerError(const char* msg) override;                                              \
  void LexerOutput(const char*, int) override {}
