// The voice database built into the module, opened once.
#include "vf.h"

// Embeds the voice file in read-only data at build time and opens it on the first call of
// vf_Voice; later calls return the same database, or null again if that opening failed.
asm(".section .rodata\n"
    ".balign 16\n"
    ".type vf_voiceBlob, @object\n"
    "vf_voiceBlob:\n"
    ".incbin \"" VF_VOICE_FILE "\"\n"
    "vf_voiceBlobEnd:\n"
    ".previous\n");
extern "C" const uint8_t vf_voiceBlob[];
extern "C" const uint8_t vf_voiceBlobEnd[];

const VoiceDb* vf_Voice() {
  static VoiceDb db;
  static const bool ok =
      vdb_Open(vf_voiceBlob, static_cast<size_t>(vf_voiceBlobEnd - vf_voiceBlob), &db) == 0;
  return ok ? &db : nullptr;
}
