// vfgen_speak: labelled Mandarin speech from a script corpus. Every syllable of the syllable
// table in all five tones, in carrier phrases, then two-syllable words joining every syllable
// ending to every syllable beginning, then sentences with phrase breaks and questions. Each
// utterance goes through the phonetic module (by the host program) for its phone string and
// through the speech library's pinyin voice for its audio; the library's phoneme events give the
// phone boundaries, autocorrelation gives F0. Writes the label file and the recording
// (16-bit mono at 11025 Hz) that `vfgen build` turns into a voice.
//
//   vfgen_speak --syllables TSV --host TTSHOST --config CONF --labels FILE --pcm FILE
//               [--work DIR] [--limit N] [--pairs FILE]
// --pairs writes the diphones the phonetic module can write (from the syllable table), for
// `vfgen check --pairs`.
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "labels.h"
#include "phones.h"

namespace {

constexpr uint32_t kRate = 11025;          // the recording's rate: half the library's 22050
constexpr uint32_t kEdgeSilence = 1500;    // at 22050 Hz, before and after every utterance

struct Syllable {
  std::string pinyin;       // without tone
  std::string phones;       // phone bytes, initial first
};

// The syllable table's letters for the high phone bytes.
std::string phoneBytes(const std::string& utf8) {
  static const std::map<std::string, char> high = {
      {"â", '\x83'}, {"ê", '\x88'}, {"è", '\x8A'}, {"ï", '\x8B'},
      {"î", '\x8C'}, {"ì", '\x8D'}, {"û", '\x96'}};
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    if (utf8[i] == ' ') {
      ++i;
      continue;
    }
    bool found = false;
    for (const auto& [letter, byte] : high) {
      if (utf8.compare(i, letter.size(), letter) == 0) {
        out += byte;
        i += letter.size();
        found = true;
        break;
      }
    }
    if (!found) out += utf8[i++];
  }
  return out;
}

bool readSyllables(const std::string& path, std::vector<Syllable>* out) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    out->push_back({line.substr(0, a), phoneBytes(line.substr(a + 1, b - a - 1)) +
                                           phoneBytes(line.substr(b + 1))});
  }
  return !out->empty();
}

// One utterance of the script: phrases of words of syllables ("ba3"), each phrase ending in a
// punctuation mark in GB code.
struct Utterance {
  std::vector<std::vector<std::vector<std::string>>> phrases;
  std::vector<std::string> marks;

  std::string text() const {
    std::string t;
    for (size_t p = 0; p < phrases.size(); ++p) {
      t += "\x1EP";
      for (const auto& word : phrases[p]) {
        t += '\x10';
        for (const auto& s : word) t += s;
        t += '\x11';
      }
      t += "\x1F" + marks[p];
    }
    return t;
  }
  std::vector<std::string> syllables() const {
    std::vector<std::string> out;
    for (const auto& phrase : phrases)
      for (const auto& word : phrase)
        for (const auto& s : word) out.push_back(s.substr(0, s.size() - 1));
    return out;
  }
};

const char kFullStop[] = "\xA1\xA3", kComma[] = "\xA3\xAC", kQuestion[] = "\xA3\xBF";

std::vector<Utterance> corpus(const std::vector<Syllable>& table) {
  std::vector<Utterance> out;
  // Every syllable in every tone, each its own word, between carrier words.
  for (const Syllable& s : table) {
    Utterance u;
    std::vector<std::vector<std::string>> words = {{"wo3"}, {"shuo1"}};
    for (char tone = '1'; tone <= '5'; ++tone) words.push_back({s.pinyin + tone});
    words.push_back({"zi4"});
    u.phrases.push_back(words);
    u.marks.push_back(kFullStop);
    out.push_back(u);
  }
  // Inside words: every ending phone of a syllable before every beginning phone.
  std::map<char, std::vector<size_t>> byLast, byFirst;
  for (size_t i = 0; i < table.size(); ++i) {
    byLast[table[i].phones.back()].push_back(i);
    byFirst[table[i].phones.front()].push_back(i);
  }
  std::vector<std::vector<std::string>> words;
  unsigned turn = 0;
  for (const auto& [last, enders] : byLast) {
    for (const auto& [first, starters] : byFirst) {
      ++turn;
      const Syllable& a = table[enders[turn % enders.size()]];
      const Syllable& b = table[starters[(turn * 7) % starters.size()]];
      words.push_back({a.pinyin + char('1' + turn % 5), b.pinyin + char('1' + (turn / 5) % 5)});
      if (words.size() == 6) {
        Utterance u;
        u.phrases = {{words[0], words[1], words[2]}, {words[3], words[4], words[5]}};
        u.marks = {kComma, turn % 3 ? kFullStop : kQuestion};
        out.push_back(u);
        words.clear();
      }
    }
  }
  // Sentences of longer words, with phrase breaks and questions.
  uint64_t r = 12345;
  auto next = [&r](uint32_t n) {
    r = r * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(r >> 33) % n;
  };
  for (unsigned n = 0; n < 60; ++n) {
    Utterance u;
    unsigned phrases = 1 + next(3);
    for (unsigned p = 0; p < phrases; ++p) {
      std::vector<std::vector<std::string>> phrase;
      for (unsigned w = 1 + next(3); w > 0; --w) {
        std::vector<std::string> word;
        for (unsigned y = 1 + next(3); y > 0; --y)
          word.push_back(table[next(static_cast<uint32_t>(table.size()))].pinyin + char('1' + next(5)));
        phrase.push_back(word);
      }
      u.phrases.push_back(phrase);
      u.marks.push_back(p + 1 < phrases ? kComma : next(3) ? kFullStop : kQuestion);
    }
    out.push_back(u);
  }
  return out;
}

// The phone string the phonetic module writes for a text, through the host program.
bool transcribe(const std::string& host, const std::string& config, const std::string& file,
                const std::string& text, std::string* phones) {
  {
    std::ofstream t(file, std::ios::binary);
    t << text;
  }
  std::string cmd = "'" + host + "' --config '" + config + "' --interface zh/phonetics --text '" + file +
                    "' --chunk --slot 13 --print 8";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) return false;
  size_t at = out.find("channel 8");
  if (at == std::string::npos) return false;
  size_t open = out.find('"', at), close = out.find('\n', open);
  if (open == std::string::npos || close == std::string::npos) return false;
  close = out.rfind('"', close);
  std::string esc = out.substr(open + 1, close - open - 1);
  phones->clear();
  for (size_t i = 0; i < esc.size(); ++i) {
    if (esc[i] == '\\' && i + 1 < esc.size() && esc[i + 1] == '\\') {
      *phones += '\\';
      ++i;
    } else if (esc[i] == '\\' && i + 3 < esc.size() && esc[i + 1] == 'x') {
      *phones += static_cast<char>(std::strtoul(esc.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      *phones += esc[i];
    }
  }
  return true;
}

// What the speech library says for one utterance: samples and, per word, its phonemes.
struct Spoken {
  std::vector<int16_t> samples;
  struct Phoneme {
    std::string name;
    uint32_t start;
  };
  std::vector<std::vector<Phoneme>> words;
  std::vector<uint32_t> wordStarts;
};
Spoken* g_spoken = nullptr;

int onSynth(short* wav, int count, espeak_EVENT* ev) {
  if (wav && count > 0) g_spoken->samples.insert(g_spoken->samples.end(), wav, wav + count);
  for (; ev && ev->type != espeakEVENT_LIST_TERMINATED; ++ev) {
    if (ev->type == espeakEVENT_WORD) {
      g_spoken->words.emplace_back();
      g_spoken->wordStarts.push_back(static_cast<uint32_t>(ev->sample));
    } else if (ev->type == espeakEVENT_PHONEME && !g_spoken->words.empty()) {
      char name[9] = {0};
      std::memcpy(name, ev->id.string, 8);
      g_spoken->words.back().push_back({name, static_cast<uint32_t>(ev->sample)});
    }
  }
  return 0;
}

bool speak(const std::string& text, Spoken* out) {
  *out = Spoken{};
  g_spoken = out;
  if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                   nullptr) != EE_OK)
    return false;
  espeak_Synchronize();
  g_spoken = nullptr;
  return true;
}

// F0 by normalised autocorrelation over 20 ms around `at` (the voice speaks low, 50 to 400 Hz);
// of the lags that correlate nearly as well as the best, the shortest, against octave errors.
// 0 when unvoiced.
float f0At(const std::vector<int16_t>& pcm, uint32_t at) {
  const int half = 110, minLag = kRate / 400, maxLag = kRate / 50;
  if (at < static_cast<uint32_t>(half + maxLag) || at + half >= pcm.size()) return 0;
  double energy = 0;
  for (int i = -half; i < half; ++i) energy += double(pcm[at + i]) * pcm[at + i];
  if (energy / (2 * half) < 300.0 * 300.0) return 0;
  std::vector<double> corr(maxLag + 1, 0);
  double best = 0;
  for (int lag = minLag; lag <= maxLag; ++lag) {
    double xy = 0, yy = 0;
    for (int i = -half; i < half; ++i) {
      double y = pcm[at + i - lag];
      xy += pcm[at + i] * y;
      yy += y * y;
    }
    corr[lag] = yy > 0 ? xy / std::sqrt(energy * yy) : 0;
    best = std::max(best, corr[lag]);
  }
  if (best < 0.5) return 0;
  for (int lag = minLag + 1; lag < maxLag; ++lag)
    if (corr[lag] >= 0.85 * best && corr[lag] >= corr[lag - 1] && corr[lag] >= corr[lag + 1])
      return static_cast<float>(kRate) / lag;
  return 0;
}

// Syllables of a phone string: for each, the positions of its phones among the entries and its
// tone (the first tone digit of its final).
struct PhoneSyllable {
  std::vector<uint16_t> entries;
  char tone = '5';
  bool afterPause = false;   // a "#" entry stands before it
  bool glottal = false;      // begins with "?"
};

std::vector<PhoneSyllable> phoneSyllables(const std::string& s) {
  std::vector<PhoneSyllable> out;
  uint16_t entry = 0;
  bool open = false, pause = false;
  size_t start = s.rfind('\\', 3) == 3 ? 4 : 0;
  for (size_t i = start; i < s.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c == '#') {
      ++entry;
      open = false;
      pause = true;
    } else if (c == '-' || c == '%' || c == '*') {
      open = false;
    } else if (vf_PhoneCode(c) != VDB_NO_PHONE) {
      if (!open) {
        out.push_back({});
        out.back().afterPause = pause;
        out.back().glottal = c == '?';
        pause = false;
        open = true;
      }
      out.back().entries.push_back(entry++);
    } else if (c >= '1' && c <= '5' && open && out.back().tone == '5' && i > 0) {
      out.back().tone = static_cast<char>(c);
    }
  }
  return out;
}

// Phone pairs the module writes: inside syllables, from any syllable's end to any syllable's
// start (inside a word), and both with a "#" between words.
std::set<std::pair<uint8_t, uint8_t>> writablePairs(const std::vector<Syllable>& table) {
  std::set<std::pair<uint8_t, uint8_t>> pairs;
  std::set<uint8_t> firsts, lasts;
  for (const Syllable& s : table) {
    for (size_t i = 0; i + 1 < s.phones.size(); ++i)
      pairs.insert({static_cast<uint8_t>(s.phones[i]), static_cast<uint8_t>(s.phones[i + 1])});
    firsts.insert(static_cast<uint8_t>(s.phones.front()));
    lasts.insert(static_cast<uint8_t>(s.phones.back()));
  }
  for (uint8_t l : lasts) {
    pairs.insert({l, '#'});
    for (uint8_t f : firsts) pairs.insert({l, f});
  }
  for (uint8_t f : firsts) pairs.insert({'#', f});
  return pairs;
}

bool fail(const std::string& why) {
  std::fprintf(stderr, "vfgen_speak: %s\n", why.c_str());
  return false;
}

// Spans (at 22050 Hz) for the entries of one utterance from the words the library spoke.
bool align(const std::vector<PhoneSyllable>& syl, uint16_t entryCount, const Spoken& sp,
           std::vector<LabelSpan>* spans) {
  // Words of nothing but pauses (the library closes some utterances with one) are no syllables.
  std::vector<size_t> real;
  for (size_t w = 0; w < sp.words.size(); ++w)
    for (const auto& p : sp.words[w])
      if (!p.name.empty() && p.name[0] != '_') {
        real.push_back(w);
        break;
      }
  if (real.size() != syl.size()) return false;
  spans->assign(entryCount, LabelSpan{});
  uint32_t total = static_cast<uint32_t>(sp.samples.size());
  uint32_t cursor = 0;   // where the next entry starts
  uint16_t next = 0;     // the next entry to place
  for (size_t k = 0; k < syl.size(); ++k) {
    const auto& words = sp.words[real[k]];
    uint32_t end = k + 1 < syl.size() ? sp.wordStarts[real[k + 1]] : total;
    std::vector<std::pair<std::string, uint32_t>> ph;
    for (const auto& p : words) ph.push_back({p.name, p.start});
    // Speech ends where the word's first pause begins.
    uint32_t speechEnd = end;
    for (const auto& [name, at] : ph)
      if (!name.empty() && name[0] == '_') {
        speechEnd = std::min(speechEnd, at);
        break;
      }
    ph.erase(std::remove_if(ph.begin(), ph.end(), [](const auto& p) { return p.first.empty() || p.first[0] == '_'; }),
             ph.end());
    if (ph.empty()) return false;
    uint32_t speechStart = ph.front().second;
    const std::vector<uint16_t>& mine = syl[k].entries;
    // Entries before this syllable ("#" pauses) take the silence up to its speech.
    uint16_t first = mine.front();
    for (; next < first; ++next) {
      (*spans)[next].start = cursor;
      cursor = std::max(cursor, speechStart);
      (*spans)[next].end = cursor;
    }
    // The syllable's phones: boundaries from the library where the counts agree, else even.
    std::vector<uint32_t> cuts;
    size_t n = mine.size();
    if (syl[k].glottal && n >= 2) {
      // The glottal onset the library does not write: the first sixth of the syllable.
      cuts.push_back(speechStart + (speechEnd - speechStart) / 6);
      size_t m = n - 1;
      if (ph.size() == m) {
        for (size_t j = 1; j < m; ++j) cuts.push_back(std::max(cuts[0], ph[j].second));
      } else {
        for (size_t j = 1; j < m; ++j) cuts.push_back(cuts[0] + static_cast<uint32_t>((speechEnd - cuts[0]) * j / m));
      }
    } else if (ph.size() == n) {
      for (size_t j = 1; j < n; ++j) cuts.push_back(ph[j].second);
    } else if (ph.size() >= 2 && n >= 2) {
      // The first phoneme is the onset; the rest of the syllable is shared evenly.
      uint32_t rest = ph[1].second;
      cuts.push_back(rest);
      for (size_t j = 1; j + 1 < n; ++j) cuts.push_back(rest + static_cast<uint32_t>((speechEnd - rest) * j / (n - 1)));
    } else {
      for (size_t j = 1; j < n; ++j) cuts.push_back(speechStart + static_cast<uint32_t>((speechEnd - speechStart) * j / n));
    }
    for (size_t j = 0; j < n; ++j) {
      LabelSpan& s = (*spans)[mine[j]];
      s.start = cursor;
      s.end = j + 1 < n ? std::max(cursor, std::min(cuts[j], speechEnd)) : speechEnd;
      cursor = s.end;
    }
    next = static_cast<uint16_t>(mine.back() + 1);
    // A syllable inside a word keeps the short pause after it.
    bool pauseFollows = k + 1 == syl.size() || syl[k + 1].afterPause;
    if (!pauseFollows) {
      (*spans)[mine.back()].end = end;
      cursor = end;
    }
  }
  for (; next < entryCount; ++next) {
    (*spans)[next].start = cursor;
    cursor = total;
    (*spans)[next].end = cursor;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> o;
  for (int i = 1; i + 1 < argc; i += 2) o[argv[i]] = argv[i + 1];
  for (const char* need : {"--syllables", "--host", "--config", "--labels", "--pcm"})
    if (!o.count(need)) {
      std::fprintf(stderr,
                   "usage: vfgen_speak --syllables TSV --host TTSHOST --config CONF --labels FILE "
                   "--pcm FILE [--work DIR] [--limit N]\n");
      return 2;
    }
  std::vector<Syllable> table;
  if (!readSyllables(o["--syllables"], &table)) return fail("cannot read " + o["--syllables"]), 1;
  std::vector<Utterance> script = corpus(table);
  if (o.count("--pairs")) {
    std::ofstream pairs(o["--pairs"]);
    for (auto [l, r] : writablePairs(table)) pairs << int(l) << ' ' << int(r) << '\n';
    if (!pairs) return fail("cannot write " + o["--pairs"]), 1;
  }
  if (o.count("--limit")) script.resize(std::min<size_t>(script.size(), std::strtoul(o["--limit"].c_str(), nullptr, 10)));

  if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr,
                        espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT) != 22050 ||
      espeak_SetVoiceByName("cmn-latn-pinyin") != EE_OK)
    return fail("the speech library's pinyin voice is not available"), 1;
  espeak_SetSynthCallback(onSynth);

  std::string textFile = (o.count("--work") ? o["--work"] : std::string(".")) + "/utterance.txt";
  Labels labels;
  labels.rate = kRate;
  std::vector<int16_t> pcm;
  size_t skipped = 0;
  for (const Utterance& u : script) {
    std::string phones;
    if (!transcribe(o["--host"], o["--config"], textFile, u.text(), &phones)) return fail("the phonetic module failed"), 1;
    std::vector<PhoneSyllable> syl = phoneSyllables(phones);
    std::vector<std::string> pinyin = u.syllables();
    std::vector<uint8_t> bytes(phones.begin(), phones.end()), counts(bytes.size(), 0);
    std::vector<VfEntry> entries(bytes.size() + 1);
    uint16_t length = static_cast<uint16_t>(bytes.size()), count = 0;
    if (syl.size() != pinyin.size() ||
        !vf_ParsePhones(bytes.data(), counts.data(), &length, nullptr, entries.data(), &count)) {
      if (getenv("VFGEN_SPEAK_DEBUG")) std::fprintf(stderr, "skipped: %s (%zu/%zu)\n", phones.c_str(), syl.size(), pinyin.size());
      ++skipped;
      continue;
    }
    std::string said;
    for (size_t k = 0; k < syl.size(); ++k) said += (k ? " " : "") + pinyin[k] + syl[k].tone;
    Spoken sp;
    if (!speak(said, &sp)) return fail("the speech library failed"), 1;
    // Silence around the utterance for its leading and final pauses.
    std::vector<int16_t> wave(kEdgeSilence, 0);
    wave.insert(wave.end(), sp.samples.begin(), sp.samples.end());
    wave.insert(wave.end(), kEdgeSilence, 0);
    for (auto& w : sp.words)
      for (auto& p : w) p.start += kEdgeSilence;
    for (auto& s : sp.wordStarts) s += kEdgeSilence;
    sp.samples = wave;
    std::vector<LabelSpan> spans;
    if (!align(syl, count, sp, &spans)) {
      if (getenv("VFGEN_SPEAK_DEBUG")) {
        std::fprintf(stderr, "not aligned: %s (%zu words)\n", said.c_str(), sp.words.size());
        for (size_t w = 0; w < sp.words.size(); ++w) {
          std::fprintf(stderr, "  W@%u", sp.wordStarts[w]);
          for (auto& ph : sp.words[w]) std::fprintf(stderr, " %u:%s", ph.start, ph.name.c_str());
          std::fprintf(stderr, "\n");
        }
      }
      ++skipped;
      continue;
    }
    // Half rate: each output sample the mean of two, positions halved.
    uint32_t base = static_cast<uint32_t>(pcm.size());
    for (size_t i = 0; i + 1 < sp.samples.size(); i += 2)
      pcm.push_back(static_cast<int16_t>((sp.samples[i] + sp.samples[i + 1]) / 2));
    uint32_t end = static_cast<uint32_t>(pcm.size());
    LabelUtterance lu;
    lu.phones = phones;
    for (uint16_t i = 0; i < count; ++i) {
      LabelSpan s = spans[i];
      s.start = std::min(end, base + s.start / 2);
      s.end = std::min(end, base + s.end / 2);
      if (i + 1 == count) s.end = end;
      bool voiced = entries[i].symbol != '#' && vf_edgeClassUse[vf_PhoneCode(entries[i].symbol)] == 'U';
      s.f0 = voiced ? f0At(pcm, (s.start + s.end) / 2) : 0;
      lu.spans.push_back(s);
    }
    for (uint16_t i = 1; i < count; ++i) lu.spans[i].start = lu.spans[i - 1].end;
    labels.utterances.push_back(lu);
  }
  espeak_Terminate();
  std::string error;
  if (!vfgen_WriteLabels(o["--labels"], labels, &error)) return fail(error), 1;
  std::ofstream out(o["--pcm"], std::ios::binary);
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  if (!out) return fail("cannot write " + o["--pcm"]), 1;
  std::printf("vfgen_speak: %zu utterances (%zu skipped), %.1f s of speech\n", labels.utterances.size(),
              skipped, pcm.size() / double(kRate));
  return 0;
}
