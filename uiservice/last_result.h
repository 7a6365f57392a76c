// The service's memory of the last query, shared by the query, state and
// copytext commands. Every field is read and written only under
// LastResultLock(); nothing else is done while it is held.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/owner_model.h"

namespace quarrow::ui {

struct LastQueryResult {
  bool has = false;  // a query command has run since start-up
  std::string error;
  std::vector<std::string> paths;
  OwnerList owners;
  QueryStats stats;
  uint32_t totalMs = 0;
  std::string failuresJson;  // the "failures" member of the reply; empty for a refused query
};

LastQueryResult& KeptResult();
std::mutex& LastResultLock();

// Replaces the kept result with a refused query (has true, the message as
// error, everything else empty or zero).
void RecordRefusedQuery(std::string_view message);

}  // namespace quarrow::ui
