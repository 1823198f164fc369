// Linguistic data records built from bytes and printed in a readable escaped form.
#pragma once

#include <map>
#include <set>
#include <string>

#include "lm/ldr.h"

namespace host {

// The name of a named channel ("marker count"), or null.
const char* channelName(int32_t id);
// The id of a named channel; a space of the name may be written as '-' ("marker-count").
bool channelId(const std::string& name, int32_t* id);

// Replaces or adds channel id with the bytes as its content (used length = elements). The byte
// count must be a multiple of the element size (1 for unsized ids unless given).
LmStatus putChannel(LdrRecord* rec, int32_t id, const std::string& bytes, uint16_t elementSize = 0);

// Makes the record look like one chunk of a preprocessor around channel 6: a blank annotation
// channel 10 when absent, an anchor over the whole text in channel 18 when absent, and channel 12
// rebuilt from channel 18.
LmStatus addChunkChannels(LdrRecord* rec);

// The channels of one preprocessor chunk (6, 10, 12, 18 and 39, those present) copied into
// another record, as a module further down the chain gets them.
LmStatus copyChunkChannels(const LdrRecord* from, LdrRecord* to);
// The used elements of a channel as bytes ("" when it is absent).
std::string channelBytes(const LdrRecord* rec, int32_t id);

struct PrintOptions {
  std::string codepage;                    // e.g. "windows-936": show its characters decoded
  std::set<int32_t> only;                  // empty: every channel
  std::map<int32_t, uint16_t> elementSize; // sizes of channels made with an explicit size
};

// Bytes as text: printable ASCII as is, "\\" doubled, everything else "\xHH" (or the decoded
// character of the code page).
std::string escapeBytes(const std::string& bytes, const std::string& codepage = "");

std::string formatChannel(const LdrChannel& ch, const PrintOptions& options);
std::string formatRecord(const LdrRecord& rec, const PrintOptions& options);

}  // namespace host
