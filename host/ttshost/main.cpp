// ttshost: a command-line engine host for one language module (see kUsage).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "hostlib/engine.h"
#include "hostlib/records.h"
#include "hostlib/session.h"
#include "ifbroker/host.h"
#include "frontend.h"
#ifdef TTSHOST_SPEAK
#include "speak.h"
#endif
#include "options.h"
#include "ppinput.h"

namespace {

// Reads in binary so that multi-byte text and channel data arrive unchanged. An empty file
// succeeds with an empty string; false means that the file could not be opened.
bool readFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return true;
}

// Looks for a text in the general status table first, then asks the session, and last falls back
// to "Success" or the xq error text. The session can be one that has not been opened yet, as in
// the --chunk step of run.
std::string describe(LmStatus status, const host::Session& session) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", status);
  const char* text = lm_StatusText(status);
  if (!text) text = session.errorText(status);
  if (!text) text = status == 0 ? "Success" : xq_ErrorGetString(status);
  return std::string(code) + " " + text;
}

// Runs the module; 0, 1 (a call failed) or 2 (bad input files).
int run(const Options& o, host::Engine& engine, LdrRecord* rec) {
  host::Session session(engine, o.kind);
  PpFeed feed(o.pp, engine.heap());
  if (!o.inputFile.empty()) {
    std::string input, error;
    if (!readFile(o.inputFile, &input)) {
      std::fprintf(stderr, "ttshost: cannot read %s\n", o.inputFile.c_str());
      return 2;
    }
    // Host markers are read only together with an input file, since their positions are offsets
    // into it.
    if (!o.pp.hostMarkers.empty() && !feed.loadMarkers(o.pp.hostMarkers, &error)) {
      std::fprintf(stderr, "ttshost: %s\n", error.c_str());
      return 2;
    }
    // The feed must get the bytes before the session does, because setInput below takes the string
    // by move.
    feed.setBytes(input);
    // The front end opens its own sessions and leaves here, so channel files, --chunk, --slot and
    // --messages have no effect on such a run.
    if (o.pp.frontEnd) return runFrontEnd(o, engine, feed, rec);
    if (o.kind == host::ModuleKind::Pp) session.setPpResource(feed.resource(), &feed);
    session.setInput(std::move(input));
  }
  for (const auto& [id, file] : o.channelFiles) {
    std::string bytes;
    if (!readFile(file, &bytes)) {
      std::fprintf(stderr, "ttshost: cannot read %s\n", file.c_str());
      return 2;
    }
    // Size 0 stands for no --element given for this channel.
    if (host::putChannel(rec, id, bytes, o.print.elementSize.count(id) ? o.print.elementSize.at(id) : 0)) {
      std::fprintf(stderr, "ttshost: %s does not fit channel %d\n", file.c_str(), int(id));
      return 2;
    }
  }
  if (o.chunk) {
    // Comes after the channel files, because the chunk is built around the text in channel 6.
    LmStatus s = host::addChunkChannels(rec);
    if (s) {
      std::fprintf(stderr, "ttshost: --chunk needs channel 6: %s\n", describe(s, session).c_str());
      return 2;
    }
  }
  std::string why;
  LmStatus s = session.open(o.interface, o.version, &why);
  if (lm_Failed(s)) {
    std::fprintf(stderr, "ttshost: %s (%s)\n", why.c_str(), describe(s, session).c_str());
    return 1;
  }
  int result = 0;
  for (const auto& p : o.setParams) {
    LmParam param = makeParam(p);
    s = session.setParam(&param, &why);
    std::printf("setparam %u: %s\n", p.id, describe(s, session).c_str());
    // The remaining parameters are still tried and reported, but a failure keeps the slots below
    // from being called.
    if (lm_Failed(s)) result = 1;
  }
  for (unsigned n : o.slots) {
    if (result) break;
    s = session.callSlot(n, rec, &why);
    std::printf("slot %u: %s\n", n, describe(s, session).c_str());
    if (lm_Failed(s)) {
      if (!why.empty()) std::fprintf(stderr, "ttshost: %s\n", why.c_str());
      result = 1;
    }
  }
#ifdef TTSHOST_SPEAK
  if (!o.pp.wav.empty() && !result) result = speakRecord(o.pp, engine, rec);
#endif
  if (o.messages && !result) {
    for (unsigned k = 1;; ++k) {
      // The same record is used for every message, so each one is printed before the next call.
      s = session.callSlot(12, rec, &why);
      std::printf("message %u: %s\n", k, describe(s, session).c_str());
      if (s == LM_INPUT_NONE_NOW) continue;   // the host has input again on a later call
      if (s != 0) {
        if (lm_Failed(s) && s != LM_PP_E_NO_MORE_CHUNKS) result = 1;
        break;
      }
      std::fputs(host::formatRecord(*rec, o.print).c_str(), stdout);
    }
  } else {
    // Without --messages the record is printed once. It is also printed after a failure, to show
    // what the module had filled in by then.
    std::fputs(host::formatRecord(*rec, o.print).c_str(), stdout);
  }
  if (session.outputCalls()) std::printf("output callbacks: %u\n", session.outputCalls());
  // Reached after failed slots too, so the module gets its close call on every path that opened it
  // here.
  s = session.close();
  if (lm_Failed(s)) {
    std::printf("close: %s\n", describe(s, session).c_str());
    result = 1;
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), &o, &error)) {
    std::fprintf(stderr, "ttshost: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Declared outside the block below so that it outlives the engine, which holds a pointer to it.
  host::Logger logger(o.logLevel);
  int result = 0;
  std::string leaks;
  {
    host::Engine engine(&logger);
    if (!o.config.empty() && !engine.loadConfig(o.config, &error)) {
      std::fprintf(stderr, "ttshost: %s\n", error.c_str());
      return 2;
    }
    // Registered under o.interface, the name run opens. parseOptions has set it to the module path
    // if no --interface was given.
    if (!o.module.empty()) ifbroker_AddModule(engine.broker(), o.interface, o.module, o.entry);
    for (const auto& [key, value] : o.params) engine.setParam(key, value);
    // Declared after the engine, hence destroyed before it, while the registry it refers to still
    // exists.
    NamedObjects objects(engine.objects(), o.pp);
    if (!objects.load(&error)) {
      std::fprintf(stderr, "ttshost: %s\n", error.c_str());
      return 2;
    }
    LdrRecord* rec = nullptr;
    if (ldr_Create(0, engine.heap(), &rec) != 0) {
      std::fprintf(stderr, "ttshost: no memory for the record\n");
      return 1;
    }
    result = run(o, engine, rec);
    // Module output goes out before the leak lines, which are written to stderr.
    std::fflush(stdout);
    ldr_Free(rec);
    // Taken when the sessions of run are gone and the record is freed, so that neither shows up as
    // a leak. The string lives outside the block because it is printed after the engine has been
    // destroyed.
    leaks = engine.leakReport() + objects.report();
  }
  if (!leaks.empty()) {
    std::istringstream lines(leaks);
    for (std::string line; std::getline(lines, line);)
      std::fprintf(stderr, "ttshost: error at exit: %s\n", line.c_str());
    // Leftovers replace the result of the run, even one that was already 1 or 2.
    return 3;
  }
  return result;
}
