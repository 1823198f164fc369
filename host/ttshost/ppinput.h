// The preprocessor side of ttshost: a read-input function that delivers a file in pieces, with
// "no input now" answers at chosen calls and, for kind 1, host marker chains; and the named
// objects of the host's object registry.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lm/module.h"

#ifndef TTSHOST_RECORDING
#define TTSHOST_RECORDING ""
#endif

struct PpHostOptions {
  uint32_t piece = 1024;            // most bytes one read-input call delivers
  std::set<unsigned> noInputAt;     // call numbers (from 1) answered "no input now"
  uint32_t inputKind = 0;           // 0 bytes; 1 bytes and host marker chains
  std::string hostMarkers;          // kind 1: "POSITION TYPE VALUE [TEXT]" lines
  std::string userDict;             // "WORD_DCTEG" from "WORD<TAB>READING" lines
  bool inet = false;                // register "INET"
  std::string audioFolder;          // register "AUDIO_FETCHER", confined to this folder
  bool frontEnd = false;            // chain every chunk into the phonetic module
  std::string phonetic = "g2p/phonetics_zh";
  std::string wav;                  // speak the phone strings into this WAV file
  std::string voiceFont = "vf/voicedata_zh";
  std::string recording = TTSHOST_RECORDING;   // the recording our synthesizer reads
};

// 1 the option was taken (value consumed), 0 not ours, -1 a bad value (message in *error).
int parsePpOption(const std::string& option, const std::string& value, PpHostOptions* o,
                  std::string* error);
// The option names of parsePpOption that take no value.
bool isPpFlag(const std::string& option, PpHostOptions* o);

struct HostMarkerLine {
  uint32_t position;
  uint32_t type;
  uint32_t value;
  std::string text;
};

class PpFeed {
 public:
  PpFeed(const PpHostOptions& options, void* heap) : options_(options), heap_(heap) {}
  void setBytes(std::string bytes) { bytes_ = std::move(bytes); }
  bool loadMarkers(const std::string& path, std::string* error);
  PpSpecificResource resource();
  unsigned calls() const { return calls_; }
  const std::string& givenBack() const { return givenBack_; }

 private:
  static LmStatus read(void* user, uint32_t* length, char* buffer);
  static LmStatus readMarkers(void* user, uint32_t* length, char* buffer, LmMarkerNode** chain);
  static LmStatus giveBack(void* user, uint32_t length, const char* bytes);
  LmMarkerNode* markersIn(size_t from, size_t to);

  PpHostOptions options_;
  void* heap_;
  std::string bytes_;
  size_t pos_ = 0;
  unsigned calls_ = 0;
  std::vector<HostMarkerLine> markers_;
  std::string givenBack_;
};

// The named objects a host offers: each is added to the registry only when asked for.
class NamedObjects {
 public:
  NamedObjects(void* registry, const PpHostOptions& options);
  bool load(std::string* error);
  // One line per object got more often than it was released ("" when all are back).
  std::string report() const;
  unsigned fetches() const { return fetches_; }

  // "WORD_DCTEG" slot 13.
  static LmStatus lookup(LmResource* rsrc, const char* word, uint32_t* length, char* answer);
  // "INET" slots 4 and 5.
  static LmStatus inetOpen(void* rsrc1, void* rsrc2, LmSafeHandle* handle);
  static LmStatus inetClose(uintptr_t h0, uintptr_t h1);
  // "AUDIO_FETCHER" slot 7.
  static LmStatus fetch(void* word2, void* word3, const char* file, uintptr_t h0, uintptr_t h1,
                        uint32_t* result);
  // True when name is a plain relative path of a regular file inside folder.
  static bool insideFolder(const std::string& folder, const char* name, std::string* path);

 private:
  void* registry_;
  PpHostOptions options_;
  std::map<std::string, std::string> dictionary_;
  LmUserDictInterface dictIface_{};
  LmInetInterface inetIface_{};
  LmAudioFetcherInterface fetchIface_{};
  LmNamedObject dict_{}, inet_{}, fetcher_{};
  std::vector<std::string> names_;
  unsigned fetches_ = 0;
};
