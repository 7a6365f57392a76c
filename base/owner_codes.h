// The numbers a holder record and a query target carry. The text report,
// the JSON documents and the page all show or compare these values, so they
// never change.
#pragma once

#include <cstdint>

namespace quarrow {

// What kind of process holds an object (LockOwner::appType).
inline constexpr int32_t kAppUnknown = 0;
inline constexpr int32_t kAppMainWindow = 1;
inline constexpr int32_t kAppOtherWindow = 2;
inline constexpr int32_t kAppService = 3;
inline constexpr int32_t kAppExplorer = 4;
inline constexpr int32_t kAppConsole = 5;
inline constexpr int32_t kAppCritical = 1000;
inline constexpr int32_t kAppTypeOrdinary = 1001;
inline constexpr int32_t kAppTypeSystemOrService = 1002;

// What a query path reached (QueryTarget::kind, ResolvedPath::kind).
inline constexpr int32_t kTargetFile = 1;
inline constexpr int32_t kTargetDirectory = 2;
inline constexpr int32_t kTargetVolume = 3;  // on Linux: a mount point

}  // namespace quarrow
