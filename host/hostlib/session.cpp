/*
 * Runs one module object behind a table of function pointers that the broker hands out. open()
 * queries the table by name, creates the object and keeps both in members; callSlot() and
 * setParam() then call into the table by slot number with that object, and close() undoes open()
 * in reverse. The static functions are callbacks handed to the module; they find their session
 * again through the user pointer given to ObjOpen.
 */
#include "hostlib/session.h"

#include <algorithm>
#include <cstring>

#include "ifbroker/host.h"

namespace host {

bool parseKind(const std::string& text, ModuleKind* kind) {
  if (text == "g2p") *kind = ModuleKind::G2p;
  else if (text == "pp") *kind = ModuleKind::Pp;
  else if (text == "vf") *kind = ModuleKind::Vf;
  else return false;
  return true;
}

Session::Session(Engine& engine, ModuleKind kind) : engine_(engine), kind_(kind) {}

Session::~Session() { close(); }

// Reads the table as a flat array of function pointers, so n is the position of a member in the
// interface struct; no table, or n past the end, gives null.
LmSlot Session::slot(unsigned n) const {
  return table_ && n < slotCount() ? static_cast<const LmSlot*>(table_)[n] : nullptr;
}

const char* Session::errorText(LmStatus code) const {
  if (kind_ != ModuleKind::G2p || !table_) return nullptr;
  auto fn = static_cast<const LmG2pInterface*>(table_)->ErrorGetString;
  return fn ? fn(code) : nullptr;
}

LmStatus Session::readInput(void* user, uint32_t* length, char* buffer) {
  auto* self = static_cast<Session*>(user);
  if (!self || !length) return LM_INPUT_END;
  size_t left = self->input_.size() - self->inputPos_;
  if (left == 0) {
    *length = 0;
    return LM_INPUT_END;
  }
  // *length is the buffer's room on entry and the bytes delivered on return: 10 bytes left and
  // room for 4 give 4, 4, 2, then 0 with LM_INPUT_END.
  size_t n = std::min<size_t>(left, *length);
  std::memcpy(buffer, self->input_.data() + self->inputPos_, n);
  self->inputPos_ += n;
  *length = uint32_t(n);
  return 0;
}

LmStatus Session::giveBack(void* user, uint32_t length, const char*) {
  // The bytes handed back are the last ones delivered: read them again next time.
  auto* self = static_cast<Session*>(user);
  // Capped at the read position, since the unsigned subtraction would wrap: giving back 5 bytes at
  // position 3 leaves 0.
  if (self) self->inputPos_ -= std::min<size_t>(length, self->inputPos_);
  return 0;
}

LmStatus Session::output(void* user, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  if (auto* self = static_cast<Session*>(user)) ++self->outputCalls_;
  return 0;
}

LmStatus Session::open(const std::string& name, uint32_t version, std::string* why) {
  close();
  void* aux = nullptr;
  LmStatus s = brk_InterfaceQuery(engine_.broker(), name.c_str(), version, &aux, &table_);
  if (lm_Failed(s) || !table_) {
    std::string detail = ifbroker_LastError(engine_.broker());
    if (why) *why = "interface \"" + name + "\" not available" + (detail.empty() ? "" : ": " + detail);
    table_ = nullptr;
    return lm_Failed(s) ? s : LM_PP_E_MISSING_OBJECT;
  }
  if (!slot(4)) {
    if (why) *why = "interface \"" + name + "\" has no ObjOpen slot";
    close();
    return LM_PP_E_MISSING_OBJECT;
  }
  void* r1 = engine_.rsrc1();
  void* r2 = engine_.rsrc2();
  switch (kind_) {
    case ModuleKind::G2p:
      s = static_cast<const LmG2pInterface*>(table_)->ObjOpen(nullptr, nullptr, r1, r2, &object_);
      break;
    case ModuleKind::Pp:
      spec_ = {};
      spec_.kind = 0;
      spec_.readInput = &Session::readInput;
      spec_.giveBack = &Session::giveBack;
      inputPos_ = 0;
      // An own spec replaces the default callbacks, so the user pointer changes with it; readInput
      // and giveBack cast theirs to Session.
      if (hasOwnSpec_) spec_ = ownSpec_;
      s = static_cast<const LmPpInterface*>(table_)->ObjOpen(r1, r2, &spec_,
                                                             hasOwnSpec_ ? ownUser_ : this, &object_);
      break;
    case ModuleKind::Vf:
      callback_ = {&Session::output, 0, nullptr, nullptr};
      s = static_cast<const LmVfInterface*>(table_)->ObjOpen(nullptr, nullptr, r1, r2, &callback_,
                                                             this, &object_);
      break;
  }
  if (lm_Failed(s) || !object_) {
    if (why) *why = "ObjOpen of \"" + name + "\" failed";
    // Cleared first, so that close() just releases the table and does not call slot 5 for an
    // object that failed to open.
    object_ = nullptr;
    close();
    return lm_Failed(s) ? s : LM_PP_E_MISSING_OBJECT;
  }
  return s;
}

LmStatus Session::callSlot(unsigned n, LdrRecord* rec, std::string* why) {
  LmSlot fn = slot(n);
  if (!object_ || !fn) {
    if (why) *why = object_ ? "slot " + std::to_string(n) + " is empty" : "no module is open";
    return LM_PP_E_INVALID_ARG;
  }
  return reinterpret_cast<LmStatus (*)(void*, LdrRecord*)>(fn)(object_, rec);
}

LmStatus Session::setParam(LmParam* param, std::string* why) {
  LmSlot fn = slot(9);
  if (!object_ || !fn) {
    if (why) *why = object_ ? "slot 9 (SetParam) is empty" : "no module is open";
    return LM_PP_E_INVALID_ARG;
  }
  return reinterpret_cast<LmStatus (*)(void*, LmParam*)>(fn)(object_, param);
}

// The object goes first, because slot 5 is read from the table and its code may be unloaded with
// the release. Cleared pointers make a second call do nothing and return 0.
LmStatus Session::close() {
  LmStatus s = 0;
  if (object_) {
    if (LmSlot fn = slot(5)) s = reinterpret_cast<LmStatus (*)(void*)>(fn)(object_);
    object_ = nullptr;
  }
  if (table_) {
    brk_InterfaceRelease(engine_.broker(), table_);
    table_ = nullptr;
  }
  return s;
}

}  // namespace host
