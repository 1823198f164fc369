// One module instance driven by the host: queried from the broker by interface name, opened with
// the ObjOpen convention of its family, its slots called, closed and released.
#pragma once

#include <string>

#include "hostlib/engine.h"
#include "lm/module.h"

namespace host {

enum class ModuleKind {
  G2p,   // ObjOpen (class 1, class 2, rsrc 1, rsrc 2, &object); 16 slots
  Pp,    // ObjOpen (rsrc 1, rsrc 2, PpSpecificResource*, user, &instance); 14 slots
  Vf,    // ObjOpen (class 1, class 2, rsrc 1, rsrc 2, callback record*, user, &object); 16 slots
};

bool parseKind(const std::string& text, ModuleKind* kind);

class Session {
 public:
  Session(Engine& engine, ModuleKind kind);
  ~Session();   // closes and releases what is still open
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The bytes a preprocessor's read-input function delivers, set before open.
  void setInput(std::string bytes) { input_ = std::move(bytes); }
  // A read-input resource of the caller's own for the preprocessor family, used by open instead
  // of the one that delivers setInput's bytes.
  void setPpResource(const PpSpecificResource& spec, void* user) {
    ownSpec_ = spec;
    ownUser_ = user;
    hasOwnSpec_ = true;
  }

  // Queries the interface and opens an instance; on failure *why says what failed.
  LmStatus open(const std::string& name, uint32_t version, std::string* why);
  // Calls slot n as (object, record); a slot out of range or null gives *why and a failure.
  LmStatus callSlot(unsigned n, LdrRecord* rec, std::string* why);
  // Slot 9 (SetParam) of every family.
  LmStatus setParam(LmParam* param, std::string* why);
  LmStatus close();

  void* object() const { return object_; }
  const void* table() const { return table_; }
  unsigned slotCount() const { return kind_ == ModuleKind::Pp ? 14 : 16; }
  unsigned outputCalls() const { return outputCalls_; }
  // Slot 0 of the phonetic family: the module's text of a code (null otherwise).
  const char* errorText(LmStatus code) const;

 private:
  static LmStatus readInput(void* user, uint32_t* length, char* buffer);
  static LmStatus giveBack(void* user, uint32_t length, const char* bytes);
  static LmStatus output(void* user, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  LmSlot slot(unsigned n) const;

  Engine& engine_;
  ModuleKind kind_;
  const void* table_ = nullptr;
  void* object_ = nullptr;
  std::string input_;
  size_t inputPos_ = 0;
  unsigned outputCalls_ = 0;
  PpSpecificResource spec_{};
  PpSpecificResource ownSpec_{};
  void* ownUser_ = nullptr;
  bool hasOwnSpec_ = false;
  LmVfCallback callback_{};
};

}  // namespace host
