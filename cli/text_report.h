// The plain-text report of a query.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/owner_model.h"

namespace quarrow::cli {

struct QueryReport {
  const std::vector<std::string>* targetPaths = nullptr;  // resolved full paths, command-line order
  bool ok = false;
  std::string_view message;  // the query's message when it failed
  const OwnerList* owners = nullptr;
  const QueryStats* stats = nullptr;
  uint32_t totalMs = 0;
  bool includeHandles = false;  // prints the handle statistics line
  const std::vector<std::string>* failureMessages = nullptr;  // paths that could not be resolved
};

std::string QueryReportText(const QueryReport& report);

// The same text handed over in pieces of a few tens of KiB, in order, so a
// report of thousands of records never sits in memory whole.
void EmitQueryReport(const QueryReport& report, const std::function<void(std::string_view)>& emit);

// Records whose pid no earlier record has.
int32_t DistinctPidCount(const OwnerList& owners);

}  // namespace quarrow::cli
