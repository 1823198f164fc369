// The readers of the text normaliser: the word segmenter with its lexicons and the user
// dictionary, the reader of each text type and the spell pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lm/module.h"
#include "stdpp/build.h"
#include "stdpp/nodes.h"

// Entry of a lexicon keyed in memory: *len is the key length on entry and the output length
// on return; out needs kLexExpansionSize bytes and is not NUL-terminated. 1 found, 0 not.
typedef uint8_t (*LexLookupFn)(const uint8_t* key, uint8_t* out, uint16_t* len);
// Slot 13 of "WORD_DCTEG".
typedef LmStatus (*DictLookupFn)(LmResource* rsrc, const char* word, uint32_t* length, char* answer);

// Room the user dictionary is asked with, and the answers of the Latin and address readers.
inline constexpr uint32_t SEG_DICT_ROOM = 1024;
inline constexpr uint32_t RD_SHORT_ANSWER = 64;
// Bytes a word is matched over.
inline constexpr uint32_t SEG_COLLECT = 64;

class LexPrefilter;

struct WordSegmenter {
  LmResource* rsrc;
  DictLookupFn dict;      // null without "WORD_DCTEG"
  bool gotDict;           // the object was got and is released at seg_Free
  LexLookupFn charLex;
  LexLookupFn wordLex;
  const LexPrefilter* wordFilter;  // what wordLex's lexicon may hold; null: ask it every candidate
};

enum : uint8_t { WK_NONE = 0, WK_WORD = 1, WK_DIGITS = 2, WK_SYMBOL = 3 };
enum : uint8_t { WD_LEXICON = 1, WD_PLUS = 2 };  // dictionary flag: word or ">" answer; "+" answer

struct WordResult {
  uint8_t kind;
  uint8_t dict;                          // 0, WD_LEXICON or WD_PLUS
  bool fromUserDict;                     // the user dictionary gave the output (no annotation)
  uint32_t matchedLen;
  uint32_t outLen;
  char matched[SEG_COLLECT + 1];         // matched source bytes without blanks, NUL-terminated
  char output[SEG_DICT_ROOM];            // NUL-terminated
};

WordSegmenter* seg_Create(LmResource* rsrc);
void seg_Free(WordSegmenter** seg);
// Inserts word-boundary markers for the user-dictionary words of the segment; s is the
// segment's start on the axis of the pending markers.
void seg_MarkDictWords(WordSegmenter* seg, const char* text, MkList* pending, uint32_t s);
bool seg_IsDictWord(WordSegmenter* seg, const char* bytes, uint32_t length);
// The next word from offset; answers the segment bytes consumed (at least 1 while the offset
// lies inside the segment).
uint32_t seg_NextWord(WordSegmenter* seg, const char* text, uint32_t offset, MkList* pending,
                      uint32_t s, WordResult* result);
// The same over a segment of len bytes (the reader knows it: no need to measure it per word).
uint32_t seg_NextWordIn(WordSegmenter* seg, const char* text, uint32_t len, uint32_t offset,
                        MkList* pending, uint32_t s, WordResult* result);
// True with the payload (NUL-terminated) in buf and *flag WD_LEXICON (">") or WD_PLUS ("+")
// when the user dictionary gives an accepted answer shorter than size.
bool seg_DictLookup(WordSegmenter* seg, const char* bytes, uint32_t length, char* buf,
                    uint32_t size, uint8_t* flag, uint32_t* payloadLen);
// Offers a word to the user dictionary without using its answer.
void seg_OfferWord(WordSegmenter* seg, const char* word);

struct ReaderContext {
  LmResource* rsrc;
  DictLookupFn dict;
  bool gotDict;
  WordSegmenter* seg;
  LexLookupFn charLex;
  LexLookupFn zhuyinLex;
  LexLookupFn spellLex;
  bool failed;            // a tier could not grow during the current normalisation
};

// A reader: context, text tier, annotation tier, result list, current output length,
// segment text (NUL-terminated), pending list, scan base, segment offset (segment start -
// scan base). Answers the bytes appended to each tier. The segment's text-type marker is the
// tail of the result list.
typedef uint32_t (*ReaderFn)(ReaderContext* ctx, TextBuffer* text, TextBuffer* annot,
                             MkList* result, uint32_t outLen, const char* segment,
                             MkList* pending, uint32_t scanBase, uint32_t segOffset);

uint32_t rd_Chinese(ReaderContext*, TextBuffer*, TextBuffer*, MkList*, uint32_t, const char*,
                    MkList*, uint32_t, uint32_t);
uint32_t rd_Latin(ReaderContext*, TextBuffer*, TextBuffer*, MkList*, uint32_t, const char*,
                  MkList*, uint32_t, uint32_t);
uint32_t rd_Address(ReaderContext*, TextBuffer*, TextBuffer*, MkList*, uint32_t, const char*,
                    MkList*, uint32_t, uint32_t);
uint32_t rd_Zhuyin(ReaderContext*, TextBuffer*, TextBuffer*, MkList*, uint32_t, const char*,
                   MkList*, uint32_t, uint32_t);
uint32_t rd_Western(ReaderContext*, TextBuffer*, TextBuffer*, MkList*, uint32_t, const char*,
                    MkList*, uint32_t, uint32_t);
uint32_t rd_Copy(ReaderContext*, TextBuffer*, TextBuffer*, MkList*, uint32_t, const char*,
                 MkList*, uint32_t, uint32_t);
// The reader of a text-type marker (type 8) or a TE marker (type 7); null drops the segment.
ReaderFn rd_ForMarker(const MkNode* marker);

// 1, or 0 when the pending block could not grow (what was done stays).
int rd_SpellPass(ReaderContext* ctx, char** text, char** annot, uint16_t readPos, MkList* pending);

// The build's lexicons behind the entry interface.
uint8_t rd_WordLex(const uint8_t* key, uint8_t* out, uint16_t* len);
uint8_t rd_CharLex(const uint8_t* key, uint8_t* out, uint16_t* len);
uint8_t rd_ZhuyinLex(const uint8_t* key, uint8_t* out, uint16_t* len);
uint8_t rd_SpellLex(const uint8_t* key, uint8_t* out, uint16_t* len);

// Shared by the readers.
namespace rd {

// Appends text and annotation to the two tiers, the shorter padded with "~", optionally in
// word brackets; answers the bytes appended to each. A tier that cannot grow sets ctx->failed.
uint32_t emit(ReaderContext* ctx, TextBuffer* text, TextBuffer* annot, const char* t, uint32_t tn,
              const char* a, uint32_t an, bool brackets);
// Position of a pending marker in the segment that starts at s (0 before it).
inline uint32_t rel(const MkNode* m, uint32_t s) { return m->outPos > s ? m->outPos - s : 0; }
// Moves the head of the pending list to the result list at outPos.
void moveHead(MkList* pending, MkList* result, uint32_t outPos);
// Takes the head of the pending list off it.
MkNode* popHead(MkList* pending);
// The markers of the segment [s, s + segLen): pronunciation markers are offered to the user
// dictionary and freed, the others go to base (+ their offset when keepOffsets).
void moveSegmentMarkers(ReaderContext* ctx, MkList* pending, MkList* result, uint32_t s,
                        uint32_t segLen, uint32_t base, bool keepOffsets);
// A word-boundary marker at the end of the result list; failures of memory are skipped.
void addWordMarker(ReaderContext* ctx, MkList* result, uint32_t srcPos, uint32_t srcLen,
                   uint32_t outPos, uint32_t outLen);
// A degree-type unit symbol of the build.
bool isDegree(const char* twoBytes);

}  // namespace rd
