// The broker's state, shared by the query functions and the configuration reader.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ifbroker/host.h"

struct BrokerModule {
  void* handle = nullptr;   // dlopen handle
  size_t refs = 0;          // tables of this module not yet released
};

struct BrokerEntry {
  std::string file;                  // module file, or empty for in-process entries
  std::string symbol;                // entry function in the file
  LmGetInterfaceFn entry = nullptr;  // in-process entry function
  const void* table = nullptr;       // in-process table
};

struct Broker {
  std::recursive_mutex mutex;
  std::map<std::string, BrokerEntry> entries;
  std::map<std::string, std::map<std::string, std::string>> tags;
  std::map<std::string, BrokerModule> modules;          // by file
  std::unordered_multimap<const void*, std::string> live;   // table -> module file ("" in-process)
  std::unordered_map<const char*, std::unique_ptr<char[]>> tagTexts;
  std::string lastError;
};
