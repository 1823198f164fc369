/*
 * Turns a phone string record into a WAV file by way of the voice font module. speakRecord drives
 * the whole run: open() puts the synthesizer and its parameters in place and opens the font,
 * speak() has the font generate, and the samples come back through the output() callback into
 * pcm_, which writeWav() stores at the end. The order matters, since the callback needs an opened
 * object and the file is written from what has gathered by then.
 */
#include "speak.h"

#include <cstdio>
#include <fstream>

#include "ifbroker/host.h"
#include "synth/synth.h"

// The object is closed through the table, so the interface can be released only after it. Either
// step is skipped when open() did not get that far.
Speaker::~Speaker() {
  if (object_) table_->ObjClose(object_);
  if (table_) brk_InterfaceRelease(engine_.broker(), table_);
}

LmStatus Speaker::open(const PpHostOptions& o, std::string* why) {
  const std::string name = std::string("synth/") + SYNTH_CODER;
  ifbroker_RegisterEntry(engine_.broker(), name, &synth_GetInterface);
  ifbroker_SetTag(engine_.broker(), name, "VOICEFREQUENCY", std::to_string(SYNTH_RATE));
  engine_.setParam("coder", SYNTH_CODER);
  engine_.setParam("frequency", std::to_string(SYNTH_RATE));
  engine_.setParam("voice", o.recording);
  // Only logged by the voice font, but an engine gives every one of its parameters.
  engine_.setParam("langcode", "zh");
  engine_.setParam("reduction", "none");
  void* aux = nullptr;
  const void* table = nullptr;
  LmStatus s = brk_InterfaceQuery(engine_.broker(), o.voiceFont.c_str(), 1, &aux, &table);
  // A query may succeed and still hand over no table; that case gets an error status of its own so
  // that the caller sees a failure.
  if (lm_Failed(s) || !table) {
    *why = "cannot query " + o.voiceFont + " " + ifbroker_LastError(engine_.broker());
    return lm_Failed(s) ? s : LM_VF_E_MISSING_ARG;
  }
  table_ = static_cast<const LmVfInterface*>(table);
  callback_.output = &Speaker::output;
  // The font is handed this as the user word and the address of callback_, so the Speaker has to
  // stay where it is while the object is open.
  s = table_->ObjOpen(nullptr, nullptr, engine_.rsrc1(), engine_.rsrc2(), &callback_, this, &object_);
  if (lm_Failed(s)) {
    *why = "the voice font did not open (recording " + o.recording + ")";
    // Cleared so that the destructor does not close an object that never opened.
    object_ = nullptr;
  }
  return s;
}

LmStatus Speaker::speak(LdrRecord* rec) {
  LmStatus s = table_->GenPcm(object_, rec);
  return s == LM_VF_W_EMPTY_MSG || s == LM_US_E_EMPTY_MSG ? 0 : s;
}

LmStatus Speaker::output(void* user, uintptr_t kind, uintptr_t w2, uintptr_t w3, uintptr_t, uintptr_t) {
  auto* self = static_cast<Speaker*>(user);
  // For PCM, w2 is the address of 16-bit samples and w3 their number, not a byte count. The
  // samples are copied at once; other kinds are ignored with success.
  if (kind == SYNTH_OUT_PCM) {
    const auto* p = reinterpret_cast<const int16_t*>(w2);
    self->pcm_.insert(self->pcm_.end(), p, p + w3);
  }
  return 0;
}

double Speaker::seconds() const { return double(pcm_.size()) / SYNTH_RATE; }

bool Speaker::writeWav(const std::string& path) const {
  std::string h = "RIFF";
  // Appends the low n bytes of v, lowest first, whatever the byte order of the machine: le(16, 4)
  // gives 10 00 00 00 in hex.
  auto le = [&h](uint32_t v, int n) {
    for (int k = 0; k < n; ++k) h += char(v >> (8 * k));
  };
  const uint32_t bytes = uint32_t(pcm_.size() * 2);
  // The RIFF size leaves out its own first 8 bytes, so of the 44 header bytes 36 count. For 16000
  // samples that is 32000 bytes of data and a size of 32036.
  le(36 + bytes, 4);
  h += "WAVEfmt ";
  le(16, 4);
  le(1, 2);
  le(1, 2);
  le(SYNTH_RATE, 4);
  le(SYNTH_RATE * 2, 4);
  le(2, 2);
  le(16, 2);
  h += "data";
  le(bytes, 4);
  std::ofstream out(path, std::ios::binary);
  out.write(h.data(), std::streamsize(h.size()));
  out.write(reinterpret_cast<const char*>(pcm_.data()), std::streamsize(bytes));
  return bool(out);
}

int speakRecord(const PpHostOptions& o, host::Engine& engine, LdrRecord* rec) {
  Speaker speaker(engine);
  std::string why;
  LmStatus s = speaker.open(o, &why);
  if (lm_Succeeded(s)) s = speaker.speak(rec);
  if (lm_Failed(s)) {
    // why is filled by open() alone, so an empty one means that speaking failed.
    std::fprintf(stderr, "ttshost: %s (0x%08X)\n", why.empty() ? "the voice font failed" : why.c_str(), s);
    return 1;
  }
  if (!speaker.writeWav(o.wav)) {
    std::fprintf(stderr, "ttshost: cannot write %s\n", o.wav.c_str());
    return 1;
  }
  std::fprintf(stderr, "ttshost: %s: %.1f s of speech\n", o.wav.c_str(), speaker.seconds());
  return 0;
}
