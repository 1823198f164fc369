// Plans of rule bases: each rule's parts, mode and the symbol tests of its scan, read from the
// byte code once per base instead of at every set run.
#include <new>

#include "flat.h"

using namespace lmrule;

namespace {

SymbolBits bitsOf(const FirstTest* tests, int count) {
  SymbolBits bits;
  for (int s = 0; s < 256; ++s)
    for (int i = 0; i < count; ++i)
      if (tests[i].accepts(s)) {
        bits.add(s);
        break;
      }
  return bits;
}

// The symbols the tests of `set` on one tier take (0: the match tier).
SymbolBits bitsOf(const SymbolSet& set, uint8_t tier) {
  SymbolBits bits;
  for (int i = 0; i < set.count; ++i)
    if (set.tests[i].tier == tier) bits.addAll(bitsOf(&set.tests[i], 1));
  return bits;
}

// Whether every test of `set` reads the match tier or `other`.
bool onOneTier(const SymbolSet& set, uint8_t other) {
  for (int i = 0; i < set.count; ++i)
    if (set.tests[i].tier != 0 && set.tests[i].tier != other) return false;
  return true;
}

// A neighbour that is a filler does not refuse a place: the real one lies beyond it.
SymbolBits withFiller(SymbolBits bits) {
  bits.add(kRuleFiller);
  return bits;
}

// Every test of rule r, read as a fast scan reads them (the probe has no plain scan).
void planRule(const rule_WorkContext* probe, int r, RulePlan& plan) {
  rule_PlanParts(probe, r, plan);
  plan.anchored = rule_LeftAnchored(probe, r);
  const FirstTest first = rule_FirstTest(probe, r);
  plan.firstTested = first.kind != FirstTest::kAny;
  if (plan.firstTested) {
    plan.first = bitsOf(&first, 1);
    plan.firstTier = first.tier;
    plan.firstCount = static_cast<uint16_t>(plan.first.count());
    if (plan.firstCount <= sizeof plan.firstList)
      for (int s = 0, n = 0; s < 256; ++s)
        if (plan.first.has(static_cast<uint8_t>(s))) plan.firstList[n++] = static_cast<uint8_t>(s);
    plan.firstTable = SymbolTable::of(plan.first);
  }
  const SymbolSet next = rule_NextSet(probe, plan.parts), previous = rule_PreviousSet(probe, plan.parts);
  plan.nextAny = next.any() || !onOneTier(next, 0);
  plan.nextWithinSpan = next.withinSpan;
  if (!plan.nextAny) {
    plan.next = bitsOf(next, 0);
    plan.nextTable = SymbolTable::of(withFiller(plan.next));
  }
  // The symbol before the position: tests of the match tier, and of at most one other tier.
  uint8_t other = 0;
  for (int i = 0; i < previous.count; ++i)
    if (previous.tests[i].tier) other = previous.tests[i].tier;
  plan.previousAny = previous.any() || !onOneTier(previous, other);
  plan.parts.leftTested = !plan.previousAny;
  if (!plan.previousAny) {
    plan.previous = bitsOf(previous, 0);
    plan.previousTier = other;
    if (other) plan.previousOn = bitsOf(previous, other);
    else plan.previousTable = SymbolTable::of(withFiller(plan.previous));
  }
}

constexpr size_t headerBytes() {
  return (sizeof(rule_Plan) + alignof(RulePlan) - 1) / alignof(RulePlan) * alignof(RulePlan);
}

}  // namespace

namespace lmrule {

void rule_PlanParts(const rule_WorkContext* wc, int r, RulePlan& plan) {
  plan.parts = rule_Parts(wc, r);
  const int m = code(wc, ruleCode(wc, r));
  plan.mode = static_cast<uint8_t>(m > 100 ? m - 100 : m);
}

}  // namespace lmrule

size_t rule_PlanBytes(const rule_Base* base) {
  rule_BaseView view;
  if (!decodeBase(base, view)) return 0;
  return headerBytes() + sizeof(RulePlan) * view.rule_count + rule_FlatBytes(view);
}

rule_Plan* rule_MakePlan(const rule_Base* base, void* memory, size_t bytes) {
  const size_t need = rule_PlanBytes(base);
  if (need == 0 || !memory || bytes < need || reinterpret_cast<uintptr_t>(memory) % alignof(RulePlan) != 0)
    return nullptr;
  // The byte-code readers take a context; this one holds only the decoded base.
  rule_WorkContext probe{};
  decodeBase(base, probe.view);
  auto* plan = new (memory) rule_Plan{base, base->blob, base->blob_size, probe.view.rule_count, nullptr, probe.view};
  auto* rules = reinterpret_cast<RulePlan*>(static_cast<uint8_t*>(memory) + headerBytes());
  for (int r = 1; r <= plan->rule_count; ++r) planRule(&probe, r, *new (rules + r - 1) RulePlan);
  rule_MakeFlat(probe.view, rules, rules + plan->rule_count);
  plan->rules = rules;
  return plan;
}

void rule_UsePlans(rule_WorkContext* wc, const rule_Plan* first, const rule_Plan* second) {
  wc->plans[0] = first;
  wc->plans[1] = second;
}
