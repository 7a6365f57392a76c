// How far a running query has come, for a face that shows progress while
// it waits. The query writes, any other thread may read at any time.
#pragma once

#include <atomic>
#include <cstdint>

namespace quarrow {

enum class QueryPhase : int32_t {
  kIdle = 0,
  kResolving = 1,       // checking the paths (a hung mount stalls here)
  kFileView = 2,        // the per-file view
  kDescriptorScan = 3,  // the descriptor scan of every process
  kFinishing = 4,       // reading the holders' facts, sorting
};

struct QueryProgress {
  std::atomic<int32_t> phase{0};
  // The descriptor scan's counts so far.
  std::atomic<int32_t> processes{0};
  std::atomic<int32_t> descriptors{0};
  std::atomic<int32_t> matched{0};

  void Start() {
    processes.store(0);
    descriptors.store(0);
    matched.store(0);
    phase.store(static_cast<int32_t>(QueryPhase::kResolving));
  }
  void Enter(QueryPhase next) { phase.store(static_cast<int32_t>(next)); }
  QueryPhase Phase() const { return static_cast<QueryPhase>(phase.load()); }
};

// Sets the phase when the query reports progress at all.
inline void EnterPhase(QueryProgress* progress, QueryPhase phase) {
  if (progress != nullptr) progress->Enter(phase);
}

}  // namespace quarrow
