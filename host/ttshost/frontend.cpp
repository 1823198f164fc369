/*
 * Pulls normalised text chunks from one module session, copies each into a fresh record, has the
 * phonetic session transcribe it and prints the phone string. With speech built in and a WAV path
 * given, the same working record then goes to the speaker, which gathers the audio until it is
 * written at the end. The feed must be attached and both sessions opened before the loop. Failures
 * on a single chunk are remembered in the result while later chunks still run; a failing
 * GetMessage ends the loop.
 */
#include "frontend.h"

#include <cstdio>
#include <string>

#include "hostlib/records.h"
#include "hostlib/session.h"
#ifdef TTSHOST_SPEAK
#include "speak.h"
#endif

namespace {

std::string code(LmStatus s) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", s);
  return text;
}

}  // namespace

int runFrontEnd(const Options& o, host::Engine& engine, PpFeed& feed, LdrRecord* rec) {
  host::Session pp(engine, host::ModuleKind::Pp);
  host::Session g2p(engine, host::ModuleKind::G2p);
  pp.setPpResource(feed.resource(), &feed);
  std::string why;
  LmStatus s = pp.open(o.interface, o.version, &why);
  // The second open runs only if the first succeeded, and s holds the status of whichever failed,
  // so one message serves both.
  if (lm_Failed(s) || lm_Failed(s = g2p.open(o.pp.phonetic, 1, &why))) {
    std::fprintf(stderr, "ttshost: %s (%s)\n", why.c_str(), code(s).c_str());
    return 1;
  }
#ifdef TTSHOST_SPEAK
  Speaker speaker(engine);
  if (!o.pp.wav.empty() && lm_Failed(s = speaker.open(o.pp, &why))) {
    std::fprintf(stderr, "ttshost: %s (%s)\n", why.c_str(), code(s).c_str());
    return 1;
  }
#else
  if (!o.pp.wav.empty()) {
    std::fprintf(stderr, "ttshost: this build has no voice font\n");
    return 1;
  }
#endif
  for (const auto& p : o.setParams) {
    LmParam param = makeParam(p);
    s = pp.setParam(&param, &why);
    if (lm_Failed(s)) {
      std::fprintf(stderr, "ttshost: setparam %u: %s\n", p.id, code(s).c_str());
      return 1;
    }
  }
  int result = 0;
  unsigned chunk = 0;
  for (;;) {
    s = pp.callSlot(12, rec, &why);
    if (s == LM_INPUT_NONE_NOW) continue;   // the feed answers again on a later call
    if (s != 0) {
      // LM_PP_E_NO_MORE_CHUNKS counts as a failure status but is an ordinary end of input, so it
      // leaves the result at 0.
      if (lm_Failed(s) && s != LM_PP_E_NO_MORE_CHUNKS) {
        std::fprintf(stderr, "ttshost: GetMessage failed after chunk %u: %s\n", chunk,
                     code(s).c_str());
        result = 1;
      }
      break;
    }
    ++chunk;
    // The phonetic module works on its own record, which leaves rec as the normaliser filled it
    // for printing the text and for the next GetMessage.
    LdrRecord* work = nullptr;
    if (ldr_Create(0, engine.heap(), &work) != 0) {
      std::fprintf(stderr, "ttshost: no memory for a record\n");
      return 1;
    }
    s = host::copyChunkChannels(rec, work);
    if (s == 0) s = g2p.callSlot(13, work, &why);
    // Printed before the status is tested, so the text of a chunk that fails is still shown.
    if (!o.print.codepage.empty())
      std::printf("text %u: %s\n", chunk,
                  host::escapeBytes(host::channelBytes(rec, LDR_CH_TEXT), o.print.codepage).c_str());
    if (lm_Failed(s)) {
      std::fprintf(stderr, "ttshost: the phonetic module failed on chunk %u: %s\n", chunk,
                   code(s).c_str());
      result = 1;
    }
    std::printf("phones %u: %s\n", chunk, host::escapeBytes(host::channelBytes(work, LDR_CH_PHONE)).c_str());
#ifdef TTSHOST_SPEAK
    if (!o.pp.wav.empty() && lm_Succeeded(s)) {
      s = speaker.speak(work);
      if (lm_Failed(s)) {
        std::fprintf(stderr, "ttshost: the voice font failed on chunk %u: %s\n", chunk, code(s).c_str());
        result = 1;
      }
      if (chunk % 10 == 0) std::fprintf(stderr, "ttshost: %u chunks, %.1f s of speech\n", chunk, speaker.seconds());
    }
#endif
    ldr_Free(work);
  }
  if (lm_Failed(pp.close()) || lm_Failed(g2p.close())) result = 1;
#ifdef TTSHOST_SPEAK
  if (!o.pp.wav.empty()) {
    // Written even if some chunks failed; the file then holds the speech gathered from the others.
    if (!speaker.writeWav(o.pp.wav)) {
      std::fprintf(stderr, "ttshost: cannot write %s\n", o.pp.wav.c_str());
      result = 1;
    } else {
      std::fprintf(stderr, "ttshost: %s: %.1f s of speech from %u chunks\n", o.pp.wav.c_str(), speaker.seconds(), chunk);
    }
  }
#endif
  return result;
}
