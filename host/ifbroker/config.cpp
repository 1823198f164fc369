// Configuration and registrations.
#include <fstream>
#include <sstream>

#include "broker_state.h"
#include "coresvc/handles.h"

namespace {

// Looks up the broker and locks it while the set's lock is still held, the same order as in the
// queries. The broker's lock passes to the caller through g and lasts as long as g holds it; for
// an unknown handle g stays empty.
Broker* lockedFind(void* handle, std::unique_lock<std::recursive_mutex>* g) {
  std::lock_guard<std::mutex> sg(handleSet<Broker>().mutex);
  Broker* b = handleSet<Broker>().find(handle);
  if (b) *g = std::unique_lock<std::recursive_mutex>(b->mutex);
  return b;
}

LmStatus addEntry(void* broker, const std::string& name, BrokerEntry e) {
  if (name.empty()) return IFBROKER_E_MISSING_ARG;
  std::unique_lock<std::recursive_mutex> g;
  Broker* b = lockedFind(broker, &g);
  if (!b) return IFBROKER_E_INVALID_ARG;
  // A name already present is replaced. Tables handed out earlier are unaffected, as the live list
  // keeps its own copy of the file name.
  b->entries[name] = std::move(e);
  return 0;
}

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  // "/a/b.conf" gives "/a", "/b.conf" gives "/" and "b.conf" gives ".".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

LmStatus ifbroker_AddModule(void* broker, const std::string& name, const std::string& file,
                            const std::string& entry) {
  if (file.empty() || entry.empty()) return IFBROKER_E_MISSING_ARG;
  BrokerEntry e;
  e.file = file;
  e.symbol = entry;
  return addEntry(broker, name, std::move(e));
}

LmStatus ifbroker_RegisterEntry(void* broker, const std::string& name, LmGetInterfaceFn entry) {
  // A null entry would make the query fall back to the table, which is null here too, and report
  // success without one.
  if (!entry) return IFBROKER_E_MISSING_ARG;
  BrokerEntry e;
  e.entry = entry;
  return addEntry(broker, name, std::move(e));
}

LmStatus ifbroker_RegisterTable(void* broker, const std::string& name, const void* table) {
  if (!table) return IFBROKER_E_MISSING_ARG;
  BrokerEntry e;
  e.table = table;
  return addEntry(broker, name, std::move(e));
}

LmStatus ifbroker_SetTag(void* broker, const std::string& section, const std::string& tag,
                         const std::string& value) {
  if (section.empty() || tag.empty()) return IFBROKER_E_MISSING_ARG;
  std::unique_lock<std::recursive_mutex> g;
  Broker* b = lockedFind(broker, &g);
  if (!b) return IFBROKER_E_INVALID_ARG;
  b->tags[section][tag] = value;
  return 0;
}

bool ifbroker_ParseConfig(void* broker, const std::string& text, const std::string& baseDir,
                          const std::string& origin, std::string* error) {
  // Directives take effect line by line: after a failure, those from earlier lines stay in the
  // broker.
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = origin + ":" + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // A tag value runs to the end of the line and would otherwise keep the carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string directive;
    if (!(words >> directive) || directive[0] == '#') continue;
    if (directive == "interface") {
      std::string name, file, entry, extra;
      if (!(words >> name >> file >> entry))
        return fail("expected: interface <name> <module file> <entry function>");
      if (words >> extra) return fail("unexpected text after the entry function: " + extra);
      if (file[0] != '/') file = baseDir + "/" + file;
      // The three words are non-empty once read, so a failure here can only mean the broker.
      if (lm_Failed(ifbroker_AddModule(broker, name, file, entry))) return fail("invalid broker");
    } else if (directive == "tag") {
      std::string section, tag, value;
      if (!(words >> section >> tag)) return fail("expected: tag <section> <tag> <value>");
      // Keeps inner blanks and # signs in the value. With nothing after the tag, value stays empty
      // and is stored as such.
      std::getline(words >> std::ws, value);
      if (lm_Failed(ifbroker_SetTag(broker, section, tag, value))) return fail("invalid broker");
    } else {
      return fail("unknown directive \"" + directive + "\"");
    }
  }
  return true;
}

bool ifbroker_LoadConfig(void* broker, const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot read the broker configuration";
    return false;
  }
  std::ostringstream text;
  // An empty file leaves the text empty, which parses as a valid configuration.
  text << in.rdbuf();
  return ifbroker_ParseConfig(broker, text.str(), folderOf(path), path, error);
}
