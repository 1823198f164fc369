// Compiled rewrite-rule interpreter: rule bases, work context, tier record and
// the module-table entry interface shared with the actions and lexicons.
#pragma once

#include <cstddef>
#include <cstdint>

// Tier geometry. Positions are 1-based: position i of a tier is byte i - 1.
constexpr int16_t kRuleTierLimit = 1500;   // positions the interpreter uses
constexpr int kRuleTierBytes = 1628;       // smallest buffer a tier may be bound to
constexpr uint8_t kRuleBoundary = 14;      // marks both ends of the span being rewritten
constexpr uint8_t kRuleFiller = 126;       // '~'
constexpr uint8_t kRuleFirstSymbol = 14;   // symbols are bytes 14..175
constexpr uint8_t kRuleLastSymbol = 175;
constexpr int kRuleTableRow = 162;         // one byte per symbol in class and feature rows
constexpr int kRuleDescriptorBytes = 88;
constexpr int kRuleMaxLevels = 50;         // backtrack levels of one context match
constexpr int kRuleMaxActionDepth = 100;   // nested action calls before a pass halts
constexpr int kRuleMaxFoundFlags = 32;
constexpr int kRuleMaxVariables = 255;

struct rule_WorkContext;
struct rule_Entry;
struct rule_Plan;

// A module-table entry: runs a rule set, a compiled lexicon or a hand-written
// action over positions *start..*end (1-based, inclusive). It may change *end,
// never *start, must not write a tier position above wc->tier_limit, and returns
// 1 when it applied (the calling rule's applied flag). `entry` is its own index
// in the table, so one function can serve a family (one entry per rule set).
using rule_EntryFn = uint8_t (*)(rule_WorkContext* wc, int16_t* start, int16_t* end,
                                 uint16_t entry);

struct rule_Entry {
  rule_EntryFn fn;  // null: never called by the rule data
  // 0, or at most kRuleMaxReach: the entry reads and writes no position past
  // max(*end, *start + reach - 1) and none past the end it returns, so only that
  // much of the span's tail is moved out of its way instead of the whole tail.
  int16_t reach = 0;
  // Optional, both or neither: the entry split in two, so that nothing of the tail is set
  // aside. `measure` does what fn does but write the tiers: it returns fn's result and sets
  // *end to the end fn would set (answering 0, it changes nothing). `write` then writes that,
  // the tail moved past the new end and the grown places vacated (fillers, no markers). A
  // measured end before the focus's own end has fn called instead. Neither reads variables
  // nor runs a rule set.
  rule_EntryFn measure = nullptr;
  rule_EntryFn write = nullptr;
};
constexpr int16_t kRuleMaxReach = 64;

// A compiled rule base: the byte-exact blob (88-byte descriptor whose pointer
// fields are 32-bit offsets from the blob start) plus the native parts that a
// blob cannot hold. The per-base settings differ between the modules that use
// the interpreter.
struct rule_Base {
  const uint8_t* blob;
  uint32_t blob_size;
  const rule_Entry* entries;   // module table, indexed by entry number
  uint16_t entry_count;
  uint16_t set_count;          // sets 1..set_count exist in the blob
  uint16_t main_set;           // run by rule_RunMain
  uint16_t found_flags;        // found flags cleared at selection (flags 0..found_flags-1)
  uint16_t variable_area;      // variable bytes cleared at selection (variable count + 1)
  uint16_t halt_rule;          // rule counter set on overflow, beyond the last rule
};

// Decoded addresses of a selected base (filled by the selection from the offsets).
struct rule_BaseView {
  const rule_Base* base;
  uint16_t tier_count, rule_count, variable_count;
  uint32_t value_count;
  const uint8_t* first;      // 16-bit signed per set
  const uint8_t* last;
  const uint8_t* classes;    // 162 bytes per class
  uint16_t class_count;
  const uint8_t* features;
  const uint8_t* feature_values;
  const uint8_t* feature_out;
  uint16_t feature_count;
  const uint8_t* variables;  // kind, row per variable
  const uint8_t* rule_offsets;
  const uint8_t* left_min;
  const uint8_t* right_min;
  const uint8_t* change_len;
  const uint8_t* left_in_group;
  const uint8_t* group_span;
  const uint8_t* key1;
  const uint8_t* key2;
  const uint8_t* pool;
  uint32_t pool_size;
};

// Shared with the compiled lexicons: key and expansion buffers, the five tier
// end positions and tier pointers, the found byte. `limit` is the highest
// position a lexicon may write (the interpreter sets it before each call).
struct rule_TierRecord {
  uint8_t key[64];
  uint8_t codes[64];
  uint8_t expansion[46];
  int16_t ends[5];
  uint8_t* tiers[5];
  uint8_t found;
  int16_t limit;
};

// One per work slot call, made by the caller (no allocation inside).
// Field order follows the interpreter's registers; the matcher keeps its
// state here so that a plug-in given the context sees it.
struct rule_WorkContext {
  uint8_t found[kRuleMaxFoundFlags];  // compiled-lexicon found flags
  const rule_Base* base;              // current rule base
  uint16_t level_counts[kRuleMaxLevels];  // lazy repeats count up to 2200
  const uint8_t* level_cursors[kRuleMaxLevels];
  int16_t level_positions[kRuleMaxLevels];
  int16_t level_steps[kRuleMaxLevels];
  int16_t level_kinds[kRuleMaxLevels];
  uint8_t* level_tiers[kRuleMaxLevels];
  uint8_t first_visit;
  uint8_t* saved_tiers[3];  // tier switch saved in a test group, a focus, a context
  uint8_t applied;
  uint8_t symbol;
  uint8_t repeat_operand;
  int16_t repeat_max;
  int16_t mode;
  int16_t tier_limit;
  uint8_t stop_request;  // set by the host's stop slot; not tested
  uint8_t halted;        // a rewrite would have overflowed the tier limit
  int16_t action_depth;
  uint8_t set_ran;       // set at the end of every set run; an action that keeps
                         // the marker counts itself sets it too
  uint8_t* match_tier;
  uint8_t* output_tier;
  const uint8_t* cursor;
  int16_t backtrack_depth;
  int16_t context_pos;
  int16_t context_dir;
  int16_t skip_step;
  int16_t last_pos;
  int16_t focus_len;
  int16_t to_end;
  uint8_t variables_bound;
  uint8_t feature_value;
  uint8_t* tiers[5];  // tiers 1..5
  uint8_t variables[kRuleMaxVariables + 1];  // value per variable, 0 = unbound
  // Beyond the registers: the decoded base, the bases a module selects
  // between, and what the voice font stage hands its actions.
  rule_BaseView view;
  const rule_Base* main_base;
  const rule_Base* second_base;
  const void* markers;      // marker records (24 bytes each) for actions that read them
  uint16_t marker_records;
  void* record;             // linguistic data record of the call
  void* heap;               // the object's heap handle
  uint8_t* marker_counts;   // marker count tier, aligned with the tiers
  rule_TierRecord* tier_record;
  uint8_t plain_scan;       // tests: every rule tried at every position, without the shortcuts
  const rule_Plan* plans[2];  // plans the caller keeps for its bases (rule_UsePlans)
  const rule_Plan* plan;      // the selected base's plan, or null
};

// Adds `amount` markers to the 8-bit count at a 1-based position. What the position cannot
// hold goes to the nearest earlier positions, then to the later ones, so that merging text
// never wraps a count and loses its markers.
inline void rule_AddCount(uint8_t* counts, int pos, int amount) {
  for (int q = pos; amount > 0 && q >= 1; --q) {
    int room = 255 - counts[q - 1];
    int put = amount < room ? amount : room;
    counts[q - 1] = static_cast<uint8_t>(counts[q - 1] + put);
    amount -= put;
  }
  for (int q = pos + 1; amount > 0 && q <= kRuleTierBytes; ++q) {
    int room = 255 - counts[q - 1];
    int put = amount < room ? amount : room;
    counts[q - 1] = static_cast<uint8_t>(counts[q - 1] + put);
    amount -= put;
  }
}

// Clears the context and binds the tier record, marker count tier and the two
// bases of the module (second may be null).
void rule_InitContext(rule_WorkContext* wc, rule_TierRecord* tr, uint8_t* marker_counts,
                      const rule_Base* main_base, const rule_Base* second_base);
// A plan of a base: what the scan needs of each rule's byte code (where its parts begin, which
// symbols its first focus item and its neighbours can take), worked out once by the owner of
// the base instead of at every set run. Runs with a plan and without one give the same result.
// Bytes a plan of the base needs (pointer-aligned memory), or 0 for a null or broken base.
size_t rule_PlanBytes(const rule_Base* base);
// Builds the plan of the base in memory of at least rule_PlanBytes(base) bytes; null when the
// base is broken or the memory too small. The plan reads the base, which must outlive it.
rule_Plan* rule_MakePlan(const rule_Base* base, void* memory, size_t bytes);
// Plans the context's runs may use (either may be null), kept across rule_InitContext's
// clearing by calling this after it; a base is run with the plan made from it.
void rule_UsePlans(rule_WorkContext* wc, const rule_Plan* first, const rule_Plan* second);

// Checks that every table, rule and set of the base lies inside its blob.
bool rule_CheckBase(const rule_Base* base);
// Select a base and reset: limit 1500, action depth 0, not halted, found flags
// and variables of the base cleared, tier pointers copied from the tier record.
// Returns false (no base selected, runs do nothing) for a null or broken base.
bool rule_UseBase(rule_WorkContext* wc, const rule_Base* base);
bool rule_UseMainBase(rule_WorkContext* wc);
bool rule_UseSecondBase(rule_WorkContext* wc);
// Runs the base's main set over *start..*end. Returns 1, or 0 when the pass
// halted at the tier limit (the span then comes back empty).
uint8_t rule_RunMain(rule_WorkContext* wc, int16_t* start, int16_t* end);
// Runs one rule set over start..end (1-based, inclusive); *end becomes the
// span's new end. Returns 1 when any rule of the set applied.
uint8_t rule_RunSet(rule_WorkContext* wc, uint16_t set, int16_t start, int16_t* end);
// True once a pass of the current selection overflowed the tier limit.
inline bool rule_Halted(const rule_WorkContext* wc) { return wc->halted != 0; }

// Building blocks of a set run, usable by actions.
void rule_MarkSpan(rule_WorkContext* wc, int16_t start, int16_t end);
void rule_UnmarkSpan(rule_WorkContext* wc, int16_t start, int16_t* end);
// Moves positions from..e+1 of all tiers and marker counts by diff; returns the
// new end, or -1 (nothing changed) when the trailing boundary would reach L - 1.
int16_t rule_ShiftTiersBy(rule_WorkContext* wc, int16_t from, int16_t e, int16_t diff);
// Parks positions from..e+1 (the tail after a focus, with its boundary) just
// below the tier limit and lowers the limit by their count k, which it returns.
int16_t rule_ShiftTiers(rule_WorkContext* wc, int16_t from, int16_t e);
// Brings k parked positions back to e+1.. (the count at e+1 joins the first of
// them), raises the limit again and returns the new span end.
int16_t rule_ShiftTiersBack(rule_WorkContext* wc, int16_t e, int16_t k);
