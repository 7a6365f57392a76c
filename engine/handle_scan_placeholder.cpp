// Temporary placeholder until the handle view lands: it reports itself
// unavailable and finds nothing.
#include "engine/handle_scan.h"

namespace quarrow {

void ScanSystemHandles(const std::vector<QueryTarget>& targets, uint32_t, std::atomic<int32_t>*, OwnerList&,
                       QueryStats& stats) {
  if (targets.empty()) return;
  stats.unavailable = true;
}

}  // namespace quarrow
