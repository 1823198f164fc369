// The synthesizer's instance and slots.
#include "synth/synth.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "us/segment.h"

namespace {

// Start values by parameter id: open and resetParams copy the whole table, resetParam a single
// entry. Of these, toPcm reads only the volume (entry 9, here 100); the others are just stored and
// handed back.
const uint16_t kDefaults[SYNTH_PARAMS] = {0, 0, 0, 5, 0, 0, 50, 50, 50, 100, 0, 0, 0, 0, 0, 0};

// An open instance. It owns pcm, which comes from malloc in synth_LoadWav, so close gives it back
// with free and the struct itself with delete.
struct Synth {
  LmOutputFn output;
  void* user;
  void* paramStore;
  int16_t* pcm;
  uint32_t count;
  uint32_t rate;
  uint16_t param[SYNTH_PARAMS];
};

// Gives null on any failure and leaves the caller to judge it: toPcm refuses a record without
// segments or half-phones but does without markers.
LdrChannel* channel(LdrRecord* rec, int32_t id) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  return ldr_GetChannel(rec, id, &ch, &cap) == 0 ? ch : nullptr;
}

// Sample i of the recording at 16 kHz (linear interpolation between recorded samples).
int16_t at16k(const Synth* s, uint32_t start, uint64_t i) {
  if (s->rate == SYNTH_RATE) return s->pcm[start + i];
  // i counts 16 kHz samples from start. With a recording at 8000 Hz, i = 3 gives x = 1.5, halfway
  // between recorded samples start + 1 and start + 2.
  double x = double(i) * s->rate / SYNTH_RATE;
  uint32_t k = uint32_t(x);
  double f = x - k;
  // The last sample of the recording has no right neighbour and stands in for it, which keeps the
  // read inside the buffer.
  int16_t a = s->pcm[start + k], b = start + k + 1 < s->count ? s->pcm[start + k + 1] : a;
  return int16_t(std::lround(a + (b - a) * f));
}
// Rounds down: 1000 samples at 22050 Hz become 725. The 64-bit argument keeps the product from
// overflowing for 32-bit lengths.
uint64_t to16k(const Synth* s, uint64_t samples) { return samples * SYNTH_RATE / s->rate; }

// pos is an output position at 16 kHz, index the entry in the marker channel whose address goes to
// the callback.
struct Mark {
  uint64_t pos;
  uint32_t index;
};

// PCM in blocks with each marker sent before the block that holds its sample.
LmStatus emit(Synth* s, const std::vector<int16_t>& pcm, const std::vector<Mark>& marks,
              const LdrMarker* markers) {
  size_t done = 0, m = 0;
  while (done < pcm.size() || m < marks.size()) {
    // m only moves forward, so the marks must come in ascending order of position.
    while (m < marks.size() && marks[m].pos <= done) {
      LmStatus st = s->output(s->user, SYNTH_OUT_MARKER, reinterpret_cast<uintptr_t>(&markers[marks[m].index]),
                              uintptr_t(marks[m].pos), 0, 0);
      if (lm_Failed(st)) return st;
      ++m;
    }
    if (done >= pcm.size()) {
      if (m < marks.size()) continue;
      break;
    }
    size_t n = pcm.size() - done;
    if (n > SYNTH_BLOCK) n = SYNTH_BLOCK;
    // Ends the block at the next mark, so that the mark goes out before the block that starts with
    // its sample. A mark at 1500 gives blocks of 1024 and 476 samples, then the mark.
    if (m < marks.size() && marks[m].pos > done && marks[m].pos - done < n) n = size_t(marks[m].pos - done);
    // The pointer leads into the caller's vector, which toPcm drops when it returns; a callback
    // must copy the samples it wants to keep.
    LmStatus st = s->output(s->user, SYNTH_OUT_PCM, reinterpret_cast<uintptr_t>(pcm.data() + done), n, 0, 0);
    if (lm_Failed(st)) return st;
    done += n;
  }
  return 0;
}

LmStatus open(void* rsrc1, void* rsrc2, LmOutputFn output, uintptr_t, void* user, void** out) {
  LmResource* r = nullptr;
  if (!out || !output) return SYNTH_E_INVALID_ARG;
  if (InitRsrcFunction(rsrc1, rsrc2, &r) != 0 || !r) return SYNTH_E_FAILED;
  const char* voice = nullptr;
  // The "voice" parameter is the path of the WAV file. Once fetched, it has to be released on each
  // way out, also when the allocation below fails.
  LmStatus st = paramc_ParamGet(r->paramStore, "voice", &voice, 0);
  if (lm_Failed(st) || !voice) return SYNTH_E_FAILED;
  auto* s = new (std::nothrow) Synth{};
  if (!s) {
    paramc_ParamRelease(r->paramStore, voice);
    return SYNTH_E_NO_MEMORY;
  }
  bool ok = synth_LoadWav(voice, &s->pcm, &s->count, &s->rate);
  paramc_ParamRelease(r->paramStore, voice);
  if (!ok) {
    // synth_LoadWav leaves no buffer behind when it fails, so only the struct has to go.
    delete s;
    return SYNTH_E_FAILED;
  }
  s->output = output;
  s->user = user;
  s->paramStore = r->paramStore;
  std::memcpy(s->param, kDefaults, sizeof s->param);
  *out = s;
  return 0;
}

LmStatus close(void* instance) {
  auto* s = static_cast<Synth*>(instance);
  if (!s) return 0;
  std::free(s->pcm);
  delete s;
  return 0;
}

LmStatus getParam(void* instance, LmParam* p) {
  auto* s = static_cast<Synth*>(instance);
  if (!s || !p || p->id >= SYNTH_PARAMS) return SYNTH_E_INVALID_ARG;
  p->value = s->param[p->id];
  return 0;
}
// Stores the value as given; a new volume takes effect at the next toPcm.
LmStatus setParam(void* instance, LmParam* p) {
  auto* s = static_cast<Synth*>(instance);
  if (!s || !p || p->id >= SYNTH_PARAMS) return SYNTH_E_INVALID_ARG;
  s->param[p->id] = p->value;
  return 0;
}
LmStatus resetParam(void* instance, uint32_t id) {
  auto* s = static_cast<Synth*>(instance);
  if (!s || id >= SYNTH_PARAMS) return SYNTH_E_INVALID_ARG;
  s->param[id] = kDefaults[id];
  return 0;
}
LmStatus resetParams(void* instance) {
  auto* s = static_cast<Synth*>(instance);
  if (!s) return SYNTH_E_INVALID_ARG;
  std::memcpy(s->param, kDefaults, sizeof s->param);
  return 0;
}

// Builds the PCM of the whole record first, then scales it, then sends it. A segment refused
// halfway therefore leaves the callback without any output.
LmStatus toPcm(void* instance, LdrRecord* rec) {
  auto* s = static_cast<Synth*>(instance);
  if (!s || !rec) return SYNTH_E_INVALID_ARG;
  LdrChannel *segCh = channel(rec, LDR_CH_SEGMENT), *subCh = channel(rec, US_CH_HALF_PHONE),
             *mkCh = channel(rec, LDR_CH_MARKER);
  if (!segCh || !subCh) return SYNTH_E_FAILED;
  const auto* seg = static_cast<const UsSegment*>(segCh->data);
  const auto* sub = static_cast<const UsHalfPhone*>(subCh->data);
  const auto* markers = mkCh ? static_cast<const LdrMarker*>(mkCh->data) : nullptr;
  const uint32_t markerCount = mkCh ? mkCh->used : 0;
  std::vector<int16_t> pcm;
  std::vector<Mark> marks;
  bool joined = false;   // the next segment overlaps the PCM before it
  for (uint32_t i = 0; i < segCh->used; ++i) {
    const UsSegment& g = seg[i];
    // The sum is taken in 64 bits, since two 32-bit values could wrap round and pass the check.
    if (uint64_t(g.start) + g.length > s->count) return SYNTH_E_FAILED;   // past the recording
    // The pause is in milliseconds and comes before its segment: 20 gives 320 zero samples. The
    // segment then starts without a fade, as there is no voice to overlap.
    if (g.pause > 0) {
      pcm.insert(pcm.end(), size_t(g.pause) * SYNTH_RATE / 1000, 0);
      joined = false;
    }
    const uint64_t n = to16k(s, g.length);
    uint64_t fade = joined ? SYNTH_FADE : 0;
    // The overlap can be no longer than the new segment or the PCM already there; otherwise base
    // would fall below zero or the fade would never reach full weight.
    if (fade > n) fade = n;
    if (fade > pcm.size()) fade = pcm.size();
    // Output position of the segment's first sample: after 800 samples and with a fade of 64 it is
    // 736. Marker positions count from here too.
    const uint64_t base = pcm.size() - fade;
    // Half-phone starts, with their markers.
    uint64_t offset = 0;
    // subOffset is a byte offset into the half-phone channel, so it is divided down to an entry
    // index.
    const uint32_t first = g.subOffset / sizeof(UsHalfPhone);
    for (uint32_t k = first; k < first + g.subCount && k < subCh->used; ++k) {
      for (uint32_t m = sub[k].markerPos; m < uint32_t(sub[k].markerPos) + sub[k].markerCount && m < markerCount; ++m)
        marks.push_back({base + to16k(s, offset), m});
      // Durations add up in recorded samples and are converted as a sum, so rounding errors don't
      // pile up from one half-phone to the next.
      offset += sub[k].duration;
    }
    for (uint64_t j = 0; j < n; ++j) {
      int16_t v = at16k(s, g.start, j);
      if (j < fade) {
        // The weight of the new segment rises from near 0 to near 1; the half-sample shift makes
        // the curve symmetric. Both weights add up to 1, so the mix stays within 16 bits.
        double w = 0.5 - 0.5 * std::cos(M_PI * (double(j) + 0.5) / double(fade));
        int16_t& o = pcm[base + j];
        o = int16_t(std::lround(o * (1 - w) + v * w));
      } else {
        pcm.push_back(v);
      }
    }
    joined = true;
  }
  // Pauses on segments only lie before them; silence at the very end comes from the last
  // half-phone.
  if (segCh->used > 0 && subCh->used > 0 && sub[subCh->used - 1].pause > 0)
    pcm.insert(pcm.end(), size_t(sub[subCh->used - 1].pause) * SYNTH_RATE / 1000, 0);
  if (s->param[SYNTH_ID_VOLUME] != 100)
    for (int16_t& v : pcm) {
      // Limits instead of wrapping: 20000 at 200 percent would be 40000 and becomes 32767.
      long x = std::lround(double(v) * s->param[SYNTH_ID_VOLUME] / 100.0);
      v = int16_t(x > 32767 ? 32767 : x < -32768 ? -32768 : x);
    }
  return emit(s, pcm, marks, markers);
}

// With empty PCM and all positions at 0, emit sends the markers in its first pass and no samples.
// A record without markers counts as success.
LmStatus flushMarkers(void* instance, LdrRecord* rec) {
  auto* s = static_cast<Synth*>(instance);
  if (!s || !rec) return SYNTH_E_INVALID_ARG;
  LdrChannel* mk = channel(rec, LDR_CH_MARKER);
  if (!mk) return 0;
  std::vector<Mark> marks;
  for (uint32_t m = 0; m < mk->used; ++m) marks.push_back({0, m});
  return emit(s, {}, marks, static_cast<const LdrMarker*>(mk->data));
}

LmStatus reopen(void* instance) { return instance ? 0 : SYNTH_E_INVALID_ARG; }
LmStatus takeStore(void* instance, void* store) {
  auto* s = static_cast<Synth*>(instance);
  if (!s) return SYNTH_E_INVALID_ARG;
  s->paramStore = store;
  return 0;
}

}  // namespace

// Reads the whole file and walks its chunks until the data chunk. The outputs count only when it
// returns true; the caller then owns *samples and releases it with free.
bool synth_LoadWav(const char* path, int16_t** samples, uint32_t* count, uint32_t* rate) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::vector<uint8_t> b;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  auto u32 = [&](size_t o) { return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24; };
  auto u16 = [&](size_t o) { return uint16_t(b[o] | b[o + 1] << 8); };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
  uint32_t r = 0;
  bool fmt = false;
  for (size_t o = 12; o + 8 <= b.size();) {
    uint32_t size = u32(o + 4);
    // A chunk that claims more bytes than the file has left is refused, which also keeps the copy
    // below in range.
    if (size > b.size() - o - 8) return false;
    if (std::memcmp(b.data() + o, "fmt ", 4) == 0 && size >= 16) {
      // Accepts plain PCM (format 1), one channel and 16 bits. The data chunk is taken only after
      // this one, since the rate comes from here.
      if (u16(o + 8) != 1 || u16(o + 10) != 1 || u16(o + 22) != 16) return false;
      r = u32(o + 12);
      fmt = true;
    } else if (std::memcmp(b.data() + o, "data", 4) == 0 && fmt && r > 0) {
      *count = size / 2;
      *rate = r;
      *samples = static_cast<int16_t*>(std::malloc(size_t(*count) * 2 + 2));
      // The two extra bytes keep the request above zero for an empty data chunk, so null can only
      // mean that memory ran out.
      if (!*samples) return false;
      std::memcpy(*samples, b.data() + o + 8, size_t(*count) * 2);
      return true;
    }
    // RIFF pads chunks to an even length: a size of 5 moves on by 14 bytes.
    o += 8 + size + (size & 1);
  }
  return false;
}

extern "C" LmStatus synth_GetInterface(uint32_t version, const void** outTable) {
  static const LmSynthInterface table = [] {
    LmSynthInterface t{};
    t.Open = &open;
    t.Close = &close;
    t.GetParam = &getParam;
    t.SetParam = &setParam;
    t.ResetParam = &resetParam;
    t.ResetParams = &resetParams;
    t.ToPcm = &toPcm;
    t.FlushMarkers = &flushMarkers;
    t.Reopen = &reopen;
    t.TakeParamStore = &takeStore;
    return t;
  }();
  // Only the low byte of the version is compared, and 0 and 1 are accepted.
  if ((version & 0xFF) > 1 || !outTable) return SYNTH_E_INVALID_ARG;
  *outTable = &table;
  return 0;
}
