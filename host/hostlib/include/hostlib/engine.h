// The engine services of one host: heap, parameter store, object registry, broker, logger and
// the resource handles that resolve to them.
#pragma once

#include <string>

#include "hostlib/logger.h"
#include "lm/module.h"

namespace host {

class Engine {
 public:
  // A null logger gives the modules no logger (no tracing).
  explicit Engine(Logger* logger);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool loadConfig(const std::string& path, std::string* error);
  LmStatus setParam(const std::string& key, const std::string& value);

  void* heap() const { return heap_; }
  void* broker() const { return broker_; }
  void* params() const { return params_; }
  void* objects() const { return objects_; }
  void* rsrc1() const { return rsrc1_; }
  void* rsrc2() const { return rsrc2_; }

  // "" when every heap block, parameter text, tag text and interface was given back; else one
  // line per kind of leftover.
  std::string leakReport() const;

 private:
  void* heap_;
  void* params_;
  void* objects_;
  void* broker_;
  void* rsrc1_ = nullptr;
  void* rsrc2_ = nullptr;
};

}  // namespace host
