// Which road the environment asks for, and which one the last walk took.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/linux/road_taken.h"
#include "platform/scan_road.h"

namespace quarrow::platform {

namespace {

std::atomic<bool> gLastWalkInKernel{false};

}  // namespace

bool KernelRoadWanted() {
  const char* road = std::getenv("QUARROW_ROAD");
  return road == nullptr || std::strcmp(road, "proc") != 0;
}

const char* RoadTakenName() { return gLastWalkInKernel.load() ? "bpf" : "proc"; }

void NoteProcRoadTaken() { gLastWalkInKernel.store(false); }

namespace detail {

void NoteKernelRoadTaken() { gLastWalkInKernel.store(true); }

}  // namespace detail

}  // namespace quarrow::platform
