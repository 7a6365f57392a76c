// The query run: resolve paths to targets, probe every file and directory
// with the per-file view, run the handle view when needed, sort, decide.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/owner_model.h"
#include "engine/query_target.h"
#include "platform/usage_index.h"

namespace quarrow {

struct ResolvedPath {
  int32_t kind = 0;       // kTargetFile/Directory/Volume, or 0 on failure
  std::string fullPath;   // canonical full path on success
  int error = 0;          // the designed error code on failure ("last error")
  std::string message;    // the designed message on failure
};

// Trims, unquotes, makes absolute, checks existence and canonicalises.
// The file-system calls run on a worker thread so that a path on a hung
// mount cannot stall the caller: the wait ends after the handle time-out
// of control (8000 ms when it is 0 or there is no control) or when its
// cancel flag becomes 1, and the path then fails with "无法访问路径（错误
// %d）：%ls" (ETIMEDOUT, or ECANCELED after a cancel).
ResolvedPath ResolveQueryPath(std::string_view input, const QueryControl* control,
                              std::size_t fullPathCapacity = kPathBufferUnits,
                              std::size_t messageCapacity = kMessageBufferUnits);
// The same without a control: bounded by 8000 ms.
ResolvedPath ResolveQueryPath(std::string_view input, std::size_t fullPathCapacity = kPathBufferUnits,
                              std::size_t messageCapacity = kMessageBufferUnits);

// Collapses repeated '/', drops a trailing '/' except for the root; cut to
// capacity - 1 UTF-16 units. Empty (the design's false) for a capacity
// below 3 or an empty path.
std::string NormalizePath(std::string_view path, std::size_t capacity = kPathBufferUnits);

// The per-file ("Restart Manager") view of one query run: its usage index
// is built at the first probe and serves every later probe of the run.
class UsageProbe {
 public:
  platform::UsageIndex& index() { return index_; }

 private:
  platform::UsageIndex index_;
};

// Probes one file or directory; the processes using it are added to owners
// with the per-file source bit, classified and completed with process
// facts. False (with errorCode and message) when the path itself cannot be
// examined.
bool ProbeRestartManager(UsageProbe& probe, const std::string& path, OwnerList& owners, int* errorCode,
                         std::string* message, std::size_t messageCapacity);

// Stable order of the final list: records without file first, then by
// file (ordinal, case-sensitive), then by pid.
void SortOwners(OwnerList& owners);

// Returns true on success; owners then holds the sorted findings (also
// after a cancellation or a time-out).
bool RunLockQuery(const std::vector<std::string>& paths, const QueryControl* control, OwnerList& owners,
                  int* errorCode, std::string* message, std::size_t messageCapacity, QueryStats& stats);

// The same for paths the caller has just resolved with ResolveQueryPath
// (failures included, in their order), so that no path is checked twice.
bool RunResolvedLockQuery(const std::vector<ResolvedPath>& resolved, const QueryControl* control,
                          OwnerList& owners, int* errorCode, std::string* message, std::size_t messageCapacity,
                          QueryStats& stats);

}  // namespace quarrow
