/*
 * Feeds a scanner from a string held in a Feed and prints what each scan hands over as one line of
 * text. The constructor builds registry, resource and context in that order and installs
 * feedPiece, through readText or readMarkers, as the input side; scanOnce runs one scan and all
 * repeats it to the end. The Feed keeps its position and the pauses and failures already given, so
 * it serves one pass over its text.
 */
#include "harness.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "coresvc/host.h"

namespace scan_test {

namespace {

// Hands out the next piece, after the pause, failure or empty piece due before it.
LmStatus feedPiece(Feed* f, uint32_t* length, char* buffer, LmMarkerNode** chain) {
  // length is the room on entry and the bytes given on return, so it is cleared before the early
  // returns.
  uint32_t room = *length;
  *length = 0;
  if (f->pos >= f->text.size()) return LM_INPUT_END;
  // Remembered by position, so the next call at the same place goes on: each pause comes once.
  if (f->pauses.count(f->pos) && !f->pausesDone.count(f->pos)) {
    f->pausesDone.insert(f->pos);
    return LM_INPUT_NONE_NOW;
  }
  if (f->failures.count(f->pos) && !f->failuresDone.count(f->pos)) {
    f->failuresDone.insert(f->pos);
    return 0x81234567u;
  }
  if (f->emptyPieces && !f->emptyDone) {
    f->emptyDone = true;
    return 0;
  }
  f->emptyDone = false;
  uint32_t n = uint32_t(f->text.size()) - f->pos;
  if (n > f->piece) n = f->piece;
  if (n > room) n = room;
  // A pause or failure inside the piece ends it there.
  for (uint32_t p = f->pos + 1; p < f->pos + n; ++p)
    if ((f->pauses.count(p) && !f->pausesDone.count(p)) ||
        (f->failures.count(p) && !f->failuresDone.count(p))) {
      // The checks above match f->pos exactly, so a piece must stop there: from 0 with a pause at
      // 5, n becomes 5 and the next call pauses.
      n = p - f->pos;
      break;
    }
  std::memcpy(buffer, f->text.data() + f->pos, n);
  LmMarkerNode* tail = nullptr;
  // Markers must be sorted by inputPos, since the walk stops at the first one beyond the piece.
  // The last piece also takes those at or after the text's end.
  while (chain && f->nextMarker < f->markers.size() &&
         (f->markers[f->nextMarker].inputPos < f->pos + n || f->pos + n == f->text.size())) {
    const HostMarker& m = f->markers[f->nextMarker++];
    auto* node = static_cast<LmMarkerNode*>(heap_Calloc(f->heap, 1, sizeof(LmMarkerNode)));
    if (!node) break;
    node->type = m.type;
    // Source positions run 1000 ahead, so a result that mixes them with input positions shows:
    // input 5 is source 1005.
    node->srcPos = 1000 + m.inputPos;
    node->outPos = m.inputPos;
    node->value = m.value;
    if (tail) tail->next = node;
    else *chain = node;
    tail = node;
  }
  f->pos += n;
  *length = n;
  return 0;
}

LmStatus readText(void* user, uint32_t* length, char* buffer) {
  return feedPiece(static_cast<Feed*>(user), length, buffer, nullptr);
}

LmStatus readMarkers(void* user, uint32_t* length, char* buffer, LmMarkerNode** chain) {
  return feedPiece(static_cast<Feed*>(user), length, buffer, chain);
}

LmStatus giveBack(void* user, uint32_t length, const char* bytes) {
  static_cast<Feed*>(user)->givenBack.assign(bytes ? bytes : "", length);
  return 0;
}

}  // namespace

Scanner::Scanner(Feed& feed, int16_t readMode, void (*setup)(void*)) : feed_(feed) {
  feed_.heap = heap_.get();
  registry_ = coresvc_RegistryCreate();
  // Objects must be registered before the context is made, as it takes hold of them then.
  if (setup) setup(registry_);
  LmResource record{};
  record.heap = heap_.get();
  record.objects = registry_;
  if (lm_Failed(coresvc_ResourceCreate(&record, &rsrc1_, &rsrc2_)))
    throw std::runtime_error("no resource");
  spec_.kind = feed.markers.empty() ? 0 : 1;
  if (spec_.kind == 1) spec_.readInputMarkers = readMarkers;
  else spec_.readInput = readText;
  spec_.giveBack = giveBack;
  ctx_ = scn_CreateContext(rsrc1_, rsrc2_, &spec_, &feed_);
  if (!ctx_) throw std::runtime_error("no scanner context");
  scn_ResetContext(ctx_, readMode);
}

Scanner::~Scanner() {
  // Freed first because it holds references to objects in the registry.
  scn_FreeContext(&ctx_);
  coresvc_ResourceDestroy(rsrc1_);
  coresvc_RegistryDestroy(registry_);
}

int Scanner::scanOnce(std::string* line) {
  TextBuffer* text = tb_Create(outHeap_.get());
  MkList list;
  mk_InitList(&list);
  int r = scn_Scan(ctx_, {text, &list});
  if (line) {
    std::string bytes;
    if (text->data) bytes.assign(text->data + text->readPos);
    *line = std::to_string(r) + "|" + showBytes(bytes) + "|" + showList(list.head);
  }
  mk_FreeList(&list, heap_.get());
  tb_Free(&text);
  return r;
}

std::vector<std::string> Scanner::all(unsigned* noInput, unsigned limit) {
  std::vector<std::string> lines;
  unsigned waits = 0;
  for (unsigned i = 0; i < limit; ++i) {
    std::string line;
    int r = scanOnce(&line);
    if (r == SCN_NO_INPUT) {
      ++waits;
      continue;
    }
    // Stored before the tests for the end, so the final empty hand-over or failed scan that stops
    // the loop is the last line.
    lines.push_back(line);
    // The end: an empty hand-over whose chunk start says the input was consumed.
    if (r == 0 && line.find("0||4@") == 0 && line.find("=3") != std::string::npos &&
        line.find(' ') == std::string::npos)
      break;
    if (r == SCN_FAILED) break;
  }
  if (noInput) *noInput = waits;
  return lines;
}

std::string showList(const MkNode* n) {
  std::string s;
  for (; n; n = n->next) {
    char item[400];
    if (!s.empty()) s += ' ';
    if (n->type == MK_HOST) {
      // The host's own node gives type and value; the positions are those of the scanner's node
      // around it.
      auto* h = static_cast<const MkNode*>(n->ptr);
      std::snprintf(item, sizeof item, "h%u@%u+%u/%u+%u=%u", h->type, n->srcPos, n->srcLen,
                    n->outPos, n->outLen, unsigned(h->value));
    } else if (mk_OwnsString(n->type)) {
      std::snprintf(item, sizeof item, "%u@%u+%u/%u+%u=\"%s\"", n->type, n->srcPos, n->srcLen,
                    n->outPos, n->outLen, showBytes(n->str ? n->str : "").c_str());
    } else {
      std::snprintf(item, sizeof item, "%u@%u+%u/%u+%u=%u", n->type, n->srcPos, n->srcLen,
                    n->outPos, n->outLen, unsigned(n->value));
    }
    s += item;
  }
  return s;
}

std::string showBytes(const std::string& bytes) {
  std::string s;
  // Unsigned, so that bytes from 0x80 up are not taken for control bytes.
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    } else {
      s += char(c);
    }
  }
  try {
    return stdpp_test::utf8(s);
  } catch (const std::exception&) {
    return s;
  }
}

}  // namespace scan_test
