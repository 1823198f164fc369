// Parsed rule parts and their byte code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lexer.h"

namespace rulec {

enum class Part { Focus, Context, Change };

struct Test {
  uint8_t op;
  uint8_t operand;
};

struct Item {
  enum Kind { Lit, One, ToEnd, Skip, Rep, Lazy, Any, Opt, Alt, Tier } kind;
  uint8_t byte = 0;   // Lit
  Test test{};        // One
  int min = 0;        // Rep, Lazy
  int max = 0;        // Rep, Lazy: byte code value (220 = 2200)
  std::vector<Test> tests;              // Rep, Lazy, Any
  std::vector<std::vector<Item>> seqs;  // Opt, Tier: one; Alt: one per alternative
  int tier = 0;                         // Tier
};
using Seq = std::vector<Item>;

struct Symbols {
  std::map<std::string, int> classes, features, variables;  // name -> number from 1
  std::vector<std::vector<uint8_t>> class_rows;    // 162 bytes each
  std::vector<std::vector<uint8_t>> feature_syms;  // symbols in value order
  std::vector<std::pair<uint8_t, uint8_t>> var_decl;  // kind, row
};

struct CompiledRule {
  int line = 0;
  uint8_t mode = 0;
  std::vector<uint8_t> focus, left, right, change;
  uint8_t left_min = 0, right_min = 0, change_len = 0;
  uint8_t left_in_group = 0, group_span = 0;
  uint8_t key1 = 14, key2 = 14;
  std::vector<int> calls;  // module-table entries the change runs
};

// Compiles one rule line "MODE FOCUS -> CHANGE [/ LEFT _ RIGHT]" (tokens after
// the mode). keys_allowed is false once the set's match tier may differ from tier 1.
CompiledRule compileRule(const std::vector<Token>& toks, size_t pos, int mode,
                         const Symbols& syms, bool keys_allowed);

}  // namespace rulec
