// The handle view: one scan of every open descriptor of every process,
// matched against the targets, on a worker thread under an overall time-out
// and the query's cancel flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/owner_model.h"
#include "engine/query_target.h"

namespace quarrow::platform {
struct WalkFocus;
}

namespace quarrow {

// timeoutMs 0 means 8000. Findings are merged into owners with the
// handle-view source bit; the handle counters and timedOut/unavailable of
// stats are filled. Does nothing for no targets. With progress, the counts
// so far are published there while the scan runs. holderFound, when given,
// is called once per process as soon as its findings are in, on the
// scan's threads; a scan that timed out may still call it after the
// return, so it must own what it uses, and it must not throw.
void ScanSystemHandles(const std::vector<QueryTarget>& targets, uint32_t timeoutMs,
                       std::atomic<int32_t>* cancelFlag, OwnerList& owners, QueryStats& stats,
                       QueryProgress* progress = nullptr, std::function<void(uint32_t pid)> holderFound = {});

// The focus the scan of targets will ask the kernel walk for, told before
// the scan starts (platform::KernelRoadPreload::Aim); false when the scan
// will not narrow its walk, or only the scan itself can tell (a target
// whose identity is not known yet).
bool ScanFocusAhead(const std::vector<QueryTarget>& targets, platform::WalkFocus& focus);

}  // namespace quarrow
