#include "uiservice/last_result.h"

namespace quarrow::ui {

LastQueryResult& KeptResult() {
  static LastQueryResult result;
  return result;
}

std::mutex& LastResultLock() {
  static std::mutex lock;
  return lock;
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
