// The client through which stage D reaches its embedded text normaliser: the normaliser opened
// through the broker, the feed that hands it text with markers (splicing the strings of id-36
// markers into the text), and the collection of its output chunks.
#pragma once

#include "lm/module.h"
#include "markers.h"
#include "services.h"

namespace em {

// The normaliser's text source: a buffer source that also splices marker strings in.
class Feed : public BufferTextSource {
 public:
  // Stage D's feed: text and its markers (taken over), counted from base. continuation != 0:
  // more text follows, so the feed never reports its end.
  void feed(uint32_t length, const uint8_t* text, uintptr_t continuation, MarkerList* markers,
            uint32_t base);
  int read(uint8_t* buffer, uint32_t* room, MarkerList* markers) override;
  uint32_t position() const override { return BufferTextSource::position() + spliced_; }
  void release() {
    markers().releaseAll();
    byte_.releaseAll();
  }

 private:
  void spliceFrom(Node* marker);
  MarkerList byte_;               // markers of the byte being read
  uint32_t spliceLeft_ = 0;
  const char* splice_ = nullptr;
  uint8_t held_ = 0;
  uint32_t spliced_ = 0;
};

// Output request of collect.
struct CollectRequest {
  uint32_t length;      // out: bytes of text
  uint16_t capacity;    // of both buffers
  uint8_t* text;
  uint8_t* annot;
  MarkerList* markers;  // the collected markers, positions from the start of the text
};

inline constexpr uint16_t kClientBufferSize = 1280;

struct StdppClient {
  PpSpecificResource own;   // given to the text normaliser: kind 1
  int32_t openState;        // 1 open, 0 not yet, -1 creation failed
  void* instance;
  void* broker;
  void* aux;
  void* heap;
  void* hostUser;
  PpSpecificResource host;
  const LmPpInterface* table;
  Feed* feed;
  uint8_t* textOut;
  uint8_t* annotOut;
  uint16_t outSize;
  uint32_t outOffset;
};

// Null only when its memory cannot be had. Without needNormaliser the client opens no
// normaliser and is ready at once (a stage D that does not normalise needs none).
StdppClient* clientCreate(void* rsrc1, void* rsrc2, const PpSpecificResource* spec, void* user,
                          bool needNormaliser);
void clientDestroy(StdppClient* client);

// Stage D's operations: 0 or the inner results.
int clientFeed(StdppClient* c, uint32_t length, const uint8_t* text, uintptr_t continuation,
               MarkerList* markers, uint32_t base);
int clientReset(StdppClient* c, bool all);
int clientSetReadMode(StdppClient* c, int32_t mode);
int clientCollect(StdppClient* c, CollectRequest* r);

// The functions the text normaliser calls.
LmStatus clientReadInput(void* user, uint32_t* length, char* buffer, LmMarkerNode** chain);
LmStatus clientGiveBack(void* user, uint32_t length, const char* text);
LmStatus clientThird(void* user, uintptr_t w1, uintptr_t w2, uintptr_t w3);

}  // namespace em
