// The compiler: errors name their source line, and the blob has the layout
// the interpreter reads.
#include <gtest/gtest.h>

#include "rulec.h"

namespace {

const char* kDecls =
    "class v = \"aeiou\"\n"
    "feature low = \"ab\"\n"
    "var V\n"
    "entry 3 fn\n";

uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t rd16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(RulecErrors, NameTheLineAndTheFault) {
  struct Case {
    const char* body;  // after the 4 declaration lines and "set 1" (so the body starts on line 6)
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"5 \"a -> \"b\"\nend", 6, "unterminated string"},
      {"5 [nope] -> \"b\"\nend", 6, "class 'nope' is not declared"},
      {"5 \"a\" -> \"b\"\n5 \"a\" -> call 9\nend", 7, "entry 9 is not declared"},
      {"5 \"a\" -> $V\nend", 6, "not surely bound"},
      {"5 \"a\" -> $V / opt($V) _\nend", 6, "not surely bound"},
      {"5 $!V -> \"x\"\nend", 6, "compared before it is bound"},
      {"1 [v] -> \"x\"\nend", 6, "plain symbol"},
      {"5 # \"a\" -> \"x\"\nend", 6, "boundary"},
      {"5 \"a\" -> \"\\x0E\"\nend", 6, "cannot write the boundary"},
      {"5 \"a\" -> \"\\xFF\"\nend", 6, "cannot be written"},
      {"17 \"a\" -> \"b\"\nend", 6, "out of range"},
      {"5 \"a\" -> pad\nend", 6, "needs 'keep'"},
      {"5 opt(\"a\") -> \"b\"\nend", 6, "belongs in a context"},
      {"5 \"a\" -> \"b\" / _ rep(0,220, [v])\nend", 6, "out of range"},
      {"5 \"a\" -> \"b\" / _ rep(3,2, [v])\nend", 6, "minimum above"},
      {"5 \"a\" -> out(low)\nend", 6, "{=feature}"},
      {"group 9\n5 \"a\" -> \"b\"\nend\nend", 7, "start with '-'"},
      {"5 \"a\" -> \"b\"", 5, "not closed"},
      {"5 \"a\" -> \"b\"\nend\nset 1\nend", 8, "declared twice"},
      {"end\nend", 7, "without an open set"},
      {"5 \"a\" \"b\"\nend", 6, "'->' expected"},
      {"5 \"a\" -> \"b\" / _ \"\\xFF\"\nend", 6, "0xFF ends a rule part"},
      {"5 \"a\" -> \"b\" / _ any(!\"\\xFF\")\nend", 6, "0xFF ends a rule part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    rulec::CompiledBase out;
    std::vector<std::string> errors;
    std::string src = std::string(kDecls) + "set 1\n" + c.body + "\n";
    ASSERT_FALSE(rulec::compile(src, "x.rules", out, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].rfind("x.rules:" + std::to_string(c.line) + ":", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
  }
}

TEST(RulecErrors, DeclarationsAndLimits) {
  std::string fifty, fiftyOne;
  for (int i = 0; i < 50; ++i) fifty += " opt(\"a\")";
  fiftyOne = fifty + " opt(\"a\")";
  std::string longChange(256, 'a');
  const struct {
    std::string src;
    const char* message;
    int line = 0;  // the line the error must name, when the faulty declaration has one
  } cases[] = {
      {"class c = \"\\x0D\"\nset 1\nend\n", "is not a symbol"},
      {"class c = \"\\xB0\"\nset 1\nend\n", "is not a symbol"},
      {"main 4\nset 1\nend\n", "main set 4 is not declared", 1},
      {"entries 2\nentry 3 f\nset 1\nend\n", "lies beyond 'entries 2'", 2},
      // An empty group as the last element of a chain used to index past the rule list.
      {"set 1\nchain\n7 \"a\" -> \"b\"\ngroup 9\nend\nend\nend\n", "empty group", 5},
      {"set 1\nchain\ngroup 9\nend\nend\nend\n", "empty group", 4},
      {"entry 3 f\nentry 2-4 g\nset 1\nend\n", "declared twice"},
      {"var V in nothing\nset 1\nend\n", "not declared"},
      {"set 1\n5 \"a\" -> \"b\" /" + fiftyOne + " _\nend\n", "50 backtrack levels"},
      {"set 1\n5 \"a\" -> \"" + longChange + "\"\nend\n", "at most 255"},
      {"halt 2\nset 1\n5 \"a\" -> \"b\"\nend\n", "beyond the last rule", 1},
      {"encoding nosuchcode\nset 1\n5 \"a\" -> \"b\"\nend\n", "unknown encoding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src.substr(0, 60));
    rulec::CompiledBase out;
    std::vector<std::string> errors;
    ASSERT_FALSE(rulec::compile(c.src, "x.rules", out, errors));
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    if (c.line) {
      EXPECT_EQ(errors[0].rfind("x.rules:" + std::to_string(c.line) + ":", 0), 0u) << errors[0];
    }
  }
  rulec::CompiledBase out;
  std::vector<std::string> errors;
  EXPECT_TRUE(rulec::compile("set 1\n5 \"a\" -> \"b\" /" + fifty + " _\nend\n", "x.rules", out, errors));
}

TEST(RulecLayout, DescriptorTablesAndByteCode) {
  const std::string src = std::string(kDecls) +
                          "main 2\nflags 25\n"
                          "set 2\n"
                          "  5 \"ab\" -> \"c\" / [v] _ #\n"
                          "  group 9\n"
                          "  - {=low} -> out(low) / \"xy\" opt(\"z\") _\n"
                          "  - \"q\" -> call 3\n"
                          "  end\n"
                          "end\n"
                          "set 4\nend\n";
  rulec::CompiledBase out;
  std::vector<std::string> errors;
  ASSERT_TRUE(rulec::compile(src, "x.rules", out, errors)) << errors[0];
  const std::vector<uint8_t>& b = out.blob;
  EXPECT_EQ(rd16(b, 0), 5);
  EXPECT_EQ(rd16(b, 2), 4);  // three rules and the closing one
  EXPECT_EQ(rd16(b, 4), 1);
  EXPECT_EQ(rd32(b, 80), 0u);
  EXPECT_EQ(rd32(b, 84), 0u);
  EXPECT_EQ(out.set_count, 4);
  EXPECT_EQ(out.main_set, 2);
  EXPECT_EQ(out.found_flags, 25);
  EXPECT_EQ(out.variable_area, 2);
  EXPECT_EQ(out.halt_rule, 5);
  // Sets: 1 and 3 undeclared, 4 empty, 2 holds rules 1..4.
  const uint32_t first = rd32(b, 8), last = rd32(b, 12);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(rd16(b, first + 2 * s), s == 1 ? 1 : 0);
    EXPECT_EQ(rd16(b, last + 2 * s), s == 1 ? 4 : 0);
  }
  // Class row 1: 'a' is symbol column 'a' - 14.
  EXPECT_EQ(b[rd32(b, 16) + 'a' - 14], 1);
  EXPECT_EQ(b[rd32(b, 16) + 'b' - 14], 0);
  // Feature low: membership, value numbers and the output row.
  EXPECT_EQ(b[rd32(b, 20) + 'b' - 14], 1);
  EXPECT_EQ(b[rd32(b, 24) + 'b' - 14], 2);
  EXPECT_EQ(rd32(b, 32), 2u);
  EXPECT_EQ(b[rd32(b, 28)], 'a');
  EXPECT_EQ(b[rd32(b, 28) + 1], 'b');

  const uint32_t pool = rd32(b, 72), offsets = rd32(b, 40);
  auto ruleBytes = [&](int r) {
    size_t at = pool + rd32(b, offsets + 4 * (r - 1)) - 1;
    std::vector<uint8_t> code;
    for (int parts = 0; parts < 4; ++at) {
      code.push_back(b[at]);
      if (b[at] == 0xFF && code.size() > 1) ++parts;
    }
    return code;
  };
  EXPECT_EQ(ruleBytes(1), (std::vector<uint8_t>{5, 'a', 'b', 0xFF, 0xFC, 1, 0xFF, 14, 0xFF, 'c', 0xFF}));
  // Left context read outwards: the optional "z" first, then "y", "x".
  EXPECT_EQ(ruleBytes(2), (std::vector<uint8_t>{9, 0xF8, 1, 0xFF, 0xF5, 1, 'z', 0xF5, 0, 'y', 'x', 0xFF, 0xFF,
                                                0xF8, 1, 0xFF}));
  EXPECT_EQ(ruleBytes(3), (std::vector<uint8_t>{9, 'q', 0xFF, 0xFF, 0xFF, 0xFE, 3, 0xFF}));
  EXPECT_EQ(ruleBytes(4), (std::vector<uint8_t>{100, 0xFF, 0xFF, 0xFF, 0xFF}));
  auto perRule = [&](int field, int r) { return b[rd32(b, field) + r - 1]; };
  EXPECT_EQ(perRule(44, 1), 1);   // left minimum: one vowel
  EXPECT_EQ(perRule(48, 1), 2);   // right minimum: the focus; the boundary needs no position
  EXPECT_EQ(perRule(52, 1), 1);   // change length
  EXPECT_EQ(perRule(64, 1), 'a');
  EXPECT_EQ(perRule(68, 1), 'b');
  EXPECT_EQ(perRule(60, 2), 1);   // group span of the header
  EXPECT_EQ(perRule(56, 2), 1);   // rules left in the group
  EXPECT_EQ(perRule(56, 3), 0);
  EXPECT_EQ(perRule(44, 2), 0);   // the header's bound covers every member
  EXPECT_EQ(perRule(64, 3), 'q');
  // Module table: 4 entries, only entry 3 has a function.
  const uint32_t mt = rd32(b, 76);
  EXPECT_EQ(rd16(b, mt), 4);
  EXPECT_EQ(b[mt + 2 + 3], 1);
  EXPECT_EQ(out.entries.at(3).function, "fn");
}

TEST(RulecLayout, RecodedStringsAndReservedBytes) {
  // "\xE9" cannot stand as a plain literal: it becomes a symbol test.
  rulec::CompiledBase out;
  std::vector<std::string> errors;
  ASSERT_TRUE(rulec::compile("encoding CP936\nset 1\n5 \"中\" -> \"a\"\nend\n", "x.rules", out, errors))
      << errors[0];
  const auto& b = out.blob;
  size_t at = rd32(b, 72);
  // 中 is D6 D0 in code page 936; D6 and D0 are plain literals.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + at, b.begin() + at + 4), (std::vector<uint8_t>{5, 0xD6, 0xD0, 0xFF}));
  ASSERT_TRUE(rulec::compile("set 1\n5 \"\\xEA\" -> \"a\"\nend\n", "x.rules", out, errors));
  at = rd32(out.blob, 72);
  EXPECT_EQ(std::vector<uint8_t>(out.blob.begin() + at, out.blob.begin() + at + 4),
            (std::vector<uint8_t>{5, 0xF3, 0xEA, 0xFF}));
}

}  // namespace
