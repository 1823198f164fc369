/*
 * Supplies what a text preprocessor module asks of its host: input bytes in pieces, host marker
 * chains and named objects. The option functions fill PpHostOptions, which steers both classes.
 * PpFeed keeps a read position and a call counter that its static callbacks reach through the user
 * pointer; reading moves the position forward and giving back moves it backward. NamedObjects
 * registers its dictionary, connection and fetcher objects in load, each carrying a pointer to the
 * instance, so the instance must stay in place while modules can call them.
 */
#include "ppinput.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "coresvc/host.h"

namespace {

// An overflowing number comes back from strtoul as ULONG_MAX, which the range test refuses as long
// as max is smaller.
bool number(const std::string& text, unsigned long max, unsigned long* out) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (*end || v > max) return false;
  *out = v;
  return true;
}

// A handle that is never the null handle while a connection is open.
uintptr_t g_connections = 0;

}  // namespace

// Asked before parseOptions fetches a value, since these names take none. False leaves the options
// unchanged.
bool isPpFlag(const std::string& a, PpHostOptions* o) {
  if (a == "--inet") o->inet = true;
  else if (a == "--front-end") o->frontEnd = true;
  else return false;
  return true;
}

// Returns 1 when the option was taken, 0 when the name is not one of these, and -1 for a bad value
// with the message in *error.
int parsePpOption(const std::string& a, const std::string& v, PpHostOptions* o,
                  std::string* error) {
  unsigned long n = 0;
  if (a == "--piece") {
    // Zero would make every read succeed with no bytes and never reach the end of the input.
    if (!number(v, 1024, &n) || n == 0) {
      *error = "--piece must be 1 to 1024";
      return -1;
    }
    o->piece = uint32_t(n);
  } else if (a == "--no-input-at") {
    std::stringstream list(v);
    for (std::string item; std::getline(list, item, ',');) {
      if (!number(item, 0xFFFFFFFFul, &n) || n == 0) {
        *error = "--no-input-at needs call numbers from 1";
        return -1;
      }
      o->noInputAt.insert(unsigned(n));
    }
  } else if (a == "--input-kind") {
    if (!number(v, 1, &n)) {
      *error = "--input-kind must be 0 or 1";
      return -1;
    }
    o->inputKind = uint32_t(n);
  } else if (a == "--host-markers") {
    o->hostMarkers = v;
    // Markers travel only through the kind 1 function, so the file selects it. The last option
    // wins: a later --input-kind 0 switches back.
    o->inputKind = 1;
  } else if (a == "--user-dict") {
    o->userDict = v;
  } else if (a == "--wav") {
    o->wav = v;
  } else if (a == "--voice-font") {
    o->voiceFont = v;
  } else if (a == "--recording") {
    o->recording = v;
  } else if (a == "--audio-folder") {
    o->audioFolder = v;
  } else if (a == "--phonetic") {
    o->phonetic = v;
  } else {
    return 0;
  }
  return 1;
}

bool PpFeed::loadMarkers(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  unsigned line = 0;
  for (std::string text; std::getline(in, text);) {
    ++line;
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    HostMarkerLine m{};
    if (!(fields >> m.position >> m.type >> m.value)) {
      *error = path + ":" + std::to_string(line) + ": needs POSITION TYPE VALUE [TEXT]";
      return false;
    }
    // The rest of the line is the text, inner spaces included; it stays empty when the line ends
    // after VALUE.
    std::getline(fields >> std::ws, m.text);
    markers_.push_back(m);
  }
  return true;
}

// Builds the callback table for the chosen kind and rewinds the feed, so a module given this
// resource starts at the first byte with call number 1.
PpSpecificResource PpFeed::resource() {
  PpSpecificResource spec{};
  spec.kind = options_.inputKind;
  if (spec.kind == 1) spec.readInputMarkers = &PpFeed::readMarkers;
  else spec.readInput = &PpFeed::read;
  spec.giveBack = &PpFeed::giveBack;
  pos_ = 0;
  calls_ = 0;
  return spec;
}

// Builds a chain, in file order, of the markers in the half-open range from..to. With pieces of 4
// bytes a marker at position 4 belongs to the second piece, so none is sent twice on a plain read.
// If memory runs out, the chain ends early.
LmMarkerNode* PpFeed::markersIn(size_t from, size_t to) {
  LmMarkerNode* head = nullptr;
  // Points at the link to fill next, first head and then each node's next, so the first node needs
  // no special case.
  LmMarkerNode** tail = &head;
  for (const HostMarkerLine& m : markers_) {
    if (m.position < from || m.position >= to) continue;
    auto* node = static_cast<LmMarkerNode*>(heap_Alloc(heap_, sizeof(LmMarkerNode)));
    if (!node) break;
    std::memset(node, 0, sizeof *node);
    node->type = m.type;
    node->srcPos = node->outPos = m.position;
    node->value = m.value;
    // For other types str stays null from the memset, and text in the marker file is ignored.
    if (ldr_MarkerHasString(m.type)) {
      node->str = static_cast<char*>(heap_Alloc(heap_, m.text.size() + 1));
      if (!node->str) {
        // The node is not linked into the chain yet, so nobody else could free it.
        heap_Free(heap_, node);
        break;
      }
      std::memcpy(node->str, m.text.c_str(), m.text.size() + 1);
    }
    *tail = node;
    tail = &node->next;
  }
  return head;
}

LmStatus PpFeed::read(void* user, uint32_t* length, char* buffer) {
  return readMarkers(user, length, buffer, nullptr);
}

LmStatus PpFeed::readMarkers(void* user, uint32_t* length, char* buffer, LmMarkerNode** chain) {
  auto* self = static_cast<PpFeed*>(user);
  if (!self || !length) return LM_INPUT_END;
  // Counted before the test, so calls are numbered from 1 as in --no-input-at. Refused calls count
  // too: with "2", the second call gets no input and the third carries on with the bytes it would
  // have had.
  ++self->calls_;
  if (self->options_.noInputAt.count(self->calls_)) {
    *length = 0;
    return LM_INPUT_NONE_NOW;
  }
  size_t left = self->bytes_.size() - self->pos_;
  if (left == 0) {
    *length = 0;
    return LM_INPUT_END;
  }
  // The smallest of three limits: with 3000 bytes left, room for 512 and a piece of 1024, 512 are
  // delivered.
  size_t n = std::min<size_t>({left, *length, self->options_.piece});
  std::memcpy(buffer, self->bytes_.data() + self->pos_, n);
  // Needs the position as it was before the advance below.
  if (chain) *chain = self->markersIn(self->pos_, self->pos_ + n);
  self->pos_ += n;
  *length = uint32_t(n);
  return 0;
}

LmStatus PpFeed::giveBack(void* user, uint32_t length, const char* bytes) {
  // The bytes handed back are the last ones delivered: they are read again next time.
  auto* self = static_cast<PpFeed*>(user);
  if (!self) return 0;
  // Limited to what has been delivered, so the position cannot drop below 0. Markers in the
  // returned range are built again on the next read.
  size_t n = std::min<size_t>(length, self->pos_);
  self->givenBack_.assign(bytes && n ? bytes : "", bytes ? n : 0);
  self->pos_ -= n;
  return 0;
}

NamedObjects::NamedObjects(void* registry, const PpHostOptions& options)
    : registry_(registry), options_(options) {}

bool NamedObjects::load(std::string* error) {
  if (!options_.userDict.empty()) {
    std::ifstream in(options_.userDict, std::ios::binary);
    if (!in) {
      *error = "cannot read " + options_.userDict;
      return false;
    }
    for (std::string line; std::getline(in, line);) {
      // The file is read in binary, where getline removes only the line feed, so the carriage
      // return of a CRLF line would end up in the reading.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto tab = line.find('\t');
      // Comments, lines without a tab and lines with an empty word are skipped without an error.
      if (line.empty() || line[0] == '#' || tab == std::string::npos || tab == 0) continue;
      // A word listed twice keeps its last reading.
      dictionary_[line.substr(0, tab)] = line.substr(tab + 1);
    }
    dictIface_.Lookup = &NamedObjects::lookup;
    // The first field carries the instance, which lookup needs because its own arguments do not
    // include one.
    dict_ = {this, &dictIface_, nullptr, nullptr};
    coresvc_RegistryAdd(registry_, "WORD_DCTEG", &dict_);
    names_.push_back("WORD_DCTEG");
  }
  if (options_.inet) {
    inetIface_.Open = &NamedObjects::inetOpen;
    inetIface_.Close = &NamedObjects::inetClose;
    inet_ = {this, &inetIface_, nullptr, nullptr};
    coresvc_RegistryAdd(registry_, "INET", &inet_);
    names_.push_back("INET");
  }
  if (!options_.audioFolder.empty()) {
    struct stat st{};
    if (stat(options_.audioFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *error = options_.audioFolder + " is not a folder";
      return false;
    }
    fetchIface_.Fetch = &NamedObjects::fetch;
    fetcher_ = {this, &fetchIface_, this, nullptr};
    coresvc_RegistryAdd(registry_, "AUDIO_FETCHER", &fetcher_);
    names_.push_back("AUDIO_FETCHER");
  }
  return true;
}

// Gives one line per registered name that still has references; main splits the text at the line
// ends.
std::string NamedObjects::report() const {
  std::string r;
  for (const std::string& name : names_)
    if (size_t n = coresvc_RegistryRefs(registry_, name.c_str()))
      r += "named object \"" + name + "\" got " + std::to_string(n) + " time(s) more than released\n";
  return r;
}

// Answers are framed as 0x11 "/" kind, the reading, and "/" "/" 0x11; kind ">" is an ordinary
// word, "+" (a reading written with a leading "+") one read without word brackets.
LmStatus NamedObjects::lookup(LmResource* rsrc, const char* word, uint32_t* length, char* answer) {
  if (!rsrc || !word || !length || !answer || !rsrc->objects) return LM_PP_E_MISSING_ARG;
  LmNamedObject* self = nullptr;
  if (objc_GetObject(rsrc->objects, "WORD_DCTEG", &self) != 0 || !self) return LM_PP_E_MISSING_OBJECT;
  auto* objects = static_cast<NamedObjects*>(self->word0);
  // The reference is needed only to find the instance, and releasing it at once keeps every later
  // return from showing up in report.
  objc_ReleaseObject(rsrc->objects, "WORD_DCTEG");
  auto it = objects->dictionary_.find(word);
  if (it == objects->dictionary_.end()) return LM_PP_E_MISSING_OBJECT;
  std::string reading = it->second;
  char kind = '>';
  if (!reading.empty() && reading[0] == '+') {
    kind = '+';
    reading.erase(0, 1);
  }
  // A reading "+ab" becomes 0x11, "/", "+", "ab", "//", 0x11: 8 bytes, of which 6 are framing.
  std::string framed = std::string("\x11/") + kind + reading + "//\x11";
  // On entry *length is the size of the buffer. Equality is refused too, because the closing zero
  // needs a byte: 8 framed bytes need room for 9. On return the length leaves the zero out.
  if (framed.size() >= *length) return LM_PP_E_INVALID_ARG;
  std::memcpy(answer, framed.data(), framed.size());
  answer[framed.size()] = 0;
  *length = uint32_t(framed.size());
  return 0;
}

LmStatus NamedObjects::inetOpen(void*, void*, LmSafeHandle* handle) {
  if (!handle) return LM_PP_E_MISSING_ARG;
  // Incremented first, so the first handle is 1 and 0 stays free to mean no connection.
  handle->w0 = ++g_connections;
  handle->w1 = 0;
  return 0;
}

LmStatus NamedObjects::inetClose(uintptr_t h0, uintptr_t) {
  return h0 ? 0 : LM_PP_E_INVALID_ARG;
}

// Accepts a relative name only if it leads to an existing regular file below folder, and returns
// its resolved path. The tests on the name come first, the file system is asked afterwards.
bool NamedObjects::insideFolder(const std::string& folder, const char* name, std::string* path) {
  if (!name || !*name || name[0] == '/' || std::strstr(name, "://") || std::strchr(name, '\\'))
    return false;
  std::string n(name);
  std::stringstream parts(n);
  // Whole parts are compared, so "a/../b" is refused while "a..b" is an ordinary name.
  for (std::string part; std::getline(parts, part, '/');)
    if (part == "..") return false;
  char real[PATH_MAX], base[PATH_MAX];
  std::string joined = folder + "/" + n;
  // Both paths are resolved, since the prefix comparison works only if links are gone from each.
  // realpath also fails for a file that does not exist.
  if (!realpath(folder.c_str(), base) || !realpath(joined.c_str(), real)) return false;
  // The character after the prefix must be a slash: with folder /x/a, the file /x/ab/f shares the
  // prefix but lies in another folder.
  std::string b(base), r(real);
  // Links may not lead out of the folder either.
  if (r.size() <= b.size() || r.compare(0, b.size(), b) != 0 || r[b.size()] != '/') return false;
  struct stat st{};
  if (stat(real, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *path = r;
  return true;
}

LmStatus NamedObjects::fetch(void* word2, void*, const char* file, uintptr_t h0, uintptr_t,
                             uint32_t* result) {
  auto* self = static_cast<NamedObjects*>(word2);
  if (!self || !file || !result) return LM_PP_E_MISSING_ARG;
  // Handles from inetOpen start at 1, so zero means that no connection was opened.
  if (h0 == 0) return LM_PP_E_INVALID_ARG;
  std::string path;
  if (!insideFolder(self->options_.audioFolder, file, &path)) return LM_PP_E_INVALID_ARG;
  // Opened only to see that the file can be read; its bytes are not used. A failed fetch returns
  // before the counter moves, so it takes no number.
  std::ifstream in(path, std::ios::binary);
  if (!in) return LM_PP_E_INVALID_ARG;
  // The number of the fetched item: items count from 1 in the order they were fetched.
  *result = ++self->fetches_;
  return 0;
}
