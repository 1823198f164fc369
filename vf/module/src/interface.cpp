// The voice font module's interface: ObjOpen and ObjClose, the parameter slots forwarded to
// the synthesizer, GenPcm (empty-message test, prosody, unit selection, PCM), Stop and the
// synthesizer re-binding slots.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "vf.h"

namespace {

// Marks an id without a counterpart; the valid synthesizer ids in the tables are all positive.
constexpr int kNo = -1;
// Synthesizer ids by module id: GetParam/SetParam, SetParam-only, ResetParam.
constexpr int kGetSet[14] = {kNo, 6, kNo, 3, 4, 5, 9, 8, 7, 11, kNo, kNo, kNo, kNo};
// Asked by vf_SetParam only after kGetSet has no entry, so ids 12 and 13 can be written but not
// read back.
constexpr int kSetOnly[14] = {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 14, 13};
// Separate from kGetSet because the sets differ: id 0 can be reset, as synthesizer id 9, but
// neither read nor set.
constexpr int kReset[14] = {9, 6, kNo, 3, kNo, kNo, 9, 6, 3, 6, kNo, kNo, kNo, kNo};

// Ids beyond the tables are treated like unmapped ones, so callers need no range check of their
// own.
int mapped(const int* table, uint32_t id) { return id < 14 ? table[id] : kNo; }

VfObject* obj(void* o) { return static_cast<VfObject*>(o); }

// The text goes through "%s", so a percent sign in it is not taken as a format.
void logAt(const VfObject* o, uint32_t level, const char* text) {
  if (o && o->logger) trace_Printf(o->logger, VF_MODULE, level, 0, "%s", text);
}
template <class... A>
void logf(const LmLogger* logger, uint32_t level, const char* format, A... args) {
  // Here the format is used as it comes, so it must be one of the module's own strings, never a
  // value read from outside.
  if (logger) trace_Printf(logger, VF_MODULE, level, 0, format, args...);
}
uint32_t low13(LmStatus s) { return s & 0x1FFFu; }

// The synthesizer calls this with the VfObject as its user word, as openSynthesizer arranged; the
// call is passed on with the host's own user pointer, and the host's status goes back.
LmStatus relayOutput(void* user, uintptr_t w1, uintptr_t w2, uintptr_t w3, uintptr_t w4,
                     uintptr_t w5) {
  auto* o = obj(user);
  return o->output(o->user, w1, w2, w3, w4, w5);
}

// "synth/" + coder; false when the coder does not fit.
bool synthName(const char* coder, char* out) {
  size_t n = std::strlen(coder);
  // The terminator needs a byte too, hence >= : the prefix and the coder together may fill at most
  // VF_SYNTH_NAME_SIZE - 1 characters.
  if (6 + n >= VF_SYNTH_NAME_SIZE) return false;
  std::memcpy(out, "synth/", 6);
  std::memcpy(out + 6, coder, n + 1);
  return true;
}

// Only fetches the function table; the synthesizer object is opened separately. o->table changes
// only on success, and a successful query that yields no table counts as a failure.
LmStatus bindSynthesizer(VfObject* o, const char* name) {
  void* aux = nullptr;
  const void* table = nullptr;
  LmStatus st = brk_InterfaceQuery(o->broker, name, 1, &aux, &table);
  if (lm_Failed(st)) return st;
  if (!table) return LM_VF_E_MISSING_ARG;
  o->table = static_cast<const LmSynthInterface*>(table);
  return 0;
}

// Close is reached through the table, so the table is released afterwards. Each part is tested and
// then cleared, which lets this run on a half-opened object or a second time.
void unbindSynthesizer(VfObject* o) {
  if (o->synth && o->table && o->table->Close) o->table->Close(o->synth);
  if (o->table) brk_InterfaceRelease(o->broker, o->table);
  o->synth = nullptr;
  o->table = nullptr;
}

LmStatus openSynthesizer(VfObject* o) {
  if (!o->table->Open) return LM_VF_E_MISSING_ARG;
  // o is handed over as the user word for relayOutput, so o->output and o->user must be set
  // before.
  return o->table->Open(o->rsrc1, o->rsrc2, &relayOutput, 0, o, &o->synth);
}

// Stop flag 1: the synthesizer's parameters are reset first.
LmStatus resetOnStop(VfObject* o) {
  // A synthesizer without this slot counts as reset.
  return o->table->ResetParams ? o->table->ResetParams(o->synth) : 0;
}

// PRUNING as a signed decimal number, 16 bits kept; a text that is no number keeps the default.
uint16_t readPruning(const LmLogger* logger, const char* text, uint16_t current) {
  char* endp = nullptr;
  long v = std::strtol(text, &endp, 10);
  // strtol leaves endp at the start if it read no number. Trailing text is ignored ("12abc" gives
  // 12), and only 16 bits survive: -1 becomes 65535 and 70000 becomes 4464.
  if (endp == text) {
    logf(logger, LM_LOG_WARNING, "PRUNING \"%s\" is not a number, %u kept", text, unsigned(current));
    return current;
  }
  return static_cast<uint16_t>(v);
}

LmStatus flushMarkers(VfObject* o, LdrRecord* rec) {
  return o->table && o->table->FlushMarkers ? o->table->FlushMarkers(o->synth, rec) : 0;
}

// Guards the parameter calls and vf_GenPcm, since a failed vf_OpenSynthesizer leaves the object
// alive without a table.
bool notBound(VfObject* o) {
  if (o->table) return false;
  logAt(o, LM_LOG_ERROR, "synthesizer module has a NULL-pointer.");
  return true;
}

}  // namespace

extern "C" {

// Looks for the frequency in a comma-separated list by comparing text, not numbers, so "08000"
// does not match "8000". A missing list fails, even without a frequency; given a list, a missing
// frequency passes.
LmStatus vf_CheckFrequency(const char* list, const char* frequency) {
  if (!list) return LM_VF_E_FAILED;
  if (!frequency) return 0;
  if (std::strcmp(list, "*") == 0) return 0;
  // The whole list is checked before the search, so "8000,x" fails even when 8000 is wanted.
  for (const char* c = list; *c; ++c)
    if (*c != ',' && !std::isdigit(static_cast<unsigned char>(*c))) return LM_VF_E_FAILED;
  const size_t want = std::strlen(frequency);
  for (const char* entry = list;;) {
    const char* comma = std::strchr(entry, ',');
    size_t n = comma ? size_t(comma - entry) : std::strlen(entry);
    // Equal lengths keep "16" from matching the start of "16000", and n > 0 keeps an empty
    // frequency from matching a gap as in "8000,,16000".
    if (n == want && n > 0 && std::strncmp(entry, frequency, n) == 0) return 0;
    if (!comma) return LM_VF_E_FAILED;
    entry = comma + 1;
  }
}

// Decides whether the phone channel holds anything to speak. *empty is written only once the
// channel has been found, so callers set it beforehand.
LmStatus vf_CheckForEmptyMessage(LdrRecord* rec, bool* empty) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  if (ldr_GetChannel(rec, LDR_CH_PHONE, &ch, &cap) != 0) return LM_VF_E_FAILED;
  *empty = true;
  const auto* b = static_cast<const uint8_t*>(ch->data);
  // A sentence tag says nothing to hear: "\\TS\\##" is as empty as "##", not a failure of the
  // unit selector.
  unsigned i = 0;
  const bool tagged = ch->used >= 4 && b[0] == '\\' && b[1] == 'T' && b[3] == '\\' &&
                      (b[2] == 'M' || b[2] == 'Q' || b[2] == 'S' || b[2] == 'W');
  if (tagged) i = 4;
  for (; i < ch->used; ++i) {
    // Skips a bracketed part "#[...]": the inner loop stops on the ']' and the outer ++i steps
    // over it. In "#[x]#" it goes from 0 to 3, then on to the last '#', and the message is empty.
    // Without a closing bracket the rest of the text is skipped.
    if (b[i] == '#' && i + 1 < ch->used && b[i + 1] == '[') {
      while (i < ch->used && b[i] != ']') ++i;
      continue;
    }
    if (b[i] == ' ' || b[i] == '\n' || b[i] == '\t' || b[i] == '#') continue;
    *empty = false;
    return 0;
  }
  return 0;
}

// Opens the parts in order: prosody, synthesizer, unit selector. *outObject is set to the object
// only after all of them succeeded; a caller that gets an error finds null there, provided it
// passed a pointer.
LmStatus vf_ObjOpen(void* class1, void* class2, void* rsrc1, void* rsrc2, LmVfCallback* cb,
                    void* user, void** outObject) {
  LmResource* r = nullptr;
  if (InitRsrcFunction(rsrc1, rsrc2, &r) != 0 || !r) return LM_VF_E_MISSING_OBJECT;
  const LmLogger* logger = r->logger;
  logf(logger, LM_LOG_TRACE, "Entering vf_ObjOpen");
  auto leave = [&](LmStatus st) {
    logf(logger, LM_LOG_TRACE, "Leaving vf_ObjOpen");
    return st;
  };
  if (!outObject) return leave(LM_VF_E_MISSING_OBJECT);
  *outObject = nullptr;
  // The synthesizer's PCM has nowhere to go without the host's output callback.
  if (!cb || !cb->output) {
    logf(logger, LM_LOG_ERROR, "no output callback given");
    return leave(LM_VF_E_MISSING_ARG);
  }
  // The zeroed memory matters: after an early failure vf_ObjClose tells from the null pointers
  // which parts were never opened.
  auto* o = static_cast<VfObject*>(heap_Calloc(r->heap, 1, sizeof(VfObject)));
  if (!o) return leave(LM_VF_E_MISSING_OBJECT);
  o->class1 = reinterpret_cast<uintptr_t>(class1);
  o->class2 = reinterpret_cast<uintptr_t>(class2);
  o->broker = r->broker;
  o->heap = r->heap;
  o->rsrc1 = rsrc1;
  o->rsrc2 = rsrc2;
  o->output = cb->output;
  o->callbackWord2 = cb->word2;
  o->user = user;
  o->paramStore = r->paramStore;
  o->logger = logger;
  o->pruning = US_PRUNING_DEFAULT;
  o->latticeCapacity = US_LATTICE_COLUMNS;
  o->dumpInstance = cb->dumpInstance;
  o->dump = cb->dump;

  const char* frequency = nullptr;
  // The one way out after the object exists. It gives back the frequency if it is still held and
  // frees o, so nothing may use o afterwards; leave logs through the local logger for that reason.
  auto fail = [&](LmStatus st) {
    if (frequency) paramc_ParamRelease(o->paramStore, frequency);
    vf_ObjClose(o);
    return leave(st);
  };
  LmStatus st = pros_ObjOpen(rsrc1, rsrc2, o->dumpInstance, o->dump, &o->prosody);
  if (st != 0) {
    logf(logger, LM_LOG_ERROR, "pros_ObjOpen failed. Error code %d", int(low13(st)));
    return fail(st);
  }
  const char* text = nullptr;
  if (lm_Succeeded(brk_TagQuery(o->broker, "vf_ext/configure", "PRUNING", &text)) && text)
    o->pruning = readPruning(logger, text, o->pruning);
  brk_TagRelease(o->broker, text);

  struct Read {
    const char* key;
    const char* line;
  };
  const Read reads[4] = {
      {"frequency", "paramc_ParamGet(MRVN_PARAMC_FREQ) returned as frequency %s"},
      {"langcode", "paramc_ParamGet(MRVN_PARAMC_LANGUAGE_CODE) returned as language %s"},
      {"voice", "paramc_ParamGet(MRVN_PARAMC_VOICE) returned as voice %s"},
      {"reduction", "paramc_ParamGet(MRVN_PARAMC_TYPE_OF_REDUCTION) returned as reduction type %s"},
  };
  // A value that cannot be read is logged and skipped; opening goes on. Only the frequency is kept
  // beyond the loop, for the check against the synthesizer's list.
  for (unsigned i = 0; i < 4; ++i) {
    const char* v = nullptr;
    LmStatus g = paramc_ParamGet(o->paramStore, reads[i].key, &v, 0);
    if (lm_Failed(g) || !v) {
      logf(logger, LM_LOG_ERROR, "paramc_ParamGet failed. Error code %d", int(low13(g)));
      continue;
    }
    logf(logger, LM_LOG_TRACE, reads[i].line, v);
    if (i == 0)
      frequency = v;
    else
      paramc_ParamRelease(o->paramStore, v);
  }
  const char* coder = nullptr;
  st = paramc_ParamGet(o->paramStore, "coder", &coder, 0);
  if (lm_Failed(st) || !coder) {
    logf(logger, LM_LOG_ERROR, "paramc_ParamGet TYPE_OF_ENCODING failed. Error code %d", int(low13(st)));
    // A call that succeeds but yields no coder is turned into a failure; returning its status
    // would report success without an object.
    return fail(lm_Failed(st) ? st : LM_VF_E_FAILED);
  }
  logf(logger, LM_LOG_TRACE, "paramc_ParamGet(MRVN_PARAMC_TYPE_OF_ENCODING) returned as coder %s", coder);
  char name[VF_SYNTH_NAME_SIZE];
  // The result is kept in fits so that coder can still be logged and is then released once, on
  // both paths.
  bool fits = synthName(coder, name);
  if (!fits) logf(logger, LM_LOG_ERROR, "coder name \"%s\" is too long", coder);
  paramc_ParamRelease(o->paramStore, coder);
  if (!fits) return fail(LM_VF_E_INVALID_ARG);

  const char* list = nullptr;
  LmStatus q = brk_TagQuery(o->broker, name, "VOICEFREQUENCY", &list);
  // A failed query passes a null list, which is refused: a synthesizer must declare its
  // frequencies to be used here.
  st = vf_CheckFrequency(lm_Succeeded(q) ? list : nullptr, frequency);
  brk_TagRelease(o->broker, list);
  if (st != 0) return fail(LM_VF_E_FAILED);
  if ((st = bindSynthesizer(o, name)) != 0) return fail(st);
  if ((st = openSynthesizer(o)) != 0) {
    logf(logger, LM_LOG_ERROR, "Opening Synthesizer object failed. Error code %d", int(low13(st)));
    // With synth cleared, the cleanup skips Close for an object that never opened but still
    // releases the table.
    o->synth = nullptr;
    return fail(st);
  }
  const VoiceDb* voice = vf_Voice();
  st = voice ? us_ObjOpen(rsrc1, rsrc2, o->pruning, o->latticeCapacity, voice, &o->selector)
             : LM_US_E_FAILED;
  if (st != 0) {
    logf(logger, LM_LOG_ERROR, "us_ObjOpen failed. Error code %d", int(low13(st)));
    return fail(st);
  }
  // The success path has to release the frequency itself; on the other paths fail does it.
  paramc_ParamRelease(o->paramStore, frequency);
  *outObject = o;
  return leave(0);
}

// Also serves vf_ObjOpen as its cleanup, so it must cope with an object whose later parts are not
// there yet. The object's own memory goes last, since the steps before read from it.
LmStatus vf_ObjClose(void* object) {
  VfObject* o = obj(object);
  if (!o) return LM_VF_E_MISSING_OBJECT;
  logAt(o, LM_LOG_TRACE, "Entering vf_ObjClose");
  pros_ObjClose(o->prosody);
  us_ObjClose(o->selector);
  unbindSynthesizer(o);
  heap_Free(o->heap, o);
  return 0;
}

LmStatus vf_GetParam(void* object, LmParam* param) {
  VfObject* o = obj(object);
  if (!o) return LM_VF_E_MISSING_OBJECT;
  logAt(o, LM_LOG_TRACE, "Entering vf_GetParam");
  if (notBound(o)) return LM_VF_E_MISSING_ARG;
  if (!param) {
    logAt(o, LM_LOG_ERROR, "pParam is NULL!");
    return LM_VF_E_MISSING_ARG;
  }
  // The flag stays at 1 here; vf_SetParam and vf_GenPcm are the ones that clear it.
  if (o->stop == 1) resetOnStop(o);
  const uint32_t id = param->id;
  int sid = mapped(kGetSet, id);
  if (sid == kNo) return LM_VF_E_INVALID_ARG;
  // The synthesizer answers in the caller's own structure, so the id is swapped in place and put
  // back afterwards, also when the call fails.
  param->id = uint32_t(sid);
  LmStatus st = o->table->GetParam ? o->table->GetParam(o->synth, param) : LM_VF_E_FAILED;
  param->id = id;
  logAt(o, LM_LOG_TRACE, "Leaving vf_GetParam");
  return st;
}

LmStatus vf_SetParam(void* object, LmParam* param) {
  VfObject* o = obj(object);
  if (!o) return LM_VF_E_MISSING_OBJECT;
  if (notBound(o)) return LM_VF_E_MISSING_ARG;
  logAt(o, LM_LOG_TRACE, "Entering vf_SetParam");
  if (!param) {
    logAt(o, LM_LOG_ERROR, "pParam is NULL!");
    return LM_VF_E_FAILED;
  }
  // The flag is cleared only if the reset worked; otherwise the next call tries again.
  if (o->stop == 1 && resetOnStop(o) == 0) o->stop = 0;
  int sid = mapped(kGetSet, param->id);
  if (sid == kNo) sid = mapped(kSetOnly, param->id);
  // An unknown id is only a warning here and in vf_ResetParam, while vf_GetParam returns an error
  // because it has no value to give.
  if (sid == kNo) return LM_VF_W_INVALID_ARG;
  // Works on a copy, so the caller's id is left alone.
  LmParam copy = *param;
  copy.id = uint32_t(sid);
  LmStatus st = o->table->SetParam ? o->table->SetParam(o->synth, &copy) : LM_VF_E_FAILED;
  logAt(o, LM_LOG_TRACE, "Leaving vf_SetParam");
  return st;
}

LmStatus vf_ResetParam(void* object, uint32_t id) {
  VfObject* o = obj(object);
  if (!o) return LM_VF_E_MISSING_OBJECT;
  if (notBound(o)) return LM_VF_E_MISSING_ARG;
  logAt(o, LM_LOG_TRACE, "Entering vf_ResetParam");
  int sid = mapped(kReset, id);
  if (sid == kNo) return LM_VF_W_INVALID_ARG;
  LmStatus st = o->table->ResetParam ? o->table->ResetParam(o->synth, uint32_t(sid)) : LM_VF_E_FAILED;
  logAt(o, LM_LOG_TRACE, "Leaving vf_ResetParam");
  return st;
}

LmStatus vf_ResetParams(void* object) {
  VfObject* o = obj(object);
  if (!o) return LM_VF_E_MISSING_OBJECT;
  if (notBound(o)) return LM_VF_E_MISSING_ARG;
  logAt(o, LM_LOG_TRACE, "Entering vf_ResetParams");
  LmStatus st = resetOnStop(o);
  logAt(o, LM_LOG_TRACE, "Leaving vf_ResetParams");
  return st;
}

LmStatus vf_Stop(void* object, uint32_t value) {
  VfObject* o = obj(object);
  if (!o) return LM_VF_E_MISSING_OBJECT;
  logAt(o, LM_LOG_TRACE, "Entering vf_Stop");
  // Only records the value; nothing is interrupted here. A 1 takes effect when a later parameter
  // or vf_GenPcm call looks at it.
  o->stop = value;
  logAt(o, LM_LOG_TRACE, "Leaving vf_Stop");
  return 0;
}

// Runs a record through the empty test, prosody, the empty test again, unit selection and the
// synthesizer; each stage works on the same rec.
LmStatus vf_GenPcm(void* object, LdrRecord* rec) {
  VfObject* o = obj(object);
  if (!o) return LM_VF_E_MISSING_OBJECT;
  logAt(o, LM_LOG_TRACE, "Entering vf_GenPcm");
  if (notBound(o)) return LM_VF_E_MISSING_ARG;
  LmStatus st;
  if (o->stop == 1) {
    // Cleared before the reset, so a failing reset ends this call but does not block the next one.
    o->stop = 0;
    if ((st = resetOnStop(o)) != 0) {
      logf(o->logger, LM_LOG_WARNING, "synth_ResetParams returned error code %d.", int(low13(st)));
      return st;
    }
  }
  // The test runs on both sides of the prosody step: the first pass spares an empty message that
  // work, the second catches a record with nothing left to speak after it.
  for (int pass = 0; pass < 2; ++pass) {
    bool empty = false;
    if ((st = vf_CheckForEmptyMessage(rec, &empty)) != 0) {
      logf(o->logger, pass ? LM_LOG_ERROR : LM_LOG_WARNING,
           pass ? "vf_CheckForEmptyMessage returned error code %d" : "vf_CheckForEmptyMessage returned error code %d.",
           int(low13(st)));
      return st;
    }
    if (empty) {
      // An empty message may still carry markers, so they are flushed before the warning is
      // returned.
      if ((st = flushMarkers(o, rec)) != 0) {
        logf(o->logger, pass ? LM_LOG_ERROR : LM_LOG_WARNING,
             pass ? "vf_FlushMarkers returned error code %d" : "vf_FlushMarkers returned error code %d.",
             int(low13(st)));
        return st;
      }
      logAt(o, LM_LOG_TRACE, "An empty message was detected, general warning MRVN_E_TTS_EMPTYMSG returned.");
      return LM_VF_W_EMPTY_MSG;
    }
    if (pass == 0) pros_ToEpt(o->prosody, rec);
  }
  if ((st = us_ToSeg(o->selector, rec)) != 0) {
    logf(o->logger, LM_LOG_ERROR, "us_ToSeg returned error code %d", int(low13(st)));
    // The message's markers still reach the host.
    flushMarkers(o, rec);
    return st;
  }
  // The dump is optional: it needs an instance as well as both functions.
  if (o->dump && o->dumpInstance && o->dump->WriteLine && o->dump->DumpRecord) {
    o->dump->WriteLine(o->dumpInstance, "------------------START LOGGING OF UNIT SELECTOR----------------\n");
    o->dump->DumpRecord(o->dumpInstance, rec);
    o->dump->WriteLine(o->dumpInstance, "------------------END LOGGING OF UNIT SELECTOR----------------\n");
  }
  st = o->table->ToPcm ? o->table->ToPcm(o->synth, rec) : LM_VF_E_FAILED;
  // Only failures are logged as errors; a warning from the synthesizer reaches the caller as the
  // final status.
  if (lm_Failed(st)) {
    logf(o->logger, LM_LOG_ERROR, "synth_ToPcm returned error code %d", int(low13(st)));
    return st;
  }
  logAt(o, LM_LOG_TRACE, "Leaving vf_GenPcm");
  return st;
}

// Does one of two things: an object that is already bound is only asked to reopen, otherwise the
// coder is read from the current store, and its synthesizer is bound and opened.
LmStatus vf_OpenSynthesizer(void* object) {
  VfObject* o = obj(object);
  if (!o) return LM_VF_E_MISSING_OBJECT;
  if (o->synth && o->table) {
    LmStatus st = o->table->Reopen ? o->table->Reopen(o->synth) : 0;
    // Warnings are folded into 0; only failures come through.
    return lm_Failed(st) ? st : 0;
  }
  const char* coder = nullptr;
  LmStatus st = paramc_ParamGet(o->paramStore, "coder", &coder, 0);
  if (lm_Failed(st) || !coder) return lm_Failed(st) ? st : LM_VF_E_FAILED;
  char name[VF_SYNTH_NAME_SIZE];
  bool fits = synthName(coder, name);
  paramc_ParamRelease(o->paramStore, coder);
  if (!fits) return LM_VF_E_INVALID_ARG;
  if ((st = bindSynthesizer(o, name)) != 0) return st;
  if ((st = openSynthesizer(o)) != 0) {
    // Undoes the binding so that synth and table are null together, and notBound reports the state
    // correctly afterwards.
    o->synth = nullptr;
    brk_InterfaceRelease(o->broker, o->table);
    o->table = nullptr;
    return st;
  }
  return 0;
}

// Compares the coders of the old and new stores to decide whether the synthesizer can stay. Up to
// that point a failure leaves the object on its old store.
LmStatus vf_SwitchParams(void* object, void* paramStore) {
  VfObject* o = obj(object);
  if (!o) return LM_VF_E_MISSING_OBJECT;
  const char *mine = nullptr, *theirs = nullptr;
  LmStatus st = paramc_ParamGet(o->paramStore, "coder", &mine, 0);
  if (lm_Failed(st)) return st;
  st = paramc_ParamGet(paramStore, "coder", &theirs, 0);
  if (lm_Failed(st)) {
    paramc_ParamRelease(o->paramStore, mine);
    return st;
  }
  // The comparison ignores case and must come before the releases, since both strings belong to
  // their stores.
  const bool same = str_CompareNoCase(mine, theirs) == 0;
  paramc_ParamRelease(o->paramStore, mine);
  paramc_ParamRelease(paramStore, theirs);
  // The object works from the new store from now on, and a new coder is bound at once.
  o->paramStore = paramStore;
  if (!same) {
    // vf_OpenSynthesizer reads the coder from o->paramStore, so the new store has to be in place
    // first. Without the unbinding it would merely reopen the old synthesizer. If opening fails,
    // the object stays unbound on the new store.
    unbindSynthesizer(o);
    return vf_OpenSynthesizer(o);
  }
  // With the same coder the synthesizer is kept and only told about the new store, if it has a
  // slot for that.
  if (o->table && o->synth && o->table->TakeParamStore) {
    st = o->table->TakeParamStore(o->synth, paramStore);
    if (lm_Failed(st)) return st;
  }
  return 0;
}

// Does nothing and serves as both ClassOpen and ClassClose, as the module keeps no class state.
LmStatus vf_ClassOpen() { return 0; }

LmStatus vf_Interface(uint32_t version, const void** outTable) {
  // Built once, on the first call, and shared by all callers; a slot not assigned here stays null
  // through t{}.
  static const LmVfInterface table = [] {
    LmVfInterface t{};
    t.ClassOpen = &vf_ClassOpen;
    t.ClassClose = &vf_ClassOpen;
    t.ObjOpen = &vf_ObjOpen;
    t.ObjClose = &vf_ObjClose;
    t.GetParam = &vf_GetParam;
    t.SetParam = &vf_SetParam;
    t.ResetParam = &vf_ResetParam;
    t.ResetParams = &vf_ResetParams;
    t.GenPcm = &vf_GenPcm;
    t.Stop = &vf_Stop;
    t.OpenSynthesizer = &vf_OpenSynthesizer;
    t.SwitchParams = &vf_SwitchParams;
    return t;
  }();
  // Only the low byte of the version counts, and it may be 0 or 1: 0x0201 is accepted, 0x0002 is
  // refused.
  if ((version & 0xFF) > 1 || !outTable) return LM_VF_E_VERSION;
  *outTable = &table;
  return 0;
}

}  // extern "C"
