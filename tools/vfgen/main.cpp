// vfgen: the voice generator.
//   vfgen synth --utterances N [--seed S] [--silent] --labels FILE --pcm FILE
//   vfgen build --labels FILE --pcm FILE [--rules FILE] --out VOICE [--recording WAV]
//   vfgen check [--pairs FILE] VOICE...   (FILE: diphones that must have units, "left right"
//                                           as decimal bytes a line)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "labels.h"
#include "synthvoice.h"
#include "writer.h"

namespace {

// Returns 2, the status of a wrong command line, so that callers can write "return usage()"; the
// commands return 1 when the work itself fails.
int usage() {
  std::fprintf(stderr,
               "usage: vfgen synth --utterances N [--seed S] [--silent] --labels FILE --pcm FILE\n"
               "       vfgen build --labels FILE --pcm FILE [--rules FILE] --out VOICE [--recording WAV]\n"
               "       vfgen check [--pairs FILE] VOICE...\n");
  return 2;
}

// Loads the whole file as raw bytes. False means it could not be opened; an empty file gives true
// and an empty vector.
bool readFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool writeFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return out.good();
}

// Appends the low bytes of v, lowest first, whatever the host's byte order: le(h, 16, 2) adds 0x10
// and then 0x00.
void le(std::string& s, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) s += static_cast<char>(v >> (8 * k));
}

bool writeWav(const std::string& path, const std::vector<int16_t>& pcm, uint32_t rate) {
  std::string h = "RIFF";
  // The RIFF size counts what follows it: the 44-byte header less its first 8 bytes, plus two
  // bytes a sample. 1000 samples give 2036 here and 2000 in the data chunk.
  le(h, static_cast<uint32_t>(36 + pcm.size() * 2), 4);
  h += "WAVEfmt ";
  // A 16-byte format chunk: PCM, one channel, the rate, bytes a second, bytes a frame, bits a
  // sample. At 11025 Hz the byte rate is 22050.
  le(h, 16, 4);
  le(h, 1, 2);
  le(h, 1, 2);
  le(h, rate, 4);
  le(h, rate * 2, 4);
  le(h, 2, 2);
  le(h, 16, 2);
  h += "data";
  le(h, static_cast<uint32_t>(pcm.size() * 2), 4);
  std::ofstream out(path, std::ios::binary);
  out.write(h.data(), static_cast<std::streamsize>(h.size()));
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  return out.good();
}

// Context rules: six numbers a line (classes of I, I + 1, I - 1, I + 2, weight, code), ";" comments.
bool readRules(const std::string& path, VdbParams* p, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  // n counts the rules stored and number the lines read, so an error names the line in the file
  // even after comments and blank lines.
  unsigned n = 0, number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Without a ";" find gives npos, and substr then keeps the whole line.
    line = line.substr(0, line.find(';'));
    std::istringstream fields(line);
    unsigned v[6];
    unsigned got = 0;
    while (got < 6 && fields >> v[got]) ++got;
    if (got == 0) continue;
    std::string extra;
    // The seventh field is tried only after six numbers were read. The test on n refuses a surplus
    // rule before the loop below could write past the table.
    if (got != 6 || fields >> extra || n == VDB_RULES) {
      *error = path + ":" + std::to_string(number) + ": a rule is six numbers, and there are 44";
      return false;
    }
    for (unsigned k = 0; k < 6; ++k) p->rules[n][k] = static_cast<uint8_t>(v[k]);
    ++n;
  }
  // A rule file replaces the whole table, so a short one is refused. The rules read so far are
  // already in p by then, and the caller must drop it on false.
  if (n != VDB_RULES) {
    *error = path + ": " + std::to_string(n) + " rules, not 44";
    return false;
  }
  return true;
}

// Every option but --silent takes the next argument as its value, whatever that looks like, and a
// repeated option keeps its last value. A bare word or an option with no value after it clears ok,
// which is never set here, so the caller starts it at true.
std::map<std::string, std::string> options(int argc, char** argv, int from, bool* ok) {
  std::map<std::string, std::string> o;
  for (int i = from; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--silent") {
      o[a] = "1";
    } else if (a.rfind("--", 0) == 0 && i + 1 < argc) {
      o[a] = argv[++i];
    } else {
      *ok = false;
    }
  }
  return o;
}

int synth(const std::map<std::string, std::string>& o) {
  if (!o.count("--utterances") || !o.count("--labels") || !o.count("--pcm")) return usage();
  Labels labels;
  std::vector<int16_t> pcm;
  uint32_t seed = o.count("--seed") ? static_cast<uint32_t>(std::strtoul(o.at("--seed").c_str(), nullptr, 10)) : 1;
  vfgen_SynthVoice(static_cast<uint32_t>(std::strtoul(o.at("--utterances").c_str(), nullptr, 10)), seed,
                   !o.count("--silent"), &labels, &pcm);
  std::string error;
  // The recording is written only once the labels are. writeFile gives no message, so an empty
  // error stands for its failure.
  if (!vfgen_WriteLabels(o.at("--labels"), labels, &error) ||
      !writeFile(o.at("--pcm"), pcm.data(), pcm.size() * 2)) {
    std::fprintf(stderr, "vfgen: %s\n", error.empty() ? "cannot write the recording" : error.c_str());
    return 1;
  }
  return 0;
}

int build(const std::map<std::string, std::string>& o) {
  if (!o.count("--labels") || !o.count("--pcm") || !o.count("--out")) return usage();
  std::string error;
  Labels labels;
  std::vector<uint8_t> raw;
  if (!vfgen_ReadLabels(o.at("--labels"), &labels, &error)) {
    std::fprintf(stderr, "vfgen: %s\n", error.c_str());
    return 1;
  }
  if (!readFile(o.at("--pcm"), &raw)) {
    std::fprintf(stderr, "vfgen: cannot read %s\n", o.at("--pcm").c_str());
    return 1;
  }
  // Two bytes make a sample and an odd last byte is dropped: 5 bytes give 2 samples.
  std::vector<int16_t> pcm(raw.size() / 2);
  if (!pcm.empty()) std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
  GenVoice voice;
  // Comes before readRules, so that what the rule file gives stands over anything set here.
  vfgen_DefaultParams(&voice);
  if ((o.count("--rules") && !readRules(o.at("--rules"), &voice.params, &error)) ||
      !vfgen_Units(labels, pcm, &voice, &error)) {
    std::fprintf(stderr, "vfgen: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> blob = vfgen_Write(voice, &error);
  // An empty result is how the writer reports failure.
  if (blob.empty()) {
    std::fprintf(stderr, "vfgen: %s\n", error.c_str());
    return 1;
  }
  if (!writeFile(o.at("--out"), blob.data(), blob.size()) ||
      (o.count("--recording") && !writeWav(o.at("--recording"), pcm, labels.rate))) {
    std::fprintf(stderr, "vfgen: cannot write the voice\n");
    return 1;
  }
  std::printf("vfgen: %zu units, %zu bytes\n", voice.units.size(), blob.size());
  return 0;
}

// Checks each voice in turn and goes on after a bad one; the status is 1 if any of them failed.
int check(int argc, char** argv) {
  int first = 2;
  std::vector<std::pair<int, int>> pairs;
  // The option is recognised only directly after the command; the voices then start at argument 4.
  if (argc > 3 && std::string(argv[2]) == "--pairs") {
    std::ifstream in(argv[3]);
    int l, r;
    while (in >> l >> r) pairs.push_back({l, r});
    // A list that cannot be opened ends here too, since nothing was read from it.
    if (pairs.empty()) {
      std::fprintf(stderr, "vfgen: no pairs in %s\n", argv[3]);
      return 1;
    }
    first = 4;
  }
  if (argc <= first) return usage();
  int status = 0;
  for (int i = first; i < argc; ++i) {
    std::vector<uint8_t> blob;
    VoiceDb db;
    if (!readFile(argv[i], &blob)) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      status = 1;
      continue;
    }
    LmStatus s = vdb_Open(blob.data(), blob.size(), &db);
    if (s) {
      std::fprintf(stderr, "%s: refused at open (0x%08X)\n", argv[i], s);
      status = 1;
      continue;
    }
    std::vector<std::string> faults = vfgen_Check(db);
    // Counts every missing diphone but lists the first 20: with 25 missing, 20 lines are printed
    // and then the total. Listed ones join the faults, so they alone fail the voice.
    size_t missing = 0;
    for (auto [l, r] : pairs) {
      if (vdb_Root(&db, static_cast<uint8_t>(l), static_cast<uint8_t>(r)) >= 0) continue;
      if (missing++ < 20) faults.push_back("no units for the diphone " + std::to_string(l) + " " + std::to_string(r));
    }
    for (const std::string& f : faults) std::fprintf(stderr, "%s: %s\n", argv[i], f.c_str());
    if (missing > 20) std::fprintf(stderr, "%s: %zu diphones without units\n", argv[i], missing);
    if (!faults.empty()) status = 1;
    if (!faults.empty()) continue;
    std::string banks;
    // The table at index VDB_LEVELS holds the leaves, hence the inclusive bound; the others are
    // numbered from 1. Tables with a single bank are left out.
    for (unsigned t = 0; t <= VDB_LEVELS; ++t)
      if (db.tables[t].banks > 1)
        banks += " " + std::string(t == VDB_LEVELS ? "leaves" : "level " + std::to_string(t + 1)) + ": " +
                 std::to_string(db.tables[t].banks);
    std::printf("%s: %u units, sound%s%s\n", argv[i], db.unitCount, banks.empty() ? "" : "; banks of", banks.c_str());
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  // Handled before the options are parsed, because its bare voice paths would be rejected there.
  if (cmd == "check") return check(argc, argv);
  bool ok = true;
  auto o = options(argc, argv, 2, &ok);
  if (!ok) return usage();
  if (cmd == "synth") return synth(o);
  if (cmd == "build") return build(o);
  return usage();
}
