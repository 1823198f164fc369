// The voice database seen the way the selector's walk and search read it.
#pragma once

#include <cstdint>

#include "phones.h"
#include "us/search.h"
#include "voicedb.h"

// References of the walk: a child reference (index word and its position) or, tagged, a node
// already located (the root, or a level-12 node whose single child is its own leaf).
class UsVoiceTree {
 public:
  explicit UsVoiceTree(const VoiceDb* db) : db_(db) {}

  bool root(uint8_t left, uint8_t right, uintptr_t* ref) const {
    VdbNode node{};
    if (!vdb_RootNode(db_, left, right, &node)) return false;
    *ref = packNode(node);
    return true;
  }

  // Writes at most US_MAX_CHILDREN features and references and returns how many are valid. A
  // reference that does not lead to a node of the given level gives 0, and a child that cannot be
  // read ends the list at those before it.
  unsigned children(unsigned level, uintptr_t ref, uint8_t* features, uintptr_t* refs) const {
    VdbNode node{};
    if (!locate(static_cast<uint8_t>(level), ref, &node)) return 0;
    // A stored count of 0 stands for a single child, not for none.
    unsigned n = node.count == 0 ? 1 : node.count;
    if (n > US_MAX_CHILDREN) return 0;
    for (unsigned j = 0; j < n; ++j) {
      VdbChild c{};
      if (!vdb_Child(db_, &node, static_cast<uint16_t>(j), &c)) return j;
      features[j] = c.feature;
      // Such a last-level node holds its leaf itself, so the reference names the node again with
      // the leaf tag added. leafUnits tests that tag to choose how to read the leaf.
      refs[j] = level == VDB_LEVELS && node.count == 0 ? packNode(node) | kInlineLeaf : packChild(c);
    }
    return n;
  }

  // Passes on the unit numbers in leaf order until take returns false, which lets the caller stop
  // early. An unreadable leaf yields no units.
  template <class F>
  void leafUnits(uintptr_t ref, F&& take) const {
    VdbLeaf leaf{};
    bool ok;
    if (ref & kInlineLeaf) {
      VdbNode node = unpackNode(ref);
      ok = vdb_InlineLeaf(db_, &node, &leaf);
    } else {
      VdbChild c = unpackChild(ref);
      ok = vdb_LeafAt(db_, &c, &leaf);
    }
    if (!ok) return;
    for (uint16_t i = 0; i < leaf.count; ++i)
      if (!take(vdb_LeafUnit(&leaf, i))) return;
  }

  // A pair without a stored distance counts as 0, so it adds no mismatch.
  uint8_t matrixValue(uint8_t selector, uint8_t row, uint8_t column) const {
    uint8_t v = 0;
    return vdb_Distance(db_, selector, row, column, &v) ? v : 0;
  }

 private:
  // The tags lie above the packed fields: position in bits 0 to 31, count or child index from 32,
  // level from 48. Level 12, count 0 and position 0x100 pack to 0x400C000000000100. This needs a
  // 64-bit uintptr_t.
  static constexpr uintptr_t kNode = uintptr_t{1} << 62;
  static constexpr uintptr_t kInlineLeaf = uintptr_t{1} << 61;

  static uintptr_t packNode(const VdbNode& n) {
    return kNode | uintptr_t{n.level} << 48 | uintptr_t{n.count} << 32 | n.pos;
  }
  // The narrowing casts strip the tag bits, so a reference with either tag unpacks to the plain
  // node.
  static VdbNode unpackNode(uintptr_t r) {
    return {static_cast<uint8_t>(r >> 48), static_cast<uint16_t>(r >> 32),
            static_cast<uint32_t>(r)};
  }
  static uintptr_t packChild(const VdbChild& c) { return uintptr_t{c.index} << 32 | c.pos; }
  static VdbChild unpackChild(uintptr_t r) {
    // The feature is not packed and comes back as 0; children has already handed it out
    // separately.
    return {0, static_cast<uint16_t>(r >> 32), static_cast<uint32_t>(r)};
  }
  // A tagged node is already located and only has its level checked; any other reference is looked
  // up in the voice.
  bool locate(uint8_t level, uintptr_t ref, VdbNode* node) const {
    if (ref & kNode) {
      *node = unpackNode(ref);
      return node->level == level;
    }
    VdbChild c = unpackChild(ref);
    return vdb_NodeAt(db_, level, &c, node);
  }

  const VoiceDb* db_;
};

class UsVoiceUnits {
 public:
  explicit UsVoiceUnits(const VoiceDb* db) : db_(db) {}

  UsUnit unit(uint32_t n) const {
    VdbUnit u{};
    // An unknown number becomes an empty unit marked as broken, so it never continues into its
    // successor for free. Edge class 1 is the value the search also uses for phones without edge
    // classes.
    if (!vdb_Unit(db_, n, &u)) return UsUnit{0, true, 0, 0, 0, 0, 1, 1};
    return {u.start, u.breakFlag, u.length, u.mid, u.leftPitch, u.rightPitch, u.leftEdge,
            u.rightEdge};
  }
  void edgePhones(uint8_t left, uint8_t right, uint8_t* le, uint8_t* re) const {
    vdb_Substitute(db_, left, right, le, re);
  }
  bool edgeUse(uint8_t symbol) const {
    uint8_t code = vf_PhoneCode(symbol);
    // The code is checked first because it indexes the table.
    return code != VDB_NO_PHONE && vf_edgeClassUse[code] == 'U';
  }
  uint32_t joinClass(uint8_t symbol, uint8_t rightClass, uint8_t leftClass) const {
    uint16_t v = 0;
    uint8_t code = vf_PhoneCode(symbol);
    // A class pair the voice has no value for joins as badly as the limit allows.
    if (code == VDB_NO_PHONE || !vdb_JoinClass(db_, code, rightClass, leftClass, &v))
      return UINT32_MAX;
    return v;
  }
  UsJoinParams joinParams() const {
    const VdbParams& p = db_->p;
    // Filled by position, so the order must follow the fields of UsJoinParams.
    return {p.balance, p.edgeFactor, p.edgeLimit, p.pitchFactor, p.pitchCap};
  }

 private:
  const VoiceDb* db_;
};
