// The same messages in both builds, written in the build's own code page: what is read aloud
// keeps the message's words in order, leaves out what is not to be spoken, and the text is read
// to its end whatever the host's pieces.
#include <iconv.h>

#include "instance.h"
#include "pipeline.h"

namespace {

// UTF-8 to the build's code page.
std::string native(const std::string& utf8) {
  iconv_t cd = iconv_open(em::kBig5 ? "CP950" : "CP936", "UTF-8");
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  EXPECT_NE(r, size_t(-1)) << utf8;
  out.resize(out.size() - outLeft);
  return out;
}

// A marker the host must get: by its string for the string types, else by its value.
struct Mark {
  uint32_t type;
  uint32_t value;
  const char* text;
};

struct Row {
  const char* name;
  std::string mail;                  // UTF-8; converted to the build's code page
  std::vector<const char*> said;     // in this order
  std::vector<const char*> unsaid;
  std::vector<Mark> marks = {};      // in this order, among the others
  std::vector<const char*> commands = {};   // one-word pipeline commands before the text
  const char* handOff = nullptr;     // the word after ESC "%": its chunk ends the text
  const char* rest = nullptr;        // after it: what the next text says
};

const Row kRows[] = {
    {"headers and X-Mailer",
     "From: 李明 <li@example.cn>\nTo: 王大明 <mailto:wang@example.com>\nX-Mailer: Brevity 1.0\n"
     "Subject: 你好\n\n明天\n",
     {"li3ming2", "ni3hao3", "ming2tian1"},
     {"Brevity", "mailto", "wang", "li@example"}},   // only From, Date, Subject and Sender are
                                                     // read; a sender with a name by the name
    {"folded subject", "Subject: 你好\n  明天\n\n中文\n", {"ni3hao3", "ming2tian1", "zhong1wen2"}, {}},
    {"empty subject", "From: li@example.cn\nSubject:\n\n你好\n", {"li@example.cn", "ni3hao3"}, {}},
    {"quoting", "你好\n> 明天\n> > 中文\n\n李明\n", {"ni3hao3", "ming2tian1", "zhong1wen2", "li3ming2"},
     {}},
    {"forwarded message",
     "你好\n\n---------- Forwarded message ----------\nFrom: 王大明 <w@example.com>\nSubject: 中文\n\n"
     "明天\n",
     {"ni3hao3", "wang2da4ming2", "zhong1wen2", "ming2tian1"},
     {"Forwarded", "w@example"}},
    {"smileys glued and free", "你好:-)明天 ;-) 中文 :)\n",
     {"ni3hao3", "ming2tian1", "zha3yan3", "zhong1wen2", "wei1xiao4"}, {}},
    {"smileys deleted", "你好 :-) 明天:-) 中文\n", {"ni3hao3", "ming2tian1", "zhong1wen2"},
     {"wei1xiao4"}, {}, {"smileydel"}},
    {"date header", "Date: Mon, 14 Dec 2026 09:12:30 +0800\nSubject: 你好\n\n明天\n",
     {"Mon,", "14", "Dec", "2026", "09:12:30", "+0800", "ni3hao3", "ming2tian1"}, {}},
    {"a name and <mailto:addr>", "From: 李明 <mailto:li@example.cn>\n\n你好\n", {"li3ming2", "ni3hao3"},
     {"mailto", "li@example"}},
    {"included message",
     "你好\n----- Begin Included Message -----\nFrom: 王大明 <w@example.com>\nSubject: 中文\n\n明天\n"
     "----- End Included Message -----\n功能\n",
     {"ni3hao3", "wang2da4ming2", "zhong1wen2", "ming2tian1", "gong1neng2"}, {"Included", "w@example"}},
    {"uuencoded attachment", "你好\nbegin 644 a.txt\nM86)C\nend\n明天\n", {"ni3hao3", "ming2tian1"},
     {"begin", "644", "M86"}},
    {"escapes", "\x1B\\VOICE=female\\你好\x1B\\PAUSE=300\\明天\x1B\\VOL=80\\中文\n",
     {"ni3hao3", "ming2tian1", "zhong1wen2"}, {"female", "PAUSE", "300", "VOL"},
     {{0x8002, 0, "female"}}},
    {"domain escapes", "你好\x1B\\DOMAIN=medical\\明天\x1B\\DOMAIN\\中文\n",
     {"ni3hao3", "ming2tian1", "zhong1wen2"}, {"medical", "DOMAIN"},
     {{0x8003, 0, "medical"}, {0x8004, 0, nullptr}}},
    {"mark number escape", "你好\x1BN0042明天\n", {"ni3hao3", "ming2tian1"}, {"N0042", "42"},
     {{8, 42, nullptr}}},
    // The pronunciation goes to the normaliser, which takes it; its text is not read.
    {"pronunciation escape", "你好\x1B\\PRN=ni3hao3\\明天\n", {"ni3hao3", "ming2tian1"}, {"PRN"}},
    {"hand-off escape", "你好 \x1B%next 明天\n", {"ni3hao3", "next"}, {"ming2tian1"}, {}, {},
     "next", "ming2tian1"},
    // The word's marker stands on the end of the text when nothing else is read before it.
    {"hand-off at the start", "\x1B%next 明天\n", {"next"}, {"ming2tian1"}, {}, {}, "next",
     "ming2tian1"},
    {"hand-off after the header", "Subject: 你好\n\n\x1B%next 明天\n", {"ni3hao3", "next"},
     {"ming2tian1"}, {}, {}, "next", "ming2tian1"},
    {"NUL bytes and a 0x1A tail", std::string("你好\0明天\n\x1A\x1A", 17),
     {"ni3hao3"}, {}},
    // Spell mode marks every character; a dropped header line of hundreds of them is one place.
    {"a long dropped header in spell mode",
     "\n\x1B\\TN=SPELL\\To: " + std::string(300, 'a') + "\n\n你好\n", {"ni3hao3"}, {"aaa"}},
    // Chunks read in spell mode begin with the toggle 0x0F "S".
    {"spell escape", "你好\x1B\\TN=SPELL\\110 ab\x1B\\TN=NORMAL\\ 明天\n",
     {"ni3hao3", "\x0F" "S", "110", "ab", "ming2tian1"}, {"TN", "SPELL"}},
    {"an address between words", "你好 li@example.cn 或者\n", {"ni3hao3", "li@example.cn", "huo4zhe3"},
     {}},
    {"trail bytes next to an address and bars", "功能 li@example.cn|功能|你好\n",
     {"gong1neng2", "li@example.cn", "gong1neng2", "ni3hao3"}, {}},
    // Trail bytes 0x40, 0x5C, 0x7C and 0x5B in one code page or the other: 園 88 40 and 東 96 7C
    // in GB, 一 A4 40, 功 A5 5C, 擺 C2 5C and 會 B7 7C in Big5, 擺 94 5B in GB.
    {"trail bytes glued to an address, a bar, a smiley and brackets",
     "園一li@example.cn功 東|擺 會:-) 淺[中文] 加\n",
     {"yuan2", "yi1", "li@example.cn", "gong1", "dong1", "bai3", "hui4", "qian3", "zhong1wen2", "jia1"},
     {}},
};

class MailTable : public InstanceTest {
 protected:
  // The spoken words run together, without the two-letter class tags ("ad", "da").
  static std::string spoken(const std::string& text) {
    std::string s;
    for (size_t i = 0; i < text.size(); ++i) {
      if ((text[i] == '\x1E' || text[i] == '\x1F') &&
          (text.compare(i + 1, 2, "ad") == 0 || text.compare(i + 1, 2, "da") == 0)) {
        s += ' ';
        i += 2;
      } else {
        s += text[i];
      }
    }
    return joined(words(s));
  }
};

TEST_F(MailTable, EachMessageIsReadInOrderToItsEndWhateverThePieces) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::string first;
    for (size_t piece : {size_t(1) << 20, size_t(1), size_t(5)}) {
      SCOPED_TRACE(piece);
      input = native(row.mail);
      inputPos = 0;
      pieceSize = piece;
      ASSERT_EQ(open(), 0u);
      for (const char* c : row.commands) {
        char result[8];
        ASSERT_EQ(static_cast<em::EmppInstance*>(inst)->pipeline->command(1, &c, sizeof result, result), 0);
      }
      Read r = readAnchored(20000, row.handOff != nullptr);
      if (row.handOff) {
        // The text ends with the word's chunk; what follows is the host's again.
        EXPECT_EQ(r.last, 0u);
        ASSERT_FALSE(r.chunkTexts.empty());
        EXPECT_EQ(r.chunkTexts.back(), row.handOff);
        EXPECT_EQ(r.anchorValues.back(), 2u);
        // The host took the rest back and reads it as the next text.
        Read rest = readAnchored();
        EXPECT_EQ(rest.last, LM_INPUT_END);
        EXPECT_EQ(spoken(rest.text), row.rest);
      } else {
        EXPECT_EQ(r.last, LM_INPUT_END);
        EXPECT_EQ(inputPos, input.size());
      }
      size_t m = 0;
      for (const Mark& want : row.marks) {
        while (m < r.marks.size() &&
               !(r.marks[m].type == want.type &&
                 (want.text ? r.marks[m].text == want.text : r.marks[m].value == want.value)))
          ++m;
        EXPECT_LT(m, r.marks.size()) << "marker 0x" << std::hex << want.type;
        if (m < r.marks.size()) ++m;
      }
      const std::string s = spoken(r.text);
      size_t at = 0;
      for (const char* w : row.said) {
        size_t found = s.find(w, at);
        EXPECT_NE(found, std::string::npos) << w << " in " << s;
        if (found != std::string::npos) at = found + std::strlen(w);
      }
      for (const char* w : row.unsaid) EXPECT_EQ(s.find(w), std::string::npos) << w << " in " << s;
      // A class's closing tag is never cut off its letters by a chunk border.
      for (size_t k = 1; k < r.chunkTexts.size(); ++k) {
        const std::string& was = r.chunkTexts[k - 1];
        if (was.empty() || was.back() != '\x1F') continue;
        for (const char* tag : {"ad", "ur", "da"})
          EXPECT_NE(r.chunkTexts[k].rfind(tag, 0), 0u) << r.chunkTexts[k];
      }
      if (first.empty()) first = r.text;
      EXPECT_EQ(spoken(r.text), spoken(first));
      ASSERT_EQ(em::ObjClose(inst), 0u);
      inst = nullptr;
    }
  }
}

// Mail-like text from a fixed seed: header lines (folded, empty, kept and dropped), quoting at
// several depths, forwarded blocks, addresses, smileys, escapes, bytes next to them that are
// trail bytes in one code page, NUL and 0x1A. Every text is read to its end with an anchor at the
// head of every chunk, the heap balanced, and the same words at two piece sizes.
TEST_F(MailTable, RandomMailLikeTextIsReadToItsEndTheSameAtEveryPieceSize) {
  const std::vector<std::string> parts = {
      native("From: 李明 <li@example.cn>\n"), native("From: li@example.cn\n"),
      native("To: 王大明 <mailto:wang@example.com>\n"), "Date: Mon, 14 Dec 2026 09:12:30 +0800\n",
      native("Subject: 你好\n"), "Subject:\n", native("Subject: 明天\n 中文\n"),
      "X-Mailer: Brevity 1.0\n", "Received: from a.example (a.example [192.0.2.1])\n\tby b\n", "\n",
      native("你好，明天。\n"), native("> 中文\n"), native("> > 功能\n"),
      native(em::kBig5 ? "李明 寫道：\n" : "李明 写道：\n"),
      "---------- Forwarded message ----------\n", "-----Original Message-----\n", " :-) ", ";-)",
      ":)", "[]", "|", native(" li@example.cn "), " http://example.com/a?b=1 ", "\x1B\\VOICE=female\\",
      "\x1B\\PAUSE=300\\", "\x1B\\TN=SPELL\\", "\x1B\\TN=NORMAL\\", "\x1B\\e%",
      std::string("\0", 1), "\x1A", "\r\n",
      "begin 644 a.txt\nM86)C\nend\n", "=====\n", native("功能|"), native("許@"), " ", "\n\n"};
  SeededRandom next{2026};
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::string mail;
    for (uint32_t i = 0, n = 20 + next(200); i < n; ++i) mail += parts[next(uint32_t(parts.size()))];
    std::string first;
    for (size_t piece : {size_t(1) << 20, size_t(1 + next(300))}) {
      SCOPED_TRACE(piece);
      input = mail;
      inputPos = 0;
      pieceSize = piece;
      ASSERT_EQ(open(), 0u);
      Read r = readAnchored();
      const std::string& text = r.text;
      EXPECT_EQ(r.last, LM_INPUT_END);
      EXPECT_EQ(inputPos, input.size());
      if (first.empty()) first = spoken(text);
      EXPECT_EQ(spoken(text), first);
      ASSERT_EQ(em::ObjClose(inst), 0u);
      inst = nullptr;
      ldr_Free(rec);
      rec = nullptr;
      ASSERT_EQ(coresvc_HeapLiveBlocks(heap()), 0u);
    }
  }
}

}  // namespace
