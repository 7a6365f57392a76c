#include "uiservice/last_result.h"

namespace quarrow::ui {

// Both live as long as the process, never destroyed: a query thread that
// the window left running when it exits may still store its result while
// static objects are being torn down.
LastQueryResult& KeptResult() {
  static LastQueryResult* const result = new LastQueryResult;
  return *result;
}

std::mutex& LastResultLock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

void RecordRefusedQuery(std::string_view message) {
  std::string error(message);
  const std::lock_guard<std::mutex> guard(LastResultLock());
  LastQueryResult& kept = KeptResult();
  ClearOwners(kept.owners);
  kept.stats = QueryStats{};
  kept.paths.clear();
  kept.has = true;
  kept.error = std::move(error);
  kept.totalMs = 0;
  kept.failuresJson.clear();
}

}  // namespace quarrow::ui
