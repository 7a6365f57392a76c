// The kernel road's side of platform::RoadTakenName.
#pragma once

namespace quarrow::platform::detail {

void NoteKernelRoadTaken();

}  // namespace quarrow::platform::detail
