// Stage E: cuts the normalised text of stage D into the chunks the host gets, writes inline
// marker sequences, closes and reopens text classes across chunks, gives every chunk its anchor
// and holds the marker mask.
#pragma once

#include "stage.h"

namespace em {

inline constexpr uint16_t kDefaultHostMask = 0xFFFD;
inline constexpr uint32_t kMaxMarkersPerWord = 250;

class OutputStage : public Stage {
 public:
  OutputStage();
  ~OutputStage() override;

  int Open(const void* const* table, void* const* users, uint32_t count) override;
  int Process(void* user, PoolBuffer** slots, uint32_t* slotCount, uint32_t maximum,
              MarkerList* markers, uint32_t offset) override;
  int Abort() override;
  int ResetAll() override;
  int AtEnd() override;
  int GetParam(uint32_t id, void** result, uint32_t* resultSize, AllocFn alloc,
               void* allocUser) override;
  int SetParam(uint32_t id, const void* value, uint32_t size) override;
  int SetChunkSize(uint16_t size) override;
  int ResetChunkSize() override;
  int GetChunkSize(uint16_t* size) override {
    *size = n_;
    return kOk;
  }
  int GetParam250(uint16_t* value) override {
    *value = 1;
    return kOk;
  }
  int SetMarkerMask(uint32_t mask) override {
    mask_ = uint16_t(mask);
    return kOk;
  }
  int ResetMarkerMask() override {
    mask_ = kDefaultHostMask;
    return kOk;
  }
  int GetMarkerMask(uint32_t* mask) override {
    *mask = mask_;
    return kOk;
  }

  // The chunk being built: text and annotation tiers at data + offset in the two slots.
  struct Chunk {
    uint8_t* text;
    uint8_t* annot;
    uint32_t t;      // bytes of text
    uint32_t room;   // bytes the slots hold behind the offset
    uint32_t k;      // the chunk size of this call
    uint32_t q;      // output position of the chunk's first byte
  };

 private:
  int startText();
  void endText();
  int resize(uint32_t size);
  // One pass of Process; 1 asks for another pass (a chunk that is not delivered).
  int build(void* user, PoolBuffer** slots, uint32_t* slotCount, uint32_t m, MarkerList* L,
            uint32_t o);
  int cut(Chunk& c, MarkerList* L, bool* lone);
  void keepPending(Chunk& c, uint32_t from, bool front);
  int buildAnchor(Chunk& c, MarkerList* L);
  void wordLimit(Chunk& c, MarkerList* L);
  void inlineSequences(Chunk& c, MarkerList* L);
  void classBorder(Chunk& c, MarkerList* L, bool hadText);
  void reopenClass(Chunk& c, MarkerList* L, bool openAtStart);
  void spellPrefix(Chunk& c, MarkerList* L, bool spellAtStart);
  // Inserts len bytes at text index i; markers after `after` in L (all when null) and every
  // pending marker move by len.
  bool insert(Chunk& c, uint32_t i, const uint8_t* bytes, uint32_t len, MarkerList* L,
              Node* after);
  void removeAt(Chunk& c, uint32_t i, uint32_t len, MarkerList* L);
  uint32_t sequenceLength(const Chunk& c, const Node* n) const;
  uint32_t sequence(const Chunk& c, const Node* n, uint8_t* out) const;

  NodeAllocFn nodeAlloc_ = nullptr;
  void* nodeUser_ = nullptr;
  ChainReleaseFn chainRelease_ = nullptr;
  void* releaseUser_ = nullptr;
  uint16_t mask_ = kDefaultHostMask;
  int32_t atEndFlag_ = 1;
  uint16_t n_ = 1024;
  uint8_t* workText_ = nullptr;
  uint8_t* workAnnot_ = nullptr;
  uint32_t workCap_ = 0;
  int32_t ended_ = 0;
  uint16_t pending_ = 0;
  uint32_t coveredStart_ = 0;
  uint32_t coveredEnd_ = 0;
  uint32_t chunkStart_ = 0;
  int32_t adjust_ = 0;
  uint32_t maxInputEnd_ = 0;
  MarkerList pendingList_;
  int32_t classMode_ = 1;
  int32_t readMode_ = kReadSentence;
  int32_t spell_ = 0;
  int32_t addrOpen_ = 0;
  int32_t classOpen_ = 0;
  char savedClass_[4] = {};
  uint8_t anchorTemplate_[4] = {1, 36, 0, 0};
};

}  // namespace em
