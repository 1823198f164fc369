// A text normaliser that echoes every piece it reads as one chunk with an anchor: no input now
// while more text follows, a markers-only last chunk at the end and then "no more chunks";
// failures can be injected.
#pragma once

#include <string>
#include <vector>

#include "hostlib/records.h"
#include "lm/module.h"

namespace fake {

// A normaliser that echoes every piece it reads as one chunk with an anchor.
struct FakeNormaliser {
  PpSpecificResource spec{};
  void* user = nullptr;
  int opens = 0, closes = 0, stops = 0, resetParams = 0;
  uint32_t lastStopFlag = 0;
  std::vector<uint16_t> readModes;
  LmStatus failOpen = 0, failGet = 0;
  bool markersOnlySent = false;
  uint32_t offset = 0;
  std::string badStrings;   // when set, channel 39 holds this instead
  std::string badAnnotation;   // when set, channel 10 holds this instead
  LmPpInterface table{};
};
inline FakeNormaliser* gFake = nullptr;

inline LmStatus fakeOpen(void*, void*, PpSpecificResource* spec, void* user, void** out) {
  if (gFake->failOpen) return gFake->failOpen;
  gFake->spec = *spec;
  gFake->user = user;
  ++gFake->opens;
  *out = gFake;
  return 0;
}
inline LmStatus fakeClose(void*) {
  ++gFake->closes;
  return 0;
}
inline LmStatus fakeStop(void*, uint32_t flag) {
  ++gFake->stops;
  gFake->lastStopFlag = flag;
  return 0;
}
inline LmStatus fakeResetParams(void*) {
  ++gFake->resetParams;
  return 0;
}
inline LmStatus fakeSetParam(void*, LmParam* p) {
  gFake->readModes.push_back(p->value);
  return 0;
}
inline LmStatus fakeGet(void*, LdrRecord* rec) {
  if (gFake->failGet) return gFake->failGet;
  char buf[1024];
  uint32_t len = sizeof buf;
  LmMarkerNode* chain = nullptr;
  LmStatus s = gFake->spec.readInputMarkers(gFake->user, &len, buf, &chain);
  std::vector<LdrMarker> marks;
  std::string strings;
  if (s == LM_INPUT_END) {
    if (gFake->markersOnlySent) {
      gFake->markersOnlySent = false;
      return LM_PP_E_NO_MORE_CHUNKS;
    }
    gFake->markersOnlySent = true;
    len = 0;
  } else if (s != 0) {
    return s;
  }
  marks.push_back({1, 0, len, gFake->offset, len, 0x2401});
  void* heap = rec->heap;
  for (LmMarkerNode* n = chain; n;) {
    LdrMarker m{n->type, n->srcPos, n->srcLen, n->outPos, n->outLen, uint32_t(n->value)};
    if (ldr_MarkerHasString(n->type)) {
      m.value = uint32_t(strings.size());
      strings += std::string(n->str ? n->str : "") + '\0';
      heap_Free(heap, n->str);
    }
    marks.push_back(m);
    LmMarkerNode* next = n->next;
    heap_Free(heap, n);
    n = next;
  }
  gFake->offset += len;
  host::putChannel(rec, LDR_CH_TEXT, std::string(buf, len));
  host::putChannel(rec, LDR_CH_ANNOTATION,
                   gFake->badAnnotation.empty() ? std::string(len, 'a') : gFake->badAnnotation);
  host::putChannel(rec, LDR_CH_MARKER,
                   std::string(reinterpret_cast<char*>(marks.data()), marks.size() * sizeof(LdrMarker)));
  if (!gFake->badStrings.empty()) strings = gFake->badStrings;
  if (!strings.empty()) host::putChannel(rec, LDR_CH_MARKER_STRING, strings);
  return 0;
}


inline void wire(FakeNormaliser& f) {
  gFake = &f;
  f.table.ObjOpen = &fakeOpen;
  f.table.ObjClose = &fakeClose;
  f.table.GetMessage = &fakeGet;
  f.table.Stop = &fakeStop;
  f.table.ResetParams = &fakeResetParams;
  f.table.SetParam = &fakeSetParam;
}

}  // namespace fake
