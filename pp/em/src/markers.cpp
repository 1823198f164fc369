/*
 * Keeps marker nodes in a singly linked list, which the sorted inserts hold in rising output
 * position, and converts between marker ids, node types and stored values through one table. Nodes
 * come from an injected allocator and go back to a release service, so configure must run before
 * the first add. Splits, joins and takes move nodes between lists without copying them, and a node
 * has one owner at a time. find walks with a cursor, which recount sets back to the head.
 * mapUpdate and shiftFrom move positions when the text changes.
 */
#include "markers.h"

#include <cstring>

namespace em {

namespace {

// How a marker id stores and reads back its value.
enum class Kind : uint8_t {
  None,        // id 30: refused
  Low16,       // min(value, 0xFFFF), read back 0
  Low16Keep,   // min(value, 0xFFFF), read back the value field
  AnchorByte,  // type 1: byte 0 sub, byte 1 the value's low byte
  Anchor24,    // type 1, sub 1: bytes 1-3 the value's low 24 bits
  String,
  LowByte,     // low byte, read back the low byte
  Full32,
  Digit,       // value + 48, read back minus 48
  Attr57,      // type 0x10: sub, min(low byte, 57)
  Attr16,      // type 0x10: sub, min(value, 0xFFFF)
  DigitChar,   // a digit character, else "9"
};

// sub tells ids apart that share a type, which happens for types 1 and 0x10; it sits in the low
// bits of the stored value.
struct IdRow {
  uint32_t type;
  uint32_t sub;
  Kind kind;
};

// The row number is the id, so rows must not move. Rows 0 and 30 are refused.
constexpr IdRow kIds[37] = {
    {0, 0, Kind::None},
    {2, 0, Kind::Low16Keep},        // 1
    {0x400, 0, Kind::Low16},        // 2
    {0x600, 0, Kind::Low16},        // 3
    {0x200, 0, Kind::Low16},        // 4
    {0x1A00, 0, Kind::Low16Keep},   // 5
    {1, 0x40, Kind::AnchorByte},    // 6
    {0x1600, 0, Kind::Low16},       // 7
    {0x8003, 0, Kind::String},      // 8
    {0x8004, 0, Kind::Low16},       // 9
    {0x800, 0, Kind::Low16},        // 10
    {0xE00, 0, Kind::LowByte},      // 11
    {0x20, 0, Kind::Full32},        // 12
    {0x100, 0, Kind::Digit},        // 13
    {0x10, 4, Kind::Attr57},        // 14
    {0x10, 256, Kind::Attr16},      // 15
    {0x10, 2048, Kind::Attr16},     // 16
    {0x10, 2, Kind::Attr57},        // 17
    {0x10, 128, Kind::Attr16},      // 18
    {0xC00, 0, Kind::Low16},        // 19
    {0x10, 8, Kind::Attr57},        // 20
    {0x8002, 0, Kind::String},      // 21
    {0xA00, 0, Kind::Low16Keep},    // 22
    {0x10, 1, Kind::Attr16},        // 23
    {0x10, 64, Kind::Attr16},       // 24
    {0x80, 0, Kind::DigitChar},     // 25
    {1, 0x10, Kind::AnchorByte},    // 26
    {1, 0x20, Kind::AnchorByte},    // 27
    {8, 0, Kind::Full32},           // 28
    {0x1C00, 0, Kind::String},      // 29
    {0, 0, Kind::None},             // 30
    {0x1800, 0, Kind::Low16},       // 31
    {1, 1, Kind::Anchor24},         // 32
    {1, 0x81, Kind::AnchorByte},    // 33
    {0x10, 16, Kind::Attr16},       // 34
    {1, 0x80, Kind::AnchorByte},    // 35
    {0x1E00, 0, Kind::String},      // 36
};

uint32_t min16(uint32_t v) { return v > 0xFFFF ? 0xFFFF : v; }

uint32_t nodeValue(const Node* n) { return uint32_t(n->value); }

}  // namespace

// A type 1 node with value 0x0540 has sub 0x40 and is id 6. No two usable rows share both type and
// sub, so the first match is the sole one. 0 means null or unknown.
int markerId(const Node* node) {
  if (!node) return 0;
  uint32_t sub = 0;
  if (node->type == 1) sub = nodeValue(node) & 0xFF;
  else if (node->type == 0x10) sub = nodeValue(node) & 0xFFFF;
  for (int id = 1; id <= 36; ++id) {
    const IdRow& r = kIds[id];
    if (r.kind == Kind::None || r.type != node->type) continue;
    if ((r.type == 1 || r.type == 0x10) && r.sub != sub) continue;
    return id;
  }
  return 0;
}

bool markerTypeOf(int id, uint32_t* type, uint32_t* sub) {
  if (id < 1 || id > 36 || kIds[id].kind == Kind::None) return false;
  *type = kIds[id].type;
  *sub = kIds[id].sub;
  return true;
}

// Packs sub and value together where the type needs both. Id 14 with 100 is capped at 57 and gives
// 57 << 16 | 4 = 0x390004; id 32 with 0x123456 gives 0x12345601; id 13 turns 3 into 51; id 25
// keeps the character '7' but turns the number 7 into '9'.
uint32_t markerStoredValue(int id, uint32_t value) {
  if (id < 1 || id > 36) return 0;
  const IdRow& r = kIds[id];
  switch (r.kind) {
    case Kind::None:
    case Kind::String: return 0;
    case Kind::Low16:
    case Kind::Low16Keep: return min16(value);
    case Kind::AnchorByte: return r.sub | ((value & 0xFF) << 8);
    case Kind::Anchor24: return 1u | ((value & 0xFFFFFF) << 8);
    case Kind::LowByte: return value & 0xFF;
    case Kind::Full32: return value;
    case Kind::Digit: return value + 48;
    case Kind::Attr57: {
      uint32_t v = value & 0xFF;
      return r.sub | ((v > 57 ? 57 : v) << 16);
    }
    case Kind::Attr16: return r.sub | (min16(value) << 16);
    case Kind::DigitChar: {
      uint32_t c = value & 0xFF;
      return (c >= '0' && c <= '9') ? c : '9';
    }
  }
  return 0;
}

// Unpacks what markerStoredValue packed, so 0x390004 reads back as 57, but Low16 and String kinds
// read as 0 whatever they hold. A node without an id gives its raw value.
uint32_t markerReadValue(const Node* node) {
  int id = markerId(node);
  if (id == 0) return nodeValue(node);
  uint32_t v = nodeValue(node);
  switch (kIds[id].kind) {
    case Kind::None:
    case Kind::String:
    case Kind::Low16: return 0;
    case Kind::Low16Keep:
    case Kind::Full32: return v;
    case Kind::AnchorByte: return (v >> 8) & 0xFF;
    case Kind::Anchor24: return (v >> 8) & 0xFFFFFF;
    case Kind::LowByte:
    case Kind::DigitChar: return v & 0xFF;
    case Kind::Digit: return v - 48;
    case Kind::Attr57: return (v >> 16) & 0xFF;
    case Kind::Attr16: return (v >> 16) & 0xFFFF;
  }
  return 0;
}

void MarkerList::init() {
  head_ = tail_ = cursor_ = nullptr;
  count_ = 0;
  mask_ = kMaskDefault;
  std::memset(reserved_, 0, sizeof reserved_);
  nodeAlloc_ = nullptr;
  nodeUser_ = nullptr;
  chainRelease_ = nullptr;
  releaseUser_ = nullptr;
  strings_ = Allocator{};
}

void MarkerList::configure(NodeAllocFn nodeAlloc, void* nodeUser, ChainReleaseFn release,
                           void* releaseUser, const Allocator& strings) {
  nodeAlloc_ = nodeAlloc;
  nodeUser_ = nodeUser;
  chainRelease_ = release;
  releaseUser_ = releaseUser;
  strings_ = strings;
}

void MarkerList::copySettings(const MarkerList& o) {
  configure(o.nodeAlloc_, o.nodeUser_, o.chainRelease_, o.releaseUser_, o.strings_);
  mask_ = o.mask_;
}

// Forgets the nodes without freeing them, for use once they are released or belong to another
// list; services and mask stay.
void MarkerList::detach() {
  head_ = tail_ = cursor_ = nullptr;
  count_ = 0;
  std::memset(reserved_, 0, sizeof reserved_);
}

void MarkerList::freeNode(Node* n) const {
  // The list owns its strings: free them here and hand the release service a node without one,
  // so that a string is never freed twice.
  if (markerOwnsString(n->type)) {
    strings_.release(n->str);
    n->str = nullptr;
  }
  // The service takes a whole chain, so an uncut link would release the rest of the list too.
  n->next = nullptr;
  if (chainRelease_) chainRelease_(releaseUser_, n);
}

void MarkerList::releaseAll() {
  for (Node* n = head_; n; n = n->next) {
    if (markerOwnsString(n->type)) {
      strings_.release(n->str);
      n->str = nullptr;
    }
  }
  if (head_ && chainRelease_) chainRelease_(releaseUser_, head_);
  detach();
}

Node* MarkerList::newNode(uint32_t type, uint32_t inPos, uint32_t inLen, uint32_t outPos,
                          uint32_t outLen, uintptr_t value, int* result) {
  if (!nodeAlloc_) {
    *result = -1;
    return nullptr;
  }
  Node* n = nodeAlloc_(nodeUser_);
  if (!n) {
    *result = -2;
    return nullptr;
  }
  n->type = type;
  n->srcPos = inPos;
  n->srcLen = inLen;
  n->outPos = outPos;
  n->outLen = outLen;
  n->pad = 0;
  n->value = value;
  n->next = nullptr;
  *result = 0;
  return n;
}

// Orders by output position, then by source position b. With nodes at output 5 from sources 2 and
// 7, b = 4 lands between them and kNoInput after both. b is passed separately because add stores 0
// as the position of a missing input.
void MarkerList::insertSorted(Node* n, uint32_t b) {
  const uint32_t q = n->outPos;
  const bool none = b == kNoInput;
  ++count_;
  if (!head_) {
    head_ = tail_ = cursor_ = n;
    return;
  }
  if (tail_->outPos < q || (tail_->outPos == q && (none || tail_->srcPos <= b))) {
    tail_->next = n;
    tail_ = n;
    return;
  }
  if (head_->outPos > q || (head_->outPos == q && !none && head_->srcPos > b)) {
    n->next = head_;
    head_ = n;
    return;
  }
  Node* prev = head_;
  while (prev->next && prev->next->outPos < q) prev = prev->next;
  while (prev->next && prev->next->outPos == q && (none || prev->next->srcPos <= b))
    prev = prev->next;
  n->next = prev->next;
  prev->next = n;
  if (!n->next) tail_ = n;
}

// Ignores the source position: nodes at one output position keep the order of the calls.
void MarkerList::insertAfterEqual(Node* n) {
  const uint32_t q = n->outPos;
  ++count_;
  if (!head_) {
    head_ = tail_ = cursor_ = n;
    return;
  }
  if (tail_->outPos <= q) {
    tail_->next = n;
    tail_ = n;
    return;
  }
  if (head_->outPos > q) {
    n->next = head_;
    head_ = n;
    return;
  }
  Node* prev = head_;
  while (prev->next && prev->next->outPos <= q) prev = prev->next;
  n->next = prev->next;
  prev->next = n;
  if (!n->next) tail_ = n;
}

int MarkerList::add(uint32_t type, uint32_t inPos, uint32_t inLen, uint32_t outPos,
                    uint32_t outLen, uint32_t value, const char* string) {
  // Type 1 obeys mask bit 0 here; addAnchor does not test it.
  if (type == 0 || (type == 1 && !(mask_ & 1))) return -3;
  uintptr_t v;
  // These two types keep 32 bits, string types keep the pointer itself, and other values are cut
  // to 16 bits. If add fails, the string stays with the caller.
  if (type == 8 || type == 0x20) v = value;
  else if (markerOwnsString(type)) v = reinterpret_cast<uintptr_t>(string);
  else v = value & 0xFFFF;
  uint32_t key = inPos;
  if (inPos == kNoInput) {
    inPos = 0;
    inLen = 0;
  }
  int r;
  Node* n = newNode(type, inPos, inLen, outPos, outLen, v, &r);
  if (!n) return r;
  insertSorted(n, key);
  return 0;
}

int MarkerList::addAnchor(uint32_t outPos, uint32_t outLen, uint32_t value, uint32_t inPos,
                          uint32_t inLen) {
  int r;
  Node* n = newNode(1, inPos, inLen, outPos, outLen, value, &r);
  if (!n) return r;
  insertAfterEqual(n);
  return 0;
}

int MarkerList::addAttribute(uint32_t outPos, uint32_t outLen, uint32_t value, uint32_t inPos,
                             uint32_t inLen) {
  if (!(mask_ & 0x10)) return -3;
  int r;
  Node* n = newNode(0x10, inPos, inLen, outPos, outLen, value, &r);
  if (!n) return r;
  insertAfterEqual(n);
  return 0;
}

int MarkerList::addSmallId(int id, uint32_t inPos, uint32_t inLen, uint32_t outPos,
                           uint32_t outLen, uint16_t value) {
  uint32_t type;
  switch (id) {
    case 2: type = 0x400; break;
    case 3: type = 0x600; break;
    case 4: type = 0x200; break;
    case 22: type = 0xA00; break;
    case 31: type = 0x1800; break;
    default: return -3;
  }
  int r;
  Node* n = newNode(type, inPos, inLen, outPos, outLen, value, &r);
  if (!n) return r;
  insertAfterEqual(n);
  return 0;
}

int MarkerList::addById(int id, bool withInput, uint32_t outPos, uint32_t outLen,
                        uintptr_t value) {
  uint32_t type, sub;
  if (!markerTypeOf(id, &type, &sub)) return -4;
  uint32_t inPos = withInput ? outPos : kNoInput;
  uint32_t inLen = withInput ? outLen : 0;
  if (type == 1 || type == 0x10) {
    uint32_t v = markerStoredValue(id, uint32_t(value));
    // addAnchor and addAttribute store inPos as given, so a missing input must be 0 here and not
    // kNoInput.
    uint32_t ip = withInput ? outPos : 0;
    return type == 1 ? addAnchor(outPos, outLen, v, ip, inLen)
                     : addAttribute(outPos, outLen, v, ip, inLen);
  }
  if (markerIdIsString(id)) {
    if (!strings_.alloc) return -1;
    const char* s = reinterpret_cast<const char*>(value);
    size_t len = s ? std::strlen(s) : 0;
    // The copy comes from strings_ because freeNode gives it back there; null text becomes an
    // empty string.
    char* copy = static_cast<char*>(strings_.allocate(len + 1));
    if (!copy) return -2;
    if (len) std::memcpy(copy, s, len);
    copy[len] = 0;
    int r = add(type, inPos, inLen, outPos, outLen, 0, copy);
    if (r != 0) strings_.release(copy);
    return r;
  }
  return add(type, inPos, inLen, outPos, outLen, markerStoredValue(id, uint32_t(value)));
}

// Goes in front whatever its position, which is where endSignal looks for it.
int MarkerList::prependAnchor(uint32_t inPos, uint32_t inLen, uint32_t outPos, uint32_t outLen,
                              uint32_t value) {
  int r;
  Node* n = newNode(1, inPos, inLen, outPos, outLen, value, &r);
  if (!n) return r;
  n->next = head_;
  head_ = n;
  if (!tail_) tail_ = n;
  ++count_;
  return 0;
}

Node* MarkerList::searchStart(uint32_t p) {
  Node* n;
  // Nodes at p may lie before a cursor that stands at or past p, so the search restarts at the
  // head: with nodes at 3, 5, 5 and the cursor on the last, p = 5 finds the first 5.
  if (cursor_) n = cursor_->outPos >= p ? head_ : cursor_;
  else if (tail_ && tail_->outPos >= p) n = head_;
  else return nullptr;
  while (n && n->outPos < p) n = n->next;
  return n;
}

// Returns the output position or -1. For a walk, mode 1 with a negative p starts at the cursor and
// leaves it behind the hit. An id of 0 matches any node and is overwritten with the id found, so a
// walk over all ids must set it back to 0 before each call.
int64_t MarkerList::find(int64_t p, int* id, int mode, Found* out) {
  Node* n;
  if (mode == 1 && p < 0) n = cursor_;
  else n = searchStart(p < 0 ? 0 : uint32_t(p));
  if (*id != 0) {
    while (n && markerId(n) != *id) n = n->next;
  } else if (n) {
    *id = markerId(n);
  }
  if (!n) return -1;
  if (out) {
    out->outLen = n->outLen;
    out->inPos = n->srcPos;
    out->inLen = n->srcLen;
    out->value = markerReadValue(n);
    out->string = markerOwnsString(n->type) || ldr_MarkerHasString(n->type) ? n->str : nullptr;
    out->node = n;
  }
  if (mode == 1) cursor_ = n->next;
  return n->outPos;
}

uint32_t MarkerList::endSignal() const {
  return head_ && head_->type == 1 ? uint32_t(head_->value) : 0;
}

// Rebuilds count and tail after relinking, and rewinds the cursor, which might point at a node
// that left.
void MarkerList::recount() {
  count_ = 0;
  tail_ = nullptr;
  for (Node* n = head_; n; n = n->next) {
    ++count_;
    tail_ = n;
  }
  cursor_ = head_;
}

// The target must be empty, since its head is overwritten. A count at or above the list's own
// moves everything.
void MarkerList::splitFront(uint32_t n, MarkerList* to) {
  if (n >= count_) {
    to->takeOver(this);
    return;
  }
  if (n == 0) return;
  Node* last = head_;
  for (uint32_t i = 1; i < n; ++i) last = last->next;
  to->head_ = head_;
  head_ = last->next;
  last->next = nullptr;
  to->recount();
  recount();
}

void MarkerList::splitBelow(uint32_t limit, MarkerList* to) {
  uint32_t n = 0;
  for (Node* x = head_; x && x->outPos < limit; x = x->next) ++n;
  if (n) splitFront(n, to);
}

void MarkerList::prependList(MarkerList* o) {
  if (!o->head_) return;
  o->tail_->next = head_;
  head_ = o->head_;
  o->detach();
  recount();
}

void MarkerList::appendList(MarkerList* o) {
  if (!o->head_) return;
  if (tail_) tail_->next = o->head_;
  else head_ = o->head_;
  o->detach();
  recount();
}

// Overwrites the links, so this list must hold no nodes of its own; mask and services are not
// taken over.
void MarkerList::takeOver(MarkerList* o) {
  head_ = o->head_;
  tail_ = o->tail_;
  cursor_ = o->cursor_;
  count_ = o->count_;
  o->detach();
}

void MarkerList::unlink(Node* node) {
  // at points to the link itself, so removing the head needs no case of its own. A node not in the
  // list changes nothing.
  Node** at = &head_;
  while (*at && *at != node) at = &(*at)->next;
  if (!*at) return;
  *at = node->next;
  node->next = nullptr;
  recount();
}

void MarkerList::appendNode(Node* node) {
  node->next = nullptr;
  if (tail_) tail_->next = node;
  else head_ = cursor_ = node;
  tail_ = node;
  ++count_;
}

// The node must be in this list, because it is freed whether or not unlink found it.
void MarkerList::removeNode(Node* node) {
  unlink(node);
  freeNode(node);
}

bool MarkerList::takeFirstOfId(int id, MarkerList* to) {
  to->releaseAll();
  for (Node* n = head_; n; n = n->next) {
    if (markerId(n) == id) {
      unlink(n);
      to->appendNode(n);
      return true;
    }
  }
  return false;
}

// With nodes A B X C and the id of X, the target receives X A B, C stays, and 3 is returned; 0
// means no match and no change.
uint32_t MarkerList::takeUpToId(int id, MarkerList* to) {
  uint32_t k = 0;
  Node* found = head_;
  while (found && markerId(found) != id) {
    found = found->next;
    ++k;
  }
  if (!found) return 0;
  // The found node first, then the nodes before it in their order.
  Node* before = k ? head_ : nullptr;
  if (k) {
    Node* last = head_;
    while (last->next != found) last = last->next;
    last->next = nullptr;
  }
  head_ = found->next;
  found->next = before;
  recount();
  MarkerList moved;
  moved.head_ = found;
  moved.recount();
  to->appendList(&moved);
  return k + 1;
}

uint32_t MarkerList::removeId(int id) {
  uint32_t k = 0;
  Node** at = &head_;
  while (*at) {
    Node* n = *at;
    if (markerId(n) == id) {
      *at = n->next;
      freeNode(n);
      ++k;
    } else {
      at = &n->next;
    }
  }
  // The cursor may have pointed at a freed node; recount sets it to the head.
  if (k) recount();
  return k;
}

// With p = 10 and d = -4 a node at 12 goes to 8, and results below 0 stop at 0. Nothing is sorted
// again, so d must not carry nodes past those before p.
uint32_t MarkerList::shiftFrom(uint32_t p, int64_t d) {
  uint32_t k = 0;
  for (Node* n = head_; n; n = n->next) {
    if (n->outPos < p) continue;
    int64_t v = int64_t(n->outPos) + d;
    n->outPos = v < 0 ? 0 : uint32_t(v);
    ++k;
  }
  return k;
}

namespace {

// A boundary that only ends a span; several of them at one place say no more than one.
bool plainBoundary(const Node* n) { return markerId(n) == 33 && markerReadValue(n) == 0; }

}  // namespace

// Follows the text when n characters at p are replaced by m. With p = 10, n = 5 and m = 2, a node
// at 12 goes to 10, one at 15 to 12, and one at 9 stays. With n = 0 a node at p itself moves on by
// m. Dropped boundaries are not counted.
uint32_t MarkerList::mapUpdate(uint32_t p, uint32_t n, uint32_t m) {
  uint32_t k = 0;
  const uint64_t end = uint64_t(p) + n;
  Node* prev = nullptr;
  for (Node* x = head_; x; prev = x, x = x->next) {
    if (x->outPos < p) continue;
    if (x->outPos < end) {
      x->outPos = p;
      // Spell mode puts a boundary before every character: a deleted spelled line would pile
      // them onto one place, past what a position's count can hold downstream.
      if (prev && prev->outPos == p && plainBoundary(x) && plainBoundary(prev)) {
        prev->next = x->next;
        if (tail_ == x) tail_ = prev;
        if (cursor_ == x) cursor_ = x->next;
        --count_;
        freeNode(x);
        // Stepping back lets the loop go on from prev to the node after the freed one.
        x = prev;
        continue;
      }
    } else {
      int64_t v = int64_t(x->outPos) + int64_t(m) - int64_t(n);
      x->outPos = v < 0 ? 0 : uint32_t(v);
    }
    ++k;
  }
  return k;
}

void MarkerList::setAll(Node* chain, uint32_t outPos, uint32_t outLen) {
  for (Node* n = chain; n; n = n->next) {
    n->outPos = outPos;
    n->outLen = outLen;
  }
}

// Also moves stray nodes to the nearest end: with first 102 and last 104, one at 90 counts at 102.
// counters begins at position base and must reach last; a counter is one byte, so a position can
// hold at most 255 nodes.
uint32_t MarkerList::countPerPosition(uint8_t* counters, uint32_t base, uint32_t first,
                                      uint32_t last) {
  for (uint32_t q = first; q <= last; ++q) counters[q - base] = 0;
  uint32_t k = 0;
  for (Node* n = head_; n; n = n->next) {
    if (n->outPos < first) n->outPos = first;
    else if (n->outPos > last) n->outPos = last;
    ++counters[n->outPos - base];
    ++k;
  }
  return k;
}

// Changes a value in place; string ids are refused because their nodes hold a pointer.
int MarkerList::writeValue(Node* node, int id, uint32_t value) {
  uint32_t type, sub;
  if (!node || node->type == 0 || !markerTypeOf(id, &type, &sub) || markerIdIsString(id))
    return -4;
  if (node->type != type) return -4;
  if (type == 1) {
    // The node's own sub is kept: 0x00AA0540 with 7 becomes 0x00AA0740. Sub 1 uses the three upper
    // bytes for the value.
    uint32_t old = uint32_t(node->value) & 0xFF;
    if (old == 1) node->value = 1u | ((value & 0xFFFFFF) << 8);
    else node->value = old | ((value & 0xFF) << 8) | (uint32_t(node->value) & 0xFFFF0000u);
    return 0;
  }
  // For type 0x10 this also writes the id's sub, so the node takes on that id.
  node->value = markerStoredValue(id, value);
  return 0;
}

}  // namespace em
