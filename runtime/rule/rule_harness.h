// Test and benchmark harness: a rule base compiled from notation, five tiers
// and a marker count tier in guarded buffers, and the invariants every run keeps.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lm/rule.h"
#include "rulec.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RULE_HARNESS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RULE_HARNESS_ASAN 1
#endif
#ifdef RULE_HARNESS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace rule_test {

constexpr int kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

// One tier buffer of exactly the smallest channel room, with poisoned guards.
class GuardedTier {
 public:
  GuardedTier() : mem_(kGuard + kRuleTierBytes + kGuard + 16) {
    base_ = mem_.data() + 8;  // keep the guards on 8-byte poisoning granules
    base_ += (8 - reinterpret_cast<uintptr_t>(base_) % 8) % 8;
    std::memset(base_, kGuardByte, kGuard + kRuleTierBytes + kGuard);
    poison(true);
  }
  ~GuardedTier() { poison(false); }
  GuardedTier(const GuardedTier&) = delete;
  GuardedTier& operator=(const GuardedTier&) = delete;
  uint8_t* data() { return base_ + kGuard; }
  bool guardsIntact() {
    poison(false);
    bool ok = true;
    for (int i = 0; i < kGuard; ++i)
      ok = ok && base_[i] == kGuardByte && base_[kGuard + kRuleTierBytes + i] == kGuardByte;
    poison(true);
    return ok;
  }

 private:
  void poison(bool on) {
#ifdef RULE_HARNESS_ASAN
    if (on) {
      ASAN_POISON_MEMORY_REGION(base_, kGuard);
      ASAN_POISON_MEMORY_REGION(base_ + kGuard + kRuleTierBytes, kGuard);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(base_, kGuard);
      ASAN_UNPOISON_MEMORY_REGION(base_ + kGuard + kRuleTierBytes, kGuard);
    }
#else
    (void)on;
#endif
  }
  std::vector<uint8_t> mem_;
  uint8_t* base_;
};

inline uint8_t runSetEntry(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry) {
  return rule_RunSet(wc, entry, *start, end);
}

struct Result {
  std::string t[5];
  std::vector<int> counts;
  int16_t end = 0;
  uint8_t applied = 0;
  bool halted = false;
};

class Harness {
 public:
  // Compiles src; the entry functions named in it come from fns ("runset" is
  // always available and runs the set of the entry's number).
  explicit Harness(const std::string& src, std::map<std::string, rule_EntryFn> fns = {}) {
    std::vector<std::string> errors;
    if (!rulec::compile(src, "test.rules", compiled_, errors)) {
      std::string all;
      for (auto& e : errors) all += e + "\n";
      throw std::runtime_error(all);
    }
    fns.emplace("runset", &runSetEntry);
    for (const auto& e : compiled_.entries) {
      rule_EntryFn fn = nullptr;
      if (!e.function.empty()) {
        auto it = fns.find(e.function);
        if (it == fns.end()) throw std::runtime_error("no function " + e.function);
        fn = it->second;
      }
      entries_.push_back({fn});
    }
    base_ = {compiled_.blob.data(), static_cast<uint32_t>(compiled_.blob.size()), entries_.data(),
             static_cast<uint16_t>(entries_.size()), compiled_.set_count, compiled_.main_set,
             compiled_.found_flags, compiled_.variable_area, compiled_.halt_rule};
    wc_ = std::make_unique<rule_WorkContext>();
    for (int i = 0; i < 5; ++i) tr_.tiers[i] = tiers_[i].data();
    rule_InitContext(wc_.get(), &tr_, counts_.data(), &base_, nullptr);
  }

  // Runs from now on work each rule out at every set run, as for a base without a plan.
  void dropPlan() {
    usePlan_ = false;
    rule_UsePlans(wc_.get(), nullptr, nullptr);
  }

  rule_WorkContext* wc() { return wc_.get(); }
  // The blob, which the caller may change: the plan is made again at the next run.
  std::vector<uint8_t>& blob() {
    planned_ = false;
    return compiled_.blob;
  }
  // Declares how far entry n writes (rule_Entry::reach).
  void setReach(int n, int16_t reach) { entries_.at(static_cast<size_t>(n)).reach = reach; }
  // Gives entry n its two halves (rule_Entry::measure and write).
  void setSplit(int n, rule_EntryFn measure, rule_EntryFn write) {
    entries_.at(static_cast<size_t>(n)).measure = measure;
    entries_.at(static_cast<size_t>(n)).write = write;
  }
  const rule_Base* base() const { return &base_; }
  uint8_t* tier(int n) { return tiers_[n - 1].data(); }
  uint8_t* counts() { return counts_.data(); }

  // Fills tier 1 with text, tiers 2..5 with `other` (or '.' per position), the
  // marker counts with `marks` (missing = 0); the rest of the room as a binding does.
  void load(const std::string& text, const std::vector<int>& marks = {}, const std::string& other = {}) {
    for (int n = 1; n <= 5; ++n) {
      uint8_t* t = tier(n);
      std::memset(t, ' ', kRuleTierBytes);
      const std::string& s = n == 1 ? text : other.empty() ? std::string(text.size(), '.') : other;
      std::memcpy(t, s.data(), s.size());
    }
    std::memset(counts(), 0, kRuleTierBytes);
    for (size_t i = 0; i < marks.size(); ++i) counts()[i] = static_cast<uint8_t>(marks[i]);
    length_ = static_cast<int16_t>(text.size());
  }

  Result run(int set = 0) {
    if (usePlan_ && !planned_) {
      plan_.assign((rule_PlanBytes(&base_) + 7) / 8, 0);
      rule_UsePlans(wc(), plan_.empty() ? nullptr : rule_MakePlan(&base_, plan_.data(), plan_.size() * 8), nullptr);
      planned_ = true;
    }
    rule_UseMainBase(wc());
    int16_t start = 1, end = length_;
    long before = countSum(1, kRuleTierBytes);
    Result r;
    if (set == 0) {
      r.applied = rule_RunMain(wc(), &start, &end);
    } else {
      r.applied = rule_RunSet(wc(), static_cast<uint16_t>(set), start, &end);
    }
    r.end = end;
    r.halted = rule_Halted(wc());
    for (int n = 1; n <= 5; ++n) r.t[n - 1].assign(reinterpret_cast<char*>(tier(n)), end > 0 ? end : 0);
    for (int i = 0; i < end; ++i) r.counts.push_back(counts()[i]);
    check(r, before);
    return r;
  }

  // Invariants every run keeps; violations are recorded in `violations`.
  void check(const Result& r, long before) {
    auto fail = [&](const std::string& m) { violations.push_back(m); };
    for (auto& t : tiers_)
      if (!t.guardsIntact()) fail("guard bytes of a tier changed");
    if (!counts_.guardsIntact()) fail("guard bytes of the marker counts changed");
    if (r.end < 0 || r.end > kRuleTierLimit) fail("span end out of range: " + std::to_string(r.end));
    if (r.halted != (wc()->halted != 0)) fail("halt not reported");
    long inSpan = countSum(1, std::max<int>(r.end, 0));
    if (inSpan > before) fail("marker sum rose");
    // Counts are bytes: merged counts never wrap, what one place cannot hold goes to its
    // neighbours, past the span only when the span cannot hold them all. An emptied span has
    // nowhere to keep its markers; the caller repairs that.
    if (!r.halted && r.end > 0) {
      if (countSum(1, kRuleTierBytes) != before) fail("marker counts lost");
      if (before <= 255L * r.end && inSpan != before) fail("marker counts left outside the span");
    }
    for (int n = 1; n <= 5; ++n)
      if (r.t[n - 1].find('\x0e') != std::string::npos) fail("boundary left inside the span");
    if (tiersTwoToFiveEqual)
      for (int n = 3; n <= 5; ++n)
        if (r.t[n - 1] != r.t[1]) fail("tiers 2 and " + std::to_string(n) + " differ");
  }

  long countSum(int from, int to) {
    long s = 0;
    for (int q = from; q <= to; ++q) s += counts()[q - 1];
    return s;
  }

  std::vector<std::string> violations;
  bool tiersTwoToFiveEqual = true;  // false for bases that write tiers 2..5

 private:
  rulec::CompiledBase compiled_;
  std::vector<rule_Entry> entries_;
  rule_Base base_{};
  GuardedTier tiers_[5];
  GuardedTier counts_;
  rule_TierRecord tr_{};
  std::unique_ptr<rule_WorkContext> wc_;
  std::vector<uint64_t> plan_;  // the base's plan, in pointer-aligned memory
  bool usePlan_ = true;
  bool planned_ = false;
  int16_t length_ = 0;
};

}  // namespace rule_test
