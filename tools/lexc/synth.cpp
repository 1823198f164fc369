// Writes a synthetic lexicon source of N distinct keys (lengths 2 to 12, letters
// and digits) with short outputs, for benchmarks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lexc_synth COUNT OUT.tsv\n");
    return 1;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  FILE* out = std::fopen(argv[2], "w");
  if (!out || count <= 0) return 1;
  const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // The shift-and-xor generator would stay at zero for ever if started there. The fixed seed makes
  // the same count produce the same file.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // The set drops repeated keys, so the loop runs until enough distinct ones exist, and it hands
  // them out in sorted order.
  std::set<std::string> keys;
  while (static_cast<long>(keys.size()) < count) {
    // The remainder is 0 to 10, which gives lengths 2 to 12.
    std::string key(2 + next() % 11, ' ');
    for (char& c : key) c = alphabet[next() % 36];
    keys.insert(key);
  }
  for (const std::string& key : keys) {
    // Key "ab1" becomes "1ba" plus one random capital letter.
    std::string output(key.rbegin(), key.rend());
    output += static_cast<char>('A' + next() % 26);
    std::fprintf(out, "%s\t%s\n", key.c_str(), output.c_str());
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
