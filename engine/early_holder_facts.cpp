#include "engine/early_holder_facts.h"

#include <utility>

namespace quarrow {

void EarlyHolderFacts::Read(uint32_t pid) noexcept {
  try {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      if (readings_.count(pid) != 0) return;
    }
    Reading reading;
    reading.read = platform::ReadProcessFacts(pid, reading.facts);
    const std::lock_guard<std::mutex> guard(lock_);
    readings_.try_emplace(pid, std::move(reading));
  } catch (...) {
    // Out of memory: the holder is read with the others after the scan.
  }
}

const EarlyHolderFacts::Reading* EarlyHolderFacts::Find(uint32_t pid) const {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto found = readings_.find(pid);
  return found != readings_.end() ? &found->second : nullptr;
}

}  // namespace quarrow
