// Every syllable of the table, in every tone, transcribes into one syllable of phones.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "phone_syntax.h"

namespace {

TEST_F(G2pTest, EverySyllableOfTheTableInEveryTone) {
  std::ifstream in(G2P_SYLLABLE_TABLE);
  ASSERT_TRUE(in) << G2P_SYLLABLE_TABLE;
  std::string line;
  int syllables = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string syl = line.substr(0, line.find('\t'));
    for (char tone = '1'; tone <= '5'; ++tone) {
      std::string out = transcribe("\x10" + syl + tone + "\x11");
      SCOPED_TRACE(syl + tone + " -> " + host::escapeBytes(out));
      ASSERT_EQ(phoneStringFault(out), "");
      std::string body = out.substr(5, out.size() - 6);  // between "\TS\#" and the last "#"
      EXPECT_FALSE(body.empty());
      EXPECT_EQ(body.find_first_of("#%-~"), std::string::npos);
      EXPECT_EQ(body.back(), tone);
    }
    ++syllables;
  }
  EXPECT_GT(syllables, 400);
}

// The same syllables written as phone strings in a Western class (the mail announcements'
// notation: initial and final phones, one tone digit) read as the module reads the syllable:
// the same phone string, the same tone tier.
TEST_F(G2pTest, EverySyllableAsAPhoneStringReadsAsTheSyllable) {
  static const std::pair<const char*, char> kHighPhones[] = {
      {"\u00e2", '\x83'}, {"\u00ea", '\x88'}, {"\u00e8", '\x8A'}, {"\u00ef", '\x8B'},
      {"\u00ee", '\x8C'}, {"\u00ec", '\x8D'}, {"\u00fb", '\x96'}};
  auto phones = [](std::string column) {
    for (const auto& [utf8, byte] : kHighPhones)
      for (size_t at; (at = column.find(utf8)) != std::string::npos;) column.replace(at, 2, 1, byte);
    column.erase(std::remove(column.begin(), column.end(), ' '), column.end());
    return column;
  };
  std::ifstream in(G2P_SYLLABLE_TABLE);
  ASSERT_TRUE(in) << G2P_SYLLABLE_TABLE;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cols(line);
    std::string syl, initial, final;
    std::getline(cols, syl, '\t');
    std::getline(cols, initial, '\t');
    std::getline(cols, final, '\t');
    for (char tone = '1'; tone <= '5'; ++tone) {
      std::string written = phones(initial) + phones(final) + tone;
      SCOPED_TRACE(syl + tone + " as " + host::escapeBytes(written));
      LdrRecord* bySyllable = chunk("\x10" + syl + tone + "\x11");
      LdrRecord* byPhones = chunk("\x1E/#" + written + "#\x1F");
      ASSERT_EQ(g2p_TranscribeTTS(object_, bySyllable), 0u);
      ASSERT_EQ(g2p_TranscribeTTS(object_, byPhones), 0u);
      EXPECT_EQ(host::escapeBytes(bytes(byPhones, LDR_CH_PHONE)), host::escapeBytes(bytes(bySyllable, LDR_CH_PHONE)));
      EXPECT_EQ(bytes(byPhones, 16), bytes(bySyllable, 16));
    }
  }
}

// Every Latin letter spelled out is read with the syllables of its name, none of them a pause
// (an "er5" after a one-letter syllable was once merged into an unknown "ar").
TEST_F(G2pTest, EveryLetterSpelledIsReadWithoutAPause) {
  for (char c = 'a'; c <= 'z'; ++c) {
    for (char letter : {c, static_cast<char>(c - 'a' + 'A')}) {
      std::string out = transcribe(std::string("\x1EL\x10") + letter + "\x11\x1F");
      SCOPED_TRACE(std::string(1, letter) + " -> " + host::escapeBytes(out));
      EXPECT_EQ(phoneStringFault(out), "");
      EXPECT_EQ(out.find("[]"), std::string::npos);
      EXPECT_GT(out.size(), std::string("\\TS\\##").size());
    }
  }
}

}  // namespace
