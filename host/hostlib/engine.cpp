/*
 * Bundles the services a module needs and publishes them as one resource record behind a pair of
 * handle words. The constructor creates the services first, because the record copies their
 * handles. Modules reach them through rsrc1 and rsrc2, while the host uses the accessors.
 * Destruction withdraws the pair first, then takes down the broker before the services its modules
 * use.
 */
#include "hostlib/engine.h"

#include "coresvc/host.h"
#include "ifbroker/host.h"

namespace host {

Engine::Engine(Logger* logger)
    : heap_(coresvc_HeapCreate()),
      params_(coresvc_ParamStoreCreate()),
      objects_(coresvc_RegistryCreate()),
      broker_(ifbroker_Create()) {
  LmResource record{};
  record.heap = heap_;
  record.broker = broker_;
  record.logger = logger ? logger->record() : nullptr;
  record.paramStore = params_;
  record.objects = objects_;
  coresvc_ResourceCreate(&record, &rsrc1_, &rsrc2_);
}

Engine::~Engine() {
  coresvc_ResourceDestroy(rsrc1_);
  ifbroker_Destroy(broker_);   // unloads the modules before their heap goes
  coresvc_RegistryDestroy(objects_);
  coresvc_ParamStoreDestroy(params_);
  coresvc_HeapDestroy(heap_);
}

bool Engine::loadConfig(const std::string& path, std::string* error) {
  return ifbroker_LoadConfig(broker_, path, error);
}

LmStatus Engine::setParam(const std::string& key, const std::string& value) {
  // The length counts the NUL: "lan" is passed as 4, of which ParamSet reads at most 3 characters.
  // An empty value passes 1, not 0, since 0 would mean an unstated length.
  return paramc_ParamSet(params_, key.c_str(), value.c_str(), uint32_t(value.size() + 1));
}

std::string Engine::leakReport() const {
  std::string report;
  // Zero counts add no line, so an empty report means that nothing is left over.
  auto line = [&](size_t n, const std::string& what) {
    if (n) report += std::to_string(n) + " " + what + "\n";
  };
  line(coresvc_HeapLiveBlocks(heap_),
       "heap block(s) still live (" + std::to_string(coresvc_HeapLiveBytes(heap_)) + " bytes)");
  line(coresvc_HeapBadFrees(heap_), "free(s) of blocks not from the heap");
  line(coresvc_ParamOutstanding(params_), "parameter text(s) not given back");
  line(ifbroker_LiveTags(broker_), "tag text(s) not given back");
  line(ifbroker_LiveInterfaces(broker_), "interface(s) not released");
  return report;
}

}  // namespace host
