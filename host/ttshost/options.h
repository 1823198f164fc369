// Command line of ttshost.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hostlib/records.h"
#include "hostlib/session.h"
#include "ppinput.h"

struct SetParamArg {
  uint32_t id = 0;
  uint16_t value = 0;
  std::string text;
  bool hasText = false;
};

// The parameter record of one --setparam (its text stays owned by the argument).
inline LmParam makeParam(const SetParamArg& p) {
  LmParam param{};
  param.id = p.id;
  param.value = p.value;
  if (p.hasText) param.text = p.text.c_str();
  return param;
}

struct Options {
  bool help = false;
  std::string config;
  std::string module;   // module file opened without a configuration
  std::string entry;    // its entry function
  std::string interface;
  host::ModuleKind kind = host::ModuleKind::G2p;
  uint32_t version = 1;
  uint32_t logLevel = 1;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::pair<int32_t, std::string>> channelFiles;   // id, file
  bool chunk = false;
  std::vector<SetParamArg> setParams;
  std::vector<unsigned> slots;
  std::string inputFile;
  bool messages = false;
  host::PrintOptions print;
  PpHostOptions pp;
};

// False with a message in *error for a command line that cannot be run.
bool parseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

extern const char* const kUsage;
