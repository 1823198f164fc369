// One rule: focus, contexts and change parsed into items, checked, and laid
// out as the interpreter's byte code.
#include <algorithm>
#include <set>

#include "lm/rule_code.h"
#include "rules.h"

namespace rulec {
namespace {

// Limit on what levels() counts. compileRule applies it to the left and the right context
// separately, not to their sum.
constexpr int kMaxLevels = 50;
// Byte that stands for the boundary '#'. A change may not write it, and collectKeys skips it,
// because 14 is also what key1 and key2 hold when no key is found.
constexpr uint8_t kBound = 14;

// Read position in a token list it does not own, so the list must outlive the cursor. peek() gives
// null past the end, and isPunct() and isWord() answer false there, so callers can test for a
// token without asking atEnd() first.
struct Cursor {
  const std::vector<Token>& t;
  size_t i;
  bool atEnd() const { return i >= t.size(); }
  const Token* peek() const { return atEnd() ? nullptr : &t[i]; }
  bool isPunct(const char* p) const { return !atEnd() && t[i].kind == Tok::Punct && t[i].text == p; }
  bool isWord(const char* w) const { return !atEnd() && t[i].kind == Tok::Word && t[i].text == w; }
  void expect(const char* p) {
    if (!isPunct(p)) throw SourceError(std::string("'") + p + "' expected");
    ++i;
  }
};

int lookup(const std::map<std::string, int>& m, const std::string& name, const char* what) {
  auto it = m.find(name);
  if (it == m.end()) throw SourceError(std::string(what) + " '" + name + "' is not declared");
  return it->second;
}

// A symbol test from a class, feature, variable or negated-literal token.
bool parseTest(Cursor& c, const Symbols& s, Part part, Test& out) {
  // On false the cursor has not moved, so the caller can still report the token as out of place;
  // on true it stands behind the test. A name that is not declared throws from lookup() and does
  // not return false.
  const Token* t = c.peek();
  if (!t) return false;
  switch (t->kind) {
    case Tok::Class:
      out = {static_cast<uint8_t>(t->flag == '!' ? ruleop::kNotClass : ruleop::kClass),
             static_cast<uint8_t>(lookup(s.classes, t->text, "class"))};
      break;
    case Tok::Feat: {
      uint8_t n = static_cast<uint8_t>(lookup(s.features, t->text, "feature"));
      if (t->flag == '=' && part != Part::Focus)
        throw SourceError("{=" + t->text + "} records a feature value and belongs in the focus");
      out = {static_cast<uint8_t>(t->flag == '!'   ? ruleop::kNotFeature
                                  : t->flag == '=' ? ruleop::kFeatureValue
                                                   : ruleop::kFeature),
             n};
      break;
    }
    case Tok::Var:
      out = {static_cast<uint8_t>(t->flag == '!' ? ruleop::kNotVariable : ruleop::kVariable),
             static_cast<uint8_t>(lookup(s.variables, t->text, "variable"))};
      break;
    case Tok::Punct:
      if (t->text != "!") return false;
      ++c.i;
      if (c.atEnd() || c.peek()->kind != Tok::Str || c.peek()->text.size() != 1)
        throw SourceError("'!' needs a one-symbol string");
      out = {ruleop::kNotSymbol, static_cast<uint8_t>(c.peek()->text[0])};
      break;
    default:
      return false;
  }
  ++c.i;
  return true;
}

// Tests applied to one position: "(... )" contents after min, max.
std::vector<Test> parseGroup(Cursor& c, const Symbols& s, Part part) {
  // The caller has consumed the opening bracket; the closing one is consumed here. `switched`
  // holds the tier of an open tier switch, or 0 when none is open, so switches cannot nest.
  std::vector<Test> out;
  int switched = 0;
  while (!c.isPunct(")")) {
    if (c.atEnd()) throw SourceError("')' expected");
    const Token* t = c.peek();
    Test test{};
    if (t->kind == Tok::Str) {
      if (t->text.size() != 1) throw SourceError("a test group compares one symbol at a time");
      test = {ruleop::kSymbol, static_cast<uint8_t>(t->text[0])};
      ++c.i;
    } else if (t->kind == Tok::Bound) {
      test = {ruleop::kSymbol, kBound};
      ++c.i;
    } else if (t->kind == Tok::Tier) {
      if (t->number == 0) {
        if (!switched) throw SourceError("'@' without a tier switch to return from");
        switched = 0;
        test = {ruleop::kGroupTierBack, 0};
      } else {
        if (switched) throw SourceError("return with '@' before switching tiers again");
        switched = t->number;
        test = {ruleop::kGroupTier, static_cast<uint8_t>(t->number)};
      }
      ++c.i;
    } else if (!parseTest(c, s, part, test)) {
      throw SourceError("symbol test expected in a test group");
    }
    out.push_back(test);
  }
  ++c.i;
  if (out.empty()) throw SourceError("empty test group");
  return out;
}

// The minimum is read with allowStar false and kept as a plain count, the maximum with it true and
// kept as a byte code value. There '*' and 2200 both become kRepeatMany, which is 220, so a
// written 220 is refused: it would be read back as 2200.
int parseBound(Cursor& c, bool allowStar) {
  const Token* t = c.peek();
  if (allowStar && c.isPunct("*")) {
    ++c.i;
    return ruleop::kRepeatMany;
  }
  if (!t || t->kind != Tok::Word) throw SourceError("repeat bound expected");
  long v = parseNumber(t->text);
  ++c.i;
  if (allowStar && v == ruleop::kRepeatManyCount) return ruleop::kRepeatMany;
  if (v > 254 || (allowStar && v == ruleop::kRepeatMany))
    throw SourceError("repeat bound " + t->text + " out of range (0-254 but not 220, or * for 2200)");
  return static_cast<int>(v);
}

Seq parseSeq(Cursor& c, const Symbols& s, Part part, const std::set<std::string>& stops);

Item parseItem(Cursor& c, const Symbols& s, Part part) {
  const Token* t = c.peek();
  Item it{};
  bool ctx = part == Part::Context;
  if (t->kind == Tok::Bound) {
    if (!ctx) throw SourceError("the boundary '#' can only be matched by a context");
    ++c.i;
    it.kind = Item::Lit;
    it.byte = kBound;
    return it;
  }
  if (t->kind == Tok::ToEnd) {
    if (ctx) throw SourceError("'...' (to the end of the span) belongs in the focus");
    ++c.i;
    it.kind = Item::ToEnd;
    return it;
  }
  if (t->kind == Tok::Tier) {
    if (t->number == 0) throw SourceError("'@' alone returns to a tier only inside a test group or change");
    it.kind = Item::Tier;
    it.tier = t->number;
    ++c.i;
    c.expect("(");
    it.seqs.push_back(parseSeq(c, s, part, {")"}));
    c.expect(")");
    return it;
  }
  if (t->kind == Tok::Word) {
    const std::string w = t->text;
    if (w == "skip") {
      ++c.i;
      it.kind = Item::Skip;
      return it;
    }
    ++c.i;
    c.expect("(");
    if (w == "rep" || w == "lazy") {
      if (w == "lazy" && !ctx) throw SourceError("lazy repeats belong in a context");
      it.kind = w == "rep" ? Item::Rep : Item::Lazy;
      it.min = parseBound(c, false);
      c.expect(",");
      it.max = parseBound(c, true);
      c.expect(",");
      // it.max is a byte code value, so it is turned back into a count first: in rep(5,*,...) the
      // 5 is held against 2200, not against 220.
      int realMax = ruleop::repeatCount(static_cast<uint8_t>(it.max));
      if (it.min > realMax) throw SourceError("repeat minimum above its maximum");
      it.tests = parseGroup(c, s, part);
      return it;
    }
    if (w == "any") {
      it.kind = Item::Any;
      it.tests = parseGroup(c, s, part);
      return it;
    }
    if (w == "opt" || w == "alt") {
      if (!ctx) throw SourceError(w + "(...) belongs in a context");
      it.kind = w == "opt" ? Item::Opt : Item::Alt;
      for (;;) {
        // The inner parse stops at '|' for opt too, but only alt goes round again; opt("a"|"b")
        // then fails on the missing ')'.
        it.seqs.push_back(parseSeq(c, s, part, {")", "|"}));
        if (c.isPunct("|") && it.kind == Item::Alt) {
          ++c.i;
          continue;
        }
        c.expect(")");
        break;
      }
      // emitSeq numbers the alternatives from 1 in a single byte and closes them with 0, so the
      // count must stay within a byte.
      if (it.kind == Item::Alt && it.seqs.size() > 200) throw SourceError("too many alternatives");
      return it;
    }
    throw SourceError("unknown word '" + w + "'");
  }
  Test test{};
  if (!parseTest(c, s, part, test)) throw SourceError("symbol, test or group expected");
  it.kind = Item::One;
  it.test = test;
  return it;
}

// Greedy repeat shorthand: ITEM* and ITEM+ over a single symbol or test.
void postfix(Cursor& c, Seq& seq) {
  // Runs after each string or item, so in "abc"* only the c is repeated; a and b stay single
  // literals. A second '*' in a row is taken as an item of its own and refused by parseItem.
  if (!(c.isPunct("*") || c.isPunct("+"))) return;
  if (seq.empty() || (seq.back().kind != Item::Lit && seq.back().kind != Item::One))
    throw SourceError("'*' and '+' follow one symbol or test");
  Item& last = seq.back();
  // Copied out before `last` is overwritten, because the repeat takes the place of the item it
  // repeats.
  Test t = last.kind == Item::Lit ? Test{ruleop::kSymbol, last.byte} : last.test;
  if (t.op == ruleop::kFeatureValue) throw SourceError("{=feature} cannot be repeated");
  Item rep{};
  rep.kind = Item::Rep;
  rep.min = c.isPunct("+") ? 1 : 0;
  rep.max = ruleop::kRepeatMany;
  rep.tests = {t};
  last = rep;
  ++c.i;
}

// Leaves the stop token to the caller and also returns quietly when the tokens run out, so a
// caller that needs a closing token must check for it. A string becomes one Lit item per byte. An
// arrow ends the sequence only if "->" is among the stops; elsewhere parseItem refuses it.
Seq parseSeq(Cursor& c, const Symbols& s, Part part, const std::set<std::string>& stops) {
  Seq seq;
  while (!c.atEnd()) {
    const Token* t = c.peek();
    if (t->kind == Tok::Arrow && stops.count("->")) break;
    if (t->kind == Tok::Punct && stops.count(t->text)) break;
    if (t->kind == Tok::Str) {
      if (t->text.empty()) throw SourceError("empty string");
      for (char ch : t->text) {
        Item it{};
        it.kind = Item::Lit;
        it.byte = static_cast<uint8_t>(ch);
        seq.push_back(it);
      }
      ++c.i;
    } else {
      seq.push_back(parseItem(c, s, part));
    }
    postfix(c, seq);
  }
  return seq;
}

// Nested sequences are turned round too, while the order of alternatives and of the tests in a
// group stays. "ab" followed by opt("cd") becomes opt(d, c), b, a.
void reverseSeq(Seq& seq) {
  std::reverse(seq.begin(), seq.end());
  for (Item& it : seq)
    for (Seq& sub : it.seqs) reverseSeq(sub);
}

// --- analysis --------------------------------------------------------------

bool testMayPassBoundary(const Test& t) {
  // Variable tests count whether they bind or compare. Negated symbol, class and feature tests do
  // not, so prefixMin goes on counting past them.
  return t.op == ruleop::kNotVariable || t.op == ruleop::kVariable || (t.op == ruleop::kSymbol && t.operand == kBound);
}

bool mayMatchBoundary(const Item& it) {
  switch (it.kind) {
    case Item::Lit: return it.byte == kBound;
    case Item::One: return testMayPassBoundary(it.test);
    case Item::Rep:
    case Item::Lazy:
    case Item::Any:
      return std::any_of(it.tests.begin(), it.tests.end(), testMayPassBoundary);
    case Item::Opt:
    case Item::Alt:
    case Item::Tier:
      for (const Seq& s : it.seqs)
        for (const Item& i : s)
          if (mayMatchBoundary(i)) return true;
      return false;
    default: return false;
  }
}

// Fewest positions the items consume before one that may stand on the boundary.
int prefixMin(const Seq& seq, bool& stopped) {
  // `stopped` is set here but not cleared, so callers start it at false. For "a" rep(2,5,...) #
  // "b", with a class test in the repeat, the count is 1 + 2 = 3; it ends at the '#' and leaves
  // the b out.
  int total = 0;
  for (const Item& it : seq) {
    if (it.kind == Item::ToEnd) {
      stopped = true;
      return total;
    }
    // Opt, Alt and Tier go on to the switch, which looks inside them, so that what an Alt or Tier
    // consumes ahead of the boundary still counts.
    if (mayMatchBoundary(it) && it.kind != Item::Opt && it.kind != Item::Alt && it.kind != Item::Tier) {
      stopped = true;
      return total;
    }
    switch (it.kind) {
      case Item::Lit:
      case Item::One:
      case Item::Any: total += 1; break;
      case Item::Rep:
      case Item::Lazy: total += it.min; break;
      // An optional part may be absent and adds nothing, yet a possible boundary inside it still
      // ends the count.
      case Item::Opt: {
        bool st = false;
        prefixMin(it.seqs[0], st);
        if (st) { stopped = true; return total; }
        break;
      }
      case Item::Tier: {
        bool st = false;
        total += prefixMin(it.seqs[0], st);
        if (st) { stopped = true; return total; }
        break;
      }
      // The shortest alternative counts: alt("ab"|"c") adds 1. `st` is shared by the alternatives,
      // so a possible boundary in one of them ends the count after this item.
      case Item::Alt: {
        int best = 1 << 20;
        bool st = false;
        for (const Seq& s : it.seqs) best = std::min(best, prefixMin(s, st));
        total += best;
        if (st) { stopped = true; return total; }
        break;
      }
      default: break;
    }
  }
  return total;
}

// Items in a row add up, while among alternatives only the deepest counts. lazy(...)
// opt(lazy(...)) alt("a"|opt("b")) needs 1 + 2 + 2 = 5. Greedy repeats and single-position groups
// add none.
int levels(const Seq& seq) {
  int n = 0;
  for (const Item& it : seq) {
    if (it.kind == Item::Opt) n += 1 + levels(it.seqs[0]);
    else if (it.kind == Item::Lazy) n += 1;
    else if (it.kind == Item::Tier) n += levels(it.seqs[0]);
    else if (it.kind == Item::Alt) {
      int m = 0;
      for (const Seq& s : it.seqs) m = std::max(m, levels(s));
      n += 1 + m;
    }
  }
  return n;
}

// What the tests have bound so far, in the order bind() walks the rule. `sure` holds variables on
// a path the match cannot skip, `maybe` those inside optional parts, alternatives or repeats that
// may run zero times. A comparison is content with either set, a change needs `sure`.
struct Bindings {
  std::set<int> sure, maybe;
  bool featureValue = false;
};

void useTest(const Test& t, bool certain, Bindings& b, const Symbols& s) {
  auto name = [&](int n) {
    for (auto& [k, v] : s.variables)
      if (v == n) return k;
    return std::string("?");
  };
  if (t.op == ruleop::kNotVariable && !b.sure.count(t.operand) && !b.maybe.count(t.operand))
    throw SourceError("variable $" + name(t.operand) + " is compared before it is bound");
  if (t.op == ruleop::kVariable) (certain ? b.sure : b.maybe).insert(t.operand);
  if (t.op == ruleop::kFeatureValue && certain) b.featureValue = true;
}

void bind(const Seq& seq, bool certain, Bindings& b, const Symbols& s) {
  for (const Item& it : seq) {
    switch (it.kind) {
      case Item::One: useTest(it.test, certain, b, s); break;
      case Item::Rep:
      case Item::Lazy:
      case Item::Any: {
        // A repeat binds surely only if it must run at least once: with a minimum of 1 its
        // variables go to `sure`, with 0 to `maybe`.
        bool sure = certain && (it.kind == Item::Any || it.min > 0);
        for (const Test& t : it.tests) useTest(t, sure, b, s);
        break;
      }
      case Item::Tier: bind(it.seqs[0], certain, b, s); break;
      case Item::Opt:
      case Item::Alt:
        // Once inside an opt or alt, everything nested below is uncertain as well.
        for (const Seq& sub : it.seqs) bind(sub, false, b, s);
        break;
      default: break;
    }
  }
}

// --- byte code -------------------------------------------------------------

bool rawLiteral(uint8_t b, Part part) {
  // Tells whether the byte can stand for itself. If not, emitSeq puts kSymbol before it, so that
  // it is not read as an op code. The two parts differ in which codes are free to serve as plain
  // symbols.
  if (part == Part::Focus) return ruleop::isFocusLiteral(b);
  return b < ruleop::kFirstOp || b == ruleop::kKeepLength || b == ruleop::kToEnd || b == ruleop::kFeatureValue ||
         b == ruleop::kAction;
}

void emitTests(const std::vector<Test>& tests, std::vector<uint8_t>& out) {
  for (const Test& t : tests) {
    out.push_back(t.op);
    out.push_back(t.operand);
  }
}

bool singleOp(const Test& t) {
  return ruleop::isContextTest(t.op);
}

// Writes items in the order they stand, so the left context must already be reversed. Whatever
// encloses something is closed by a marker: the same op code again for groups and repeats, a 0
// operand for opt and alt, kTierBack for a tier.
void emitSeq(const Seq& seq, Part part, std::vector<uint8_t>& out) {
  for (const Item& it : seq) {
    switch (it.kind) {
      case Item::Lit:
        if (rawLiteral(it.byte, part)) {
          out.push_back(it.byte);
        } else {
          out.push_back(ruleop::kSymbol);
          out.push_back(it.byte);
        }
        break;
      case Item::One:
        out.push_back(it.test.op);
        out.push_back(it.test.operand);
        break;
      case Item::ToEnd: out.push_back(ruleop::kToEnd); break;
      case Item::Skip: out.push_back(ruleop::kFillers); break;
      case Item::Rep:
        // The short form takes six bytes and holds exactly one test, which isContextTest() must
        // accept. Other repeats use the group form, which can hold a list.
        if (it.tests.size() == 1 && singleOp(it.tests[0])) {
          out.insert(out.end(), {ruleop::kRepeatTest, static_cast<uint8_t>(it.min), static_cast<uint8_t>(it.max),
                                 it.tests[0].op, it.tests[0].operand, ruleop::kRepeatTest});
        } else {
          out.insert(out.end(), {ruleop::kRepeatGroup, static_cast<uint8_t>(it.min), static_cast<uint8_t>(it.max)});
          emitTests(it.tests, out);
          out.push_back(ruleop::kRepeatGroup);
        }
        break;
      case Item::Lazy:
        out.insert(out.end(), {ruleop::kGroup, static_cast<uint8_t>(it.min), static_cast<uint8_t>(it.max)});
        emitTests(it.tests, out);
        out.push_back(ruleop::kGroup);
        break;
      // kGroup carries no counts in the focus, but in a context it is followed by min and max, as
      // Lazy writes it. A single position in a context is therefore a greedy repeat from 1 to 1.
      case Item::Any:
        if (part == Part::Focus) {
          out.push_back(ruleop::kGroup);
          emitTests(it.tests, out);
          out.push_back(ruleop::kGroup);
        } else {
          out.insert(out.end(), {ruleop::kRepeatGroup, 1, 1});
          emitTests(it.tests, out);
          out.push_back(ruleop::kRepeatGroup);
        }
        break;
      case Item::Opt:
        out.insert(out.end(), {ruleop::kOptional, 1});
        emitSeq(it.seqs[0], part, out);
        out.insert(out.end(), {ruleop::kOptional, 0});
        break;
      case Item::Alt:
        // alt("a"|"b") becomes kAlternative 1, a, kAlternative 2, b, kAlternative 0.
        for (size_t k = 0; k < it.seqs.size(); ++k) {
          out.insert(out.end(), {ruleop::kAlternative, static_cast<uint8_t>(k + 1)});
          emitSeq(it.seqs[k], part, out);
        }
        out.insert(out.end(), {ruleop::kAlternative, 0});
        break;
      case Item::Tier:
        out.insert(out.end(), {ruleop::kTier, static_cast<uint8_t>(it.tier)});
        emitSeq(it.seqs[0], part, out);
        out.insert(out.end(), {ruleop::kTierBack, 0});
        break;
    }
  }
}

// Reads up to '/' or the end of the tokens. change holds bytes while change_len counts written
// symbols: keep "ab" $x pad gives six bytes, kKeepLength, a, b, kVariable, its number and
// kFillers, but a length of 3.
void compileChange(Cursor& c, const Symbols& s, const Bindings& b, CompiledRule& r) {
  if (c.isWord("nochange") || c.isWord("stop") || c.isWord("call")) {
    std::string w = c.peek()->text;
    ++c.i;
    // nochange, stop and a called entry number share the one operand byte behind kAction;
    // change_len stays 0.
    int n = w == "nochange" ? ruleop::kActionNoChange : ruleop::kActionStop;
    if (w == "call") {
      if (c.atEnd() || c.peek()->kind != Tok::Word) throw SourceError("call needs a module-table entry number");
      long v = parseNumber(c.peek()->text);
      if (v < 3 || v > 254) throw SourceError("module-table entries called by rules are 3 to 254");
      n = static_cast<int>(v);
      r.calls.push_back(n);
      ++c.i;
    }
    if (!c.atEnd() && !c.isPunct("/")) throw SourceError("'" + w + "' is the whole change");
    r.change = {ruleop::kAction, static_cast<uint8_t>(n)};
    return;
  }
  int len = 0;
  bool keep = false;
  bool first = true;
  // Literals have no escape in a change, so bytes that would be read as its instructions are
  // refused. kKeepLength and kAction are refused only as the opening byte and may be written later
  // on.
  auto put = [&](uint8_t byte) {
    static const uint8_t reserved[] = {ruleop::kFillers,    ruleop::kTierBack,     ruleop::kTier,
                                       ruleop::kGroupTierBack, ruleop::kGroupTier, ruleop::kFeatureValue,
                                       ruleop::kVariable,      ruleop::kEnd};
    if (std::find(std::begin(reserved), std::end(reserved), byte) != std::end(reserved) ||
        (first && (byte == ruleop::kKeepLength || byte == ruleop::kAction)))
      throw SourceError("byte 0x" + std::string(1, "0123456789ABCDEF"[byte >> 4]) +
                        "0123456789ABCDEF"[byte & 15] + " cannot be written by a change");
    if (byte == kBound) throw SourceError("a change cannot write the boundary");
    r.change.push_back(byte);
    ++len;
    first = false;
  };
  while (!c.atEnd() && !c.isPunct("/")) {
    const Token* t = c.peek();
    if (t->kind == Tok::Str) {
      for (char ch : t->text) put(static_cast<uint8_t>(ch));
      ++c.i;
    } else if (t->kind == Tok::Word && t->text == "keep") {
      if (!first) throw SourceError("'keep' must open the change");
      r.change.push_back(ruleop::kKeepLength);
      keep = true;
      first = false;
      ++c.i;
    } else if (t->kind == Tok::Word && t->text == "pad") {
      if (!keep) throw SourceError("'pad' needs 'keep' at the start of the change");
      r.change.push_back(ruleop::kFillers);
      first = false;
      ++c.i;
    } else if (t->kind == Tok::Word && t->text == "out") {
      ++c.i;
      c.expect("(");
      if (c.atEnd() || c.peek()->kind != Tok::Word) throw SourceError("feature name expected");
      int f = lookup(s.features, c.peek()->text, "feature");
      ++c.i;
      c.expect(")");
      if (!b.featureValue) throw SourceError("out(...) needs a {=feature} test in the focus");
      r.change.insert(r.change.end(), {ruleop::kFeatureValue, static_cast<uint8_t>(f)});
      ++len;
      first = false;
    } else if (t->kind == Tok::Var && !t->flag) {
      int v = lookup(s.variables, t->text, "variable");
      // A variable found only in `maybe` could still be unset when the change runs, so `sure` is
      // required.
      if (!b.sure.count(v))
        throw SourceError("variable $" + t->text + " is written but not surely bound by the match");
      r.change.insert(r.change.end(), {ruleop::kVariable, static_cast<uint8_t>(v)});
      ++len;
      first = false;
      ++c.i;
    } else if (t->kind == Tok::Tier) {
      r.change.insert(r.change.end(), {static_cast<uint8_t>(t->number ? ruleop::kTier : ruleop::kTierBack),
                                       static_cast<uint8_t>(t->number)});
      first = false;
      ++c.i;
    } else {
      throw SourceError("unexpected item in a change");
    }
  }
  if (len > 255) throw SourceError("a change writes at most 255 symbols");
  r.change_len = static_cast<uint8_t>(len);
}

// Gathers the distinct literals that stand directly in the sequence. Nested and repeated symbols
// are passed over; a match may do without those in an opt or alt. A context is read up to the
// first item that may be the boundary, a focus up to '...'.
void collectKeys(const Seq& seq, bool context, std::vector<uint8_t>& keys) {
  for (const Item& it : seq) {
    if (context && mayMatchBoundary(it)) return;
    if (it.kind == Item::ToEnd) return;
    if (it.kind == Item::Lit && it.byte != kBound &&
        std::find(keys.begin(), keys.end(), it.byte) == keys.end())
      keys.push_back(it.byte);
  }
}

}  // namespace

// Parses focus and contexts before it compiles the change, which depends on what they bind. line,
// left_in_group and group_span keep their defaults here.
CompiledRule compileRule(const std::vector<Token>& toks, size_t pos, int mode, const Symbols& s,
                         bool keys_allowed) {
  Cursor c{toks, pos};
  CompiledRule r;
  r.mode = static_cast<uint8_t>(mode);
  Seq focus = parseSeq(c, s, Part::Focus, {"->"});
  if (c.atEnd() || c.peek()->kind != Tok::Arrow) throw SourceError("'->' expected after the focus");
  ++c.i;
  // The change is only skipped for now; a second cursor comes back to this place once the bindings
  // are known.
  size_t changeAt = c.i;
  while (!c.atEnd() && !c.isPunct("/")) ++c.i;
  Seq left, right;
  if (!c.atEnd()) {
    ++c.i;
    left = parseSeq(c, s, Part::Context, {"_"});
    c.expect("_");
    right = parseSeq(c, s, Part::Context, {});
  }
  // Has to come before the passes below, which take the sequence as it stands. For bind() it means
  // that a variable in the left context must be bound nearer to the focus than the place that
  // compares it.
  reverseSeq(left);  // read outwards from the focus

  // "a"* has become a repeat by now and is refused here. The minimum computed below relies on this
  // first symbol when it takes one off.
  if (mode <= 4) {
    if (focus.empty() || focus[0].kind != Item::Lit || !rawLiteral(focus[0].byte, Part::Focus))
      throw SourceError("modes 1 to 4 need a focus that starts with a plain symbol");
  }
  for (const Seq* ctx : {&left, &right}) {
    if (levels(*ctx) > kMaxLevels)
      throw SourceError("a context needs more than 50 backtrack levels");
  }

  // The order matters: what the focus binds may be compared in both contexts, and what the left
  // context binds in the right one, but not the other way round.
  Bindings b;
  bind(focus, true, b, s);
  bind(left, true, b, s);
  bind(right, true, b, s);

  emitSeq(focus, Part::Focus, r.focus);
  emitSeq(left, Part::Context, r.left);
  emitSeq(right, Part::Context, r.right);
  // Looks at the emitted bytes, so an operand of 255, such as a class number, is refused as well
  // as a literal.
  for (const auto* part : {&r.focus, &r.left, &r.right})
    if (std::find(part->begin(), part->end(), ruleop::kEnd) != part->end())
      throw SourceError("byte 0xFF ends a rule part and cannot be matched");

  Cursor cc{toks, changeAt};
  compileChange(cc, s, b, r);

  bool stopped = false;
  int lmin = prefixMin(left, stopped);
  stopped = false;
  int fmin = prefixMin(focus, stopped);
  int rmin = fmin;
  // The right context adds to the minimum only if the focus was counted to its end. In mode 2,
  // focus "ab" with "c" on the right gives 2 + 1 = 3, and 2 once the first symbol is taken off.
  if (!stopped) {
    bool st = false;
    rmin += prefixMin(right, st);
  }
  if (mode <= 4) rmin -= 1;
  // A minimum cut down to 255 still holds as a lower limit.
  r.left_min = static_cast<uint8_t>(std::min(lmin, 255));
  r.right_min = static_cast<uint8_t>(std::clamp(rmin, 0, 255));

  // Takes the first two distinct literals, from the focus first, then left, then right: focus "aa"
  // with "b" on its left gives a and b. Where there are fewer, the preset stays.
  if (keys_allowed) {
    std::vector<uint8_t> keys;
    collectKeys(focus, false, keys);
    collectKeys(left, true, keys);
    collectKeys(right, true, keys);
    if (keys.size() > 0) r.key1 = keys[0];
    if (keys.size() > 1) r.key2 = keys[1];
  }
  return r;
}

}  // namespace rulec
