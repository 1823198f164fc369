// The work slots' plumbing: channel binding, spans, marker sums and the rule bases they run.
#pragma once

#include "lm/rule.h"
#include "object.h"

// The two rule bases of the module; tests may point them at bases of their own.
struct G2pBases {
  const rule_Base* main;
  const rule_Base* second;
};
extern G2pBases g2p_bases;

// Tier types of a binding entry.
enum : uint32_t {
  G2P_TIER_2 = 0, G2P_TIER_1 = 1, G2P_TIER_3 = 2, G2P_TIER_4 = 3, G2P_TIER_5 = 4,
  G2P_TIER_COUNTS = 5,
};

// One work call: the work context with its tier record and the binding, made from the
// object's heap and released by the destructor on every path.
class G2pCall {
 public:
  G2pCall(G2pObject* obj, LdrRecord* rec) : obj_(obj), rec_(rec) {}
  ~G2pCall();
  G2pCall(const G2pCall&) = delete;
  G2pCall& operator=(const G2pCall&) = delete;

  // Makes the work context and calls slot 9 of every plug-in on the stack.
  LmStatus begin();
  LmStatus bindExisting(int32_t id, uint32_t tierType);
  LmStatus bindOrCreate(int32_t id, uint32_t tierType);
  // Adds channel 12 when absent and rebuilds it from channel 18.
  LmStatus makeMarkerCounts();
  // Span 1..used length of the tier-1 channel; the warning 0x00E02005 when it is empty.
  LmStatus setSpan();
  // Sum of the bound marker count channel over the span; false without one.
  bool markerSum(uint32_t* sum) const;
  // After the rules: a sum above `before` fails, a sum below it goes to the last position.
  LmStatus checkMarkers(uint32_t before);
  void writeBack();

  rule_WorkContext* work() { return wc_; }
  G2pBinding& binding() { return binding_; }
  uint8_t* tier(int n) { return tr_ ? tr_->tiers[n - 1] : nullptr; }

 private:
  LmStatus bind(int32_t id, uint32_t tierType, bool discard);

  G2pObject* obj_;
  LdrRecord* rec_;
  rule_WorkContext* wc_ = nullptr;
  rule_TierRecord* tr_ = nullptr;
  G2pBinding binding_{};
};
