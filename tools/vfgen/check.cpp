// Walks every tree of the voice to its leaves and checks the tables the search reads.
#include "check.h"

#include "phones.h"
#include "writer.h"

namespace {

// Weight index charged at each level (the walk's order of descent).
const unsigned kLevelWeight[VDB_LEVELS] = {10, 11, 1, 2, 3, 4, 5, 6, 9, 7, 8, 0};
// The first four bytes of a context rule are class numbers and must lie below this.
constexpr unsigned kRuleClasses = 18;

// Collects faults until the limit is reached; room() then cuts the longer loops short and fault()
// drops what still arrives. The voice is held by reference and must outlive the checker. With a
// limit of 0 the list stays empty whatever the voice holds.
class Checker {
 public:
  Checker(const VoiceDb& db, size_t limit) : db_(db), limit_(limit) {}

  std::vector<std::string> run() {
    params();
    for (uint32_t n = 0; n < db_.unitCount && room(); ++n) {
      VdbUnit u;
      vdb_Unit(&db_, n, &u);
      if (u.leftEdge >= VDB_EDGE_CLASSES || u.rightEdge >= VDB_EDGE_CLASSES)
        fault("unit " + std::to_string(n) + " has an edge class above 63");
    }
    for (unsigned c = 0; c < VDB_PHONES; ++c)
      if (vf_edgeClassUse[c] == 'U' && !vdb_HasJoinMatrix(&db_, static_cast<uint8_t>(c)))
        fault("phone code " + std::to_string(c) + " uses edge classes but has no join matrix");
    for (unsigned l = VDB_SYMBOL_FIRST; l <= VDB_SYMBOL_LAST && room(); ++l) {
      for (unsigned r = VDB_SYMBOL_FIRST; r <= VDB_SYMBOL_LAST && room(); ++r) {
        int32_t root = vdb_Root(&db_, static_cast<uint8_t>(l), static_cast<uint8_t>(r));
        // A negative root means that the voice has no tree for this diphone, which is not a fault.
        if (root < 0) continue;
        // Set before the descent, because walk() and feature() take the diphone's name for their
        // messages from it.
        pair_ = name(l) + name(r);
        if (vf_PhoneCode(static_cast<uint8_t>(l)) == VDB_NO_PHONE ||
            vf_PhoneCode(static_cast<uint8_t>(r)) == VDB_NO_PHONE)
          fault("diphone " + pair_ + " is not a pair of phones but has a tree");
        VdbNode node;
        if (!vdb_RootNode(&db_, static_cast<uint8_t>(l), static_cast<uint8_t>(r), &node)) {
          fault("diphone " + pair_ + ": root node " + std::to_string(root) + " is damaged");
          continue;
        }
        walk(node);
      }
    }
    return faults_;
  }

 private:
  static std::string name(unsigned symbol) {
    return symbol >= 0x80 ? "<" + std::to_string(symbol) + ">" : std::string(1, static_cast<char>(symbol));
  }
  bool room() const { return faults_.size() < limit_; }
  void fault(const std::string& why) {
    if (room()) faults_.push_back(why);
  }

  void params() {
    const VdbParams& p = db_.p;
    // Summed in 64 bits, so that large products do not wrap round to a zero in a narrower type.
    uint64_t total = 0;
    for (unsigned k = 0; k < VDB_WEIGHTS; ++k) total += uint64_t{p.factors[k]} * p.weights[k];
    if (total == 0) fault("the target weights sum to zero");
    // Selector 0 stands for no matrix and is passed over, as in feature().
    for (unsigned k = 0; k < VDB_WEIGHTS; ++k)
      if (p.selectors[k] && (p.selectors[k] >= VDB_MATRICES || p.matrices[p.selectors[k]].columns == 0))
        fault("weight " + std::to_string(k) + " selects an empty distance matrix");
    for (unsigned i = 0; i < VDB_RULES; ++i) {
      const uint8_t* r = p.rules[i];
      if (r[0] >= kRuleClasses || r[1] >= kRuleClasses || r[2] >= kRuleClasses || r[3] >= kRuleClasses ||
          r[4] >= VDB_WEIGHTS)
        fault("context rule " + std::to_string(i) + " names a class or weight that does not exist");
    }
  }

  // Goes one level down per call and ends at VDB_LEVELS, where the children are leaves. A damaged
  // node gives up its remaining children, while a bad leaf or child reference costs only that
  // child, so one run can report several faults.
  void walk(const VdbNode& node) {
    if (!room()) return;
    unsigned level = node.level;
    // A count of 0 still means one child, and at the last level its leaf is read inline from the
    // node, so the loop has to run once.
    unsigned children = node.count == 0 ? 1 : node.count;
    if (children > VDB_MAX_CHILDREN) {
      fault("diphone " + pair_ + ": a level-" + std::to_string(level) + " node has " +
            std::to_string(children) + " children");
      return;
    }
    for (uint16_t j = 0; j < children && room(); ++j) {
      VdbChild child;
      if (!vdb_Child(&db_, &node, j, &child)) {
        fault("diphone " + pair_ + ": a level-" + std::to_string(level) + " node is damaged");
        return;
      }
      feature(level, child.feature);
      if (level == VDB_LEVELS) {
        VdbLeaf leaf;
        bool ok = node.count == 0 ? vdb_InlineLeaf(&db_, &node, &leaf) : vdb_LeafAt(&db_, &child, &leaf);
        if (!ok) {
          fault("diphone " + pair_ + ": a leaf lies outside the leaf area");
          continue;
        }
        if (leaf.count == 0) fault("diphone " + pair_ + ": an empty leaf");
        for (uint16_t i = 0; i < leaf.count; ++i)
          if (vdb_LeafUnit(&leaf, i) >= db_.unitCount)
            fault("diphone " + pair_ + ": unit " + std::to_string(vdb_LeafUnit(&leaf, i)) + " out of range");
        continue;
      }
      VdbNode next;
      if (!vdb_NodeAt(&db_, static_cast<uint8_t>(level + 1), &child, &next)) {
        fault("diphone " + pair_ + ": a level-" + std::to_string(level) + " child reference leads nowhere");
        continue;
      }
      walk(next);
    }
  }

  // A feature charged through a distance matrix must lie inside it.
  void feature(unsigned level, uint8_t value) {
    // Levels count from 1, so level 9 takes entry 8 of the table, which is weight 9. Other levels,
    // a zero weight and selector 0 pass unchecked.
    unsigned w = kLevelWeight[level - 1];
    uint8_t sel = db_.p.selectors[w];
    if (level != 9 || db_.p.weights[w] == 0 || sel == 0) return;
    // The distance from the value to itself serves as the range test; the result in v is not used.
    uint8_t v;
    if (!vdb_Distance(&db_, sel, value, value, &v))
      fault("diphone " + pair_ + ": feature " + std::to_string(value) + " of level 9 lies outside its matrix");
  }

  const VoiceDb& db_;
  size_t limit_;
  std::string pair_;
  std::vector<std::string> faults_;
};

}  // namespace

std::vector<std::string> vfgen_Check(const VoiceDb& db, size_t limit) {
  return Checker(db, limit).run();
}
