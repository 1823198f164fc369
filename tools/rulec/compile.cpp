// Rule source to rule base: declarations, sets, chains and groups, then the
// blob laid out as the interpreter reads it.
#include <algorithm>
#include <map>
#include <sstream>

#include "lm/rule_code.h"
#include "rulec.h"
#include "rules.h"

namespace rulec {
namespace {

// One byte per symbol from 14 to 175: 175 - 14 + 1 = 162. A symbol's column is its byte value
// minus kFirstSymbol.
constexpr int kRow = 162;
constexpr int kFirstSymbol = 14;
constexpr int kLastSymbol = 175;

struct SetSrc {
  int number = 0;
  int line = 0;
  std::vector<CompiledRule> rules;
};

// A chain or group that is still open. Positions are indices into the set's rule list, which stay
// right while rules are appended. A group inside a chain counts as a single element, listed by its
// first rule.
struct Block {
  enum Kind { Chain, Group } kind;
  int line;
  int mode;                 // Group
  size_t start;             // first rule index in the set
  std::vector<size_t> elements;  // Chain: first rule of each element
};

// Collects declarations and rules line by line, then lays out the blob in finish(). Forward
// references, such as calls to entries declared further down, are kept with their line and
// resolved only there. An object serves one source, since nothing resets its state.
class Compiler {
 public:
  Compiler(const std::string& file, std::vector<std::string>& errors) : file_(file), errors_(errors) {}

  // A bad line is recorded and reading goes on, so one run can report several mistakes. finish()
  // is entered only with an empty error list, and so it can rely on complete declarations.
  bool run(const std::string& source, CompiledBase& out) {
    std::istringstream in(source);
    std::string line;
    while (std::getline(in, line)) {
      ++lineNo_;
      try {
        // The encoding in force is the one set by earlier lines, so an encoding statement affects
        // only the text after it.
        statement(tokenize(line, encoding_));
      } catch (const SourceError& e) {
        error(lineNo_, e.what());
      }
    }
    if (set_) error(set_->line, "set " + std::to_string(set_->number) + " is not closed with 'end'");
    if (!errors_.empty()) return false;
    // A LocatedError brings the line of the declaration at fault. Any other error at this stage
    // belongs to no single line and is reported with 0, which leaves the line number out of the
    // message.
    try {
      finish(out);
    } catch (const LocatedError& e) {
      error(e.line, e.what());
    } catch (const SourceError& e) {
      error(0, e.what());
    }
    return errors_.empty();
  }

 private:
  void error(int line, const std::string& msg) {
    errors_.push_back(file_ + ":" + (line ? std::to_string(line) + ":" : "") + " error: " + msg);
  }

  static int number(const Token& t, long lo, long hi, const char* what) {
    if (t.kind != Tok::Word) throw SourceError(std::string(what) + " expected");
    long v = parseNumber(t.text);
    if (v < lo || v > hi)
      throw SourceError(std::string(what) + " " + t.text + " out of range " + std::to_string(lo) + "-" +
                        std::to_string(hi));
    return static_cast<int>(v);
  }

  static void need(const std::vector<Token>& t, size_t n, const char* form) {
    if (t.size() != n) throw SourceError(std::string("expected: ") + form);
  }

  static std::string name(const Token& t) {
    if (t.kind != Tok::Word || !(std::isalpha(static_cast<unsigned char>(t.text[0])) || t.text[0] == '_'))
      throw SourceError("name expected");
    return t.text;
  }

  // Guarantees that each byte returned lies in 14-175, which lets callers use b - kFirstSymbol as
  // a row index without another check. At least one symbol is returned, or it throws.
  std::vector<uint8_t> members(const std::vector<Token>& t, size_t from) {
    std::vector<uint8_t> out;
    for (size_t i = from; i < t.size(); ++i) {
      if (t[i].kind != Tok::Str) throw SourceError("symbols are given as strings");
      for (char c : t[i].text) {
        int b = static_cast<uint8_t>(c);
        if (b < kFirstSymbol || b > kLastSymbol)
          throw SourceError("byte " + std::to_string(b) + " is not a symbol (14-175) and belongs to no class");
        out.push_back(static_cast<uint8_t>(b));
      }
    }
    if (out.empty()) throw SourceError("no symbols given");
    return out;
  }

  // Numbers names from 1 in order of declaration, separately for each kind, though a name may be
  // used only once across all three. The caller must append the matching row straight afterwards,
  // because number n stands for row n - 1. On an error it throws before either is changed.
  void declare(std::map<std::string, int>& m, const std::string& n, const char* what) {
    if (syms_.classes.count(n) || syms_.features.count(n) || syms_.variables.count(n))
      throw SourceError(std::string(what) + " '" + n + "' is already declared");
    int next = static_cast<int>(m.size()) + 1;
    if (next > 254) throw SourceError(std::string("too many ") + what + "s (at most 254)");
    m[n] = next;
  }

  void statement(const std::vector<Token>& t) {
    if (t.empty()) return;
    if (t[0].kind == Tok::Word && t[0].text == "end") {
      need(t, 1, "end");
      return endBlock();
    }
    // While a set is open each line other than 'end' is read as a rule, so declarations have to
    // stand outside sets.
    if (set_) return ruleLine(t);
    if (t[0].kind != Tok::Word) throw SourceError("declaration expected");
    const std::string& kw = t[0].text;
    if (kw == "encoding") {
      need(t, 2, "encoding NAME");
      encoding_ = t[1].text;
    } else if (kw == "main" || kw == "flags" || kw == "halt" || kw == "entries") {
      need(t, 2, "main|flags|halt|entries NUMBER");
      // For main, halt and entries the lower bound is 1, which leaves 0 free to mean "not
      // declared"; finish() then chooses a default.
      int v = number(t[1], kw == "flags" ? 0 : 1, kw == "flags" ? 32 : kw == "halt" ? 32767 : 4096, kw.c_str());
      (kw == "main" ? main_ : kw == "flags" ? flags_ : kw == "halt" ? halt_ : entryCount_) = v;
      declLine_[kw] = lineNo_;
    } else if (kw == "class") {
      if (t.size() < 4 || t[2].kind != Tok::Punct || t[2].text != "=")
        throw SourceError("expected: class NAME = \"symbols\" ...");
      std::string n = name(t[1]);
      std::vector<uint8_t> row(kRow, 0);
      for (uint8_t b : members(t, 3)) row[b - kFirstSymbol] = 1;
      declare(syms_.classes, n, "class");
      syms_.class_rows.push_back(row);
    } else if (kw == "feature") {
      if (t.size() < 4 || t[2].kind != Tok::Punct || t[2].text != "=")
        throw SourceError("expected: feature NAME = \"symbols in value order\"");
      std::string n = name(t[1]);
      std::vector<uint8_t> m = members(t, 3);
      // A symbol's place in the list is its value ("abc" gives a = 1, b = 2, c = 3), so a repeated
      // symbol would have two values.
      for (size_t i = 0; i < m.size(); ++i)
        if (std::find(m.begin(), m.begin() + i, m[i]) != m.begin() + i)
          throw SourceError("symbol listed twice in feature '" + n + "'");
      declare(syms_.features, n, "feature");
      syms_.feature_syms.push_back(m);
    } else if (kw == "var") {
      if (t.size() != 2 && t.size() != 4) throw SourceError("expected: var NAME [in CLASS | has FEATURE]");
      std::string n = name(t[1]);
      // The pair 0, 0 stays for a variable without a restriction. With 'in' or 'has' the first
      // byte tells the two apart and the second is the zero-based row, hence the - 1 on the number
      // from the map.
      std::pair<uint8_t, uint8_t> decl{0, 0};
      if (t.size() == 4) {
        std::string how = t[2].text, what = name(t[3]);
        if (how == "in") {
          auto it = syms_.classes.find(what);
          if (it == syms_.classes.end()) throw SourceError("class '" + what + "' is not declared");
          decl = {4, static_cast<uint8_t>(it->second - 1)};
        } else if (how == "has") {
          auto it = syms_.features.find(what);
          if (it == syms_.features.end()) throw SourceError("feature '" + what + "' is not declared");
          decl = {5, static_cast<uint8_t>(it->second - 1)};
        } else {
          throw SourceError("expected 'in CLASS' or 'has FEATURE'");
        }
      }
      declare(syms_.variables, n, "variable");
      syms_.var_decl.push_back(decl);
    } else if (kw == "entry") {
      // entry N FUNCTION | entry N-M FUNCTION
      int lo = 0, hi = 0;
      std::string fn;
      if (t.size() == 3) {
        lo = hi = number(t[1], 0, 4095, "entry");
        fn = name(t[2]);
      } else if (t.size() == 5 && t[2].kind == Tok::Punct && t[2].text == "-") {
        lo = number(t[1], 0, 4095, "entry");
        hi = number(t[3], lo, 4095, "entry");
        fn = name(t[4]);
      } else {
        throw SourceError("expected: entry N FUNCTION or entry N-M FUNCTION");
      }
      // A range gives each of its numbers the same function: 'entry 3-5 F' fills 3, 4 and 5.
      for (int e = lo; e <= hi; ++e) {
        if (entries_.count(e)) throw SourceError("entry " + std::to_string(e) + " is declared twice");
        entries_[e] = fn;
        entryLine_[e] = lineNo_;
      }
    } else if (kw == "set") {
      need(t, 2, "set NUMBER");
      int n = number(t[1], 1, 4095, "set");
      for (const SetSrc& s : sets_)
        if (s.number == n) throw SourceError("set " + std::to_string(n) + " is declared twice");
      sets_.push_back({n, lineNo_, {}});
      // Points into the vector, which is valid only as long as no set is added. That holds because
      // 'set' is not recognised as a declaration until 'end' has cleared the pointer.
      set_ = &sets_.back();
      tierMoved_ = false;
    } else {
      throw SourceError("unknown declaration '" + kw + "'");
    }
  }

  void ruleLine(const std::vector<Token>& t) {
    if (t[0].kind == Tok::Word && (t[0].text == "chain" || t[0].text == "group")) {
      bool group = t[0].text == "group";
      if (group) need(t, 2, "group MODE");
      else need(t, 1, "chain");
      // A group may open directly in a set or inside a chain, but not in another group. A chain
      // may open only when no block is open.
      for (const Block& b : blocks_)
        if (b.kind == Block::Group || !group)
          throw SourceError(group ? "groups do not nest" : "chains do not nest");
      Block b{group ? Block::Group : Block::Chain, lineNo_, group ? number(t[1], 9, 16, "group mode") : 0,
              set_->rules.size(), {}};
      // The group is listed with its chain here, because add() lists a rule only when the
      // innermost block is a chain and so passes over group members.
      if (group && !blocks_.empty()) blocks_.back().elements.push_back(set_->rules.size());
      blocks_.push_back(b);
      return;
    }
    if (t[0].kind == Tok::Word && t[0].text == "tiers") {
      need(t, 3, "tiers MATCH OUTPUT");
      if (!blocks_.empty() && blocks_.back().kind == Block::Group)
        throw SourceError("tier selection cannot be a group member");
      CompiledRule r;
      r.line = lineNo_;
      r.mode = 99;
      int m = number(t[1], 1, 5, "tier"), o = number(t[2], 1, 5, "tier");
      // The focus part carries the two tier numbers as plain bytes, match tier first.
      r.focus = {static_cast<uint8_t>(m), static_cast<uint8_t>(o)};
      // Once set, the flag lasts until the next set begins, even if a later tiers line returns to
      // 1. It changes how the following rules are compiled.
      if (m != 1) tierMoved_ = true;
      add(r);
      return;
    }
    bool inGroup = !blocks_.empty() && blocks_.back().kind == Block::Group;
    int mode;
    size_t pos = 1;
    if (inGroup) {
      if (t[0].kind != Tok::Punct || t[0].text != "-") throw SourceError("group members start with '-'");
      mode = blocks_.back().mode;
    } else {
      mode = number(t[0], 1, 16, "mode");
    }
    // Token 0, the mode or the dash, is already dealt with, so compilation begins at token 1.
    // Group members take their mode from the group line.
    CompiledRule r = compileRule(t, pos, mode, syms_, !tierMoved_);
    r.line = lineNo_;
    // Checked in finish(), since an entry may be declared after the set that calls it.
    for (int e : r.calls) calls_.push_back({e, lineNo_});
    add(r);
  }

  // The index must be taken before the rule is appended, as it is then the position the new rule
  // will get.
  void add(const CompiledRule& r) {
    if (!blocks_.empty() && blocks_.back().kind == Block::Chain) blocks_.back().elements.push_back(set_->rules.size());
    set_->rules.push_back(r);
  }

  // Closes the innermost open block, or the set itself when no block is left. A group inside a
  // chain is therefore finished before its chain, and the chain's numbering depends on that.
  void endBlock() {
    if (!set_) throw SourceError("'end' without an open set");
    if (blocks_.empty()) {
      set_ = nullptr;
      return;
    }
    Block b = blocks_.back();
    blocks_.pop_back();
    auto& rules = set_->rules;
    size_t n = rules.size() - b.start;
    if (n == 0) {
      // An empty group added no rule, so it is no element of its chain either.
      if (b.kind == Block::Group && !blocks_.empty() && !blocks_.back().elements.empty() &&
          blocks_.back().elements.back() == b.start)
        blocks_.back().elements.pop_back();
      throw SourceError(std::string("empty ") + (b.kind == Block::Group ? "group" : "chain"));
    }
    // The counts below are at most n - 1 and are stored in one byte, so 256 rules give the largest
    // value that fits, 255.
    if (n > 256) throw SourceError("a group or chain holds at most 256 rules");
    if (b.kind == Block::Group) {
      CompiledRule& head = rules[b.start];
      for (size_t i = 0; i < n; ++i) {
        CompiledRule& r = rules[b.start + i];
        // Counts the members still to come: three rules get 2, 1, 0, and the head's span becomes
        // 2.
        r.left_in_group = static_cast<uint8_t>(n - 1 - i);
        // The head ends up with the smallest need of the whole group, so a context too short for
        // the head's figure is too short for each member as well.
        head.left_min = std::min(head.left_min, r.left_min);
        head.right_min = std::min(head.right_min, r.right_min);
      }
      head.group_span = static_cast<uint8_t>(n - 1);
    } else {
      size_t end = rules.size();
      // Each element gets the number of rules after its first one in the chain. With a rule at 0,
      // a group at 1-3 and a rule at 4, elements 0, 1 and 4 get 4, 3 and 0. The group's head
      // thereby loses the 2 it got from its own group, while its span and the other members'
      // counts stay.
      for (size_t first : b.elements)
        if (first < end) rules[first].left_in_group = static_cast<uint8_t>(end - first - 1);
    }
  }

  // Stores the low byte first; the position must already exist in the vector.
  static void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
  }
  static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
  }

  void finish(CompiledBase& out) {
    // Reorders the sets, so the order in the source does not matter. After this the front has the
    // lowest number and the back the highest.
    std::sort(sets_.begin(), sets_.end(), [](const SetSrc& a, const SetSrc& b) { return a.number < b.number; });
    // This is the highest set number, not how many sets there are: sets 1, 2 and 5 give 5, and the
    // table slots for 3 and 4 stay zero.
    int setCount = sets_.empty() ? 0 : sets_.back().number;
    if (main_ == 0) main_ = sets_.empty() ? 0 : sets_.front().number;
    if (!std::any_of(sets_.begin(), sets_.end(), [&](const SetSrc& s) { return s.number == main_; }))
      throw LocatedError(declLine_["main"], "main set " + std::to_string(main_) + " is not declared");
    int maxEntry = entries_.empty() ? -1 : entries_.rbegin()->first;
    // With no count declared the table ends at the highest entry: entries up to 7 give 8. With no
    // entries at all, -1 + 1 gives 0.
    if (entryCount_ == 0) entryCount_ = maxEntry + 1;
    if (maxEntry >= entryCount_)
      throw LocatedError(entryLine_[maxEntry],
                         "entry " + std::to_string(maxEntry) + " lies beyond 'entries " + std::to_string(entryCount_) + "'");
    // Records errors instead of throwing, so each undeclared call is listed. The check after the
    // loop then stops before anything is laid out.
    for (auto [e, line] : calls_)
      if (!entries_.count(e))
        error(line, "module-table entry " + std::to_string(e) + " is not declared");
    if (!errors_.empty()) return;

    // Rule list: each non-empty set ends with an empty rule of mode 100.
    std::vector<CompiledRule> rules;
    // Rule numbers are 1-based, so 0 marks a set that is absent or empty. If the first set has two
    // rules, its closing rule makes three: first is 1, last is 3, and the next set starts at 4.
    std::vector<int16_t> first(setCount, 0), last(setCount, 0);
    for (SetSrc& s : sets_) {
      if (s.rules.empty()) continue;
      CompiledRule end;
      end.mode = 100;
      s.rules.push_back(end);
      first[s.number - 1] = static_cast<int16_t>(rules.size() + 1);
      rules.insert(rules.end(), s.rules.begin(), s.rules.end());
      last[s.number - 1] = static_cast<int16_t>(rules.size());
    }
    // Rule numbers are held in 16-bit signed values, and this limit keeps them within range.
    if (rules.size() > 32000) throw SourceError("too many rules");
    int ruleCount = static_cast<int>(rules.size());
    // The default is the first number that no rule has.
    if (halt_ == 0) halt_ = ruleCount + 1;
    if (halt_ <= ruleCount)
      throw LocatedError(declLine_["halt"], "halt must lie beyond the last rule (" + std::to_string(ruleCount) + ")");

    // The longest feature sets the width of the output table. Starting from 1 keeps the width
    // above zero when no feature is declared.
    size_t valueCount = 1;
    for (auto& f : syms_.feature_syms) valueCount = std::max(valueCount, f.size());

    std::vector<uint8_t> pool;
    std::vector<uint32_t> offsets;
    for (const CompiledRule& r : rules) {
      // Offsets into the pool are 1-based. A rule takes its mode byte plus four parts, each closed
      // by kEnd, so a rule with four empty parts takes 5 bytes; if it comes first, the next offset
      // is 6.
      offsets.push_back(static_cast<uint32_t>(pool.size() + 1));
      pool.push_back(r.mode);
      for (const auto* part : {&r.focus, &r.left, &r.right, &r.change}) {
        pool.insert(pool.end(), part->begin(), part->end());
        pool.push_back(ruleop::kEnd);
      }
    }

    std::vector<uint8_t>& b = out.blob;
    // The header is 88 zeroed bytes, so the first section begins at offset 88. Fields that are not
    // written below stay zero.
    b.assign(88, 0);
    // Appends a zeroed section, records its start in the given header field and returns that
    // start. An index is returned because resizing can move the buffer and invalidate pointers and
    // iterators into it.
    auto section = [&](int field, size_t bytes) {
      put32(b, field, static_cast<uint32_t>(b.size()));
      size_t at = b.size();
      b.resize(b.size() + bytes, 0);
      return at;
    };
    put16(b, 0, 5);
    put16(b, 2, ruleCount);
    put16(b, 4, static_cast<uint32_t>(syms_.var_decl.size()));
    size_t at = section(8, 2 * setCount);
    for (int i = 0; i < setCount; ++i) put16(b, at + 2 * i, static_cast<uint16_t>(first[i]));
    at = section(12, 2 * setCount);
    for (int i = 0; i < setCount; ++i) put16(b, at + 2 * i, static_cast<uint16_t>(last[i]));
    at = section(16, kRow * syms_.class_rows.size());
    for (auto& row : syms_.class_rows) {
      std::copy(row.begin(), row.end(), b.begin() + at);
      at += kRow;
    }
    size_t nf = syms_.feature_syms.size();
    size_t feat = section(20, kRow * nf);
    size_t vals = section(24, kRow * nf);
    size_t outs = section(28, valueCount * nf);
    // This header field holds the width itself, not the offset of a section.
    put32(b, 32, static_cast<uint32_t>(valueCount));
    for (size_t f = 0; f < nf; ++f) {
      auto& m = syms_.feature_syms[f];
      // Rows have equal width, so value k of feature f is found at f * valueCount + k. Features
      // with fewer symbols are filled up with 126.
      for (size_t k = 0; k < valueCount; ++k) b[outs + f * valueCount + k] = k < m.size() ? m[k] : 126;
      for (size_t k = 0; k < m.size(); ++k) {
        // For a feature "bd", b (98) is in column 84 and gets value 1, and d (100) is in column 86
        // and gets value 2. A zero in the value table means the symbol is not part of the feature.
        b[feat + f * kRow + (m[k] - kFirstSymbol)] = 1;
        b[vals + f * kRow + (m[k] - kFirstSymbol)] = static_cast<uint8_t>(k + 1);
      }
    }
    at = section(36, 2 * syms_.var_decl.size());
    for (auto& [kind, row] : syms_.var_decl) {
      b[at++] = kind;
      b[at++] = row;
    }
    at = section(40, 4 * ruleCount);
    for (uint32_t o : offsets) {
      put32(b, at, o);
      at += 4;
    }
    // Writes one byte per rule, taken from the named member, in the same order as the offset
    // table, so one rule index serves all these sections.
    auto perRule = [&](int field, uint8_t CompiledRule::*m) {
      size_t a = section(field, ruleCount);
      for (const CompiledRule& r : rules) b[a++] = r.*m;
    };
    perRule(44, &CompiledRule::left_min);
    perRule(48, &CompiledRule::right_min);
    perRule(52, &CompiledRule::change_len);
    perRule(56, &CompiledRule::left_in_group);
    perRule(60, &CompiledRule::group_span);
    perRule(64, &CompiledRule::key1);
    perRule(68, &CompiledRule::key2);
    at = section(72, pool.size());
    std::copy(pool.begin(), pool.end(), b.begin() + at);
    // Module table: entry count, then 1 for each entry that has a function.
    at = section(76, 2 + entryCount_);
    put16(b, at, entryCount_);
    // The entry number indexes the bytes after the two-byte count; numbers without a function keep
    // the zero from the new section.
    for (auto& [e, fn] : entries_) b[at + 2 + e] = 1;

    // The list has a slot for each number below entryCount_, so a gap in the numbering keeps its
    // number but has no declared function.
    out.entries.assign(entryCount_, EntryDecl{});
    for (int e = 0; e < entryCount_; ++e) out.entries[e].number = e;
    for (auto& [e, fn] : entries_) out.entries[e].function = fn;
    out.set_count = static_cast<uint16_t>(setCount);
    out.main_set = static_cast<uint16_t>(main_);
    out.found_flags = static_cast<uint16_t>(flags_);
    out.variable_area = static_cast<uint16_t>(syms_.var_decl.size() + 1);
    out.halt_rule = static_cast<uint16_t>(halt_);
    out.rule_count = static_cast<uint16_t>(ruleCount);
  }

  std::string file_;
  std::vector<std::string>& errors_;
  int lineNo_ = 0;
  std::string encoding_;
  Symbols syms_;
  std::vector<SetSrc> sets_;
  // The set being read, or null between sets; this is what tells rule lines from declarations.
  SetSrc* set_ = nullptr;
  std::vector<Block> blocks_;
  bool tierMoved_ = false;
  std::map<int, std::string> entries_;
  // Entry number and source line of each call, kept so that finish() can name the place.
  std::vector<std::pair<int, int>> calls_;
  int main_ = 0, flags_ = 0, halt_ = 0, entryCount_ = 0;
  std::map<std::string, int> declLine_;  // line of the last main/flags/halt/entries declaration
  std::map<int, int> entryLine_;
};

}  // namespace

// The errors vector must be empty on entry: messages left from an earlier call would count as a
// failure and keep the blob from being built. The output may be used only when this returns true.
bool compile(const std::string& source, const std::string& file, CompiledBase& out,
             std::vector<std::string>& errors) {
  Compiler c(file, errors);
  return c.run(source, out);
}

}  // namespace rulec
