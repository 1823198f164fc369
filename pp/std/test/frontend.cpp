/*
 * Runs raw text through the normaliser in pp and then the phonetic module, both on one engine. The
 * constructor registers and opens the phonetic module and leaves g2pObject_ null on failure, so
 * check ready before run. run opens the normaliser on first use and keeps it open for later texts.
 * The destructor closes the normaliser first, then the phonetic object, then gives back its
 * interface.
 */
#include "frontend.h"

#include "coresvc/host.h"
#include "hostlib/records.h"
#include "ifbroker/host.h"
#include "support.h"

namespace stdpp_test {

FrontEnd::FrontEnd() {
  void* broker = pp.engine.broker();
  ifbroker_AddModule(broker, "g2p/phonetics_zh", STDPP_G2P_MODULE, "g2p_GetInterface");
  void* aux = nullptr;
  const void* table = nullptr;
  if (lm_Failed(brk_InterfaceQuery(broker, "g2p/phonetics_zh", 1, &aux, &table)) || !table) return;
  g2p_ = static_cast<const LmG2pInterface*>(table);
  if (lm_Failed(g2p_->ObjOpen(nullptr, nullptr, pp.engine.rsrc1(), pp.engine.rsrc2(), &g2pObject_)))
    g2pObject_ = nullptr;
}

FrontEnd::~FrontEnd() {
  pp.close();
  if (g2pObject_) g2p_->ObjClose(g2pObject_);
  if (g2p_) brk_InterfaceRelease(pp.engine.broker(), g2p_);
}

size_t FrontEnd::peakHeapBytes() { return coresvc_HeapPeakBytes(pp.engine.heap()); }

LmStatus FrontEnd::run(const std::string& bytes, uint32_t piece, std::vector<std::string>* phones,
                       std::vector<std::string>* texts) {
  pp.input.bytes = bytes;
  pp.input.pos = 0;
  pp.input.piece = piece;
  if (!pp.inst) {
    LmStatus s = pp.open();
    if (s) return s;
  }
  // Pauses use up guard steps too, so a read that never ends returns LM_PP_E_FAILED instead of
  // hanging.
  for (unsigned guard = 0; guard < 100000; ++guard) {
    LmStatus s = pp.getMessage();
    if (s == LM_INPUT_NONE_NOW) continue;
    if (s != 0) return s;
    LdrRecord* work = nullptr;
    if (ldr_Create(0, pp.engine.heap(), &work)) return LM_PP_E_INTERNAL;
    // TranscribeTTS gets a record of its own, so pp.rec still holds the normaliser's text for
    // showChannel.
    s = host::copyChunkChannels(pp.rec, work);
    if (s == 0) s = g2p_->TranscribeTTS(g2pObject_, work);
    if (lm_Succeeded(s)) {
      phones->push_back(host::channelBytes(work, LDR_CH_PHONE));
      if (texts) texts->push_back(showChannel(pp.rec, LDR_CH_TEXT));
    }
    ldr_Free(work);
    if (lm_Failed(s)) return s;
  }
  return LM_PP_E_FAILED;
}

}  // namespace stdpp_test
