// The query run: resolve paths to targets, probe every file and directory
// with the per-file view, run the handle view when needed, sort, decide.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/owner_model.h"
#include "engine/query_context.h"
#include "engine/query_target.h"

namespace quarrow {

struct ResolvedPath {
  int32_t kind = 0;       // kTargetFile/Directory/Volume, or 0 on failure
  std::string fullPath;   // canonical full path on success
  int error = 0;          // the engine's error code on failure (engine/error_codes.h)
  std::string message;    // the user-facing message on failure
  platform::FileIdentity id;  // the object the path reached
  bool deleted = false;       // it has no name left (fullPath ends in " (deleted)")
};

// Asks the kernel what the path reaches, exactly as given (relative to the
// current directory; symbolic links and ".." in the kernel's order). Only
// when that does not exist are blanks and one pair of quotes around it
// trimmed and the rest tried. The full path is the object's canonical name.
// The file-system calls run on a worker thread so that a path on a hung
// mount cannot stall the caller: the wait ends after the handle time-out
// of control (8000 ms when it is 0 or there is no control) or when its
// cancel flag becomes 1, and the path then fails with "无法访问路径（错误
// %d）：%ls" (ETIMEDOUT, or ECANCELED after a cancel).
ResolvedPath ResolveQueryPath(std::string_view input, const QueryControl* control,
                              std::size_t fullPathCapacity = kPathBufferUnits,
                              std::size_t messageCapacity = kMessageBufferUnits);
// The same with the deadline given (the query's, shared by its paths).
ResolvedPath ResolveQueryPathBy(std::string_view input, const QueryControl* control,
                                std::chrono::steady_clock::time_point deadline,
                                std::size_t fullPathCapacity = kPathBufferUnits,
                                std::size_t messageCapacity = kMessageBufferUnits);
// now + the control's time-out (8000 ms when it is 0 or there is none).
std::chrono::steady_clock::time_point ResolveDeadline(const QueryControl* control);

// The same without a control: bounded by 8000 ms.
ResolvedPath ResolveQueryPath(std::string_view input, std::size_t fullPathCapacity = kPathBufferUnits,
                              std::size_t messageCapacity = kMessageBufferUnits);

// Collapses repeated '/', drops a trailing '/' except for the root; cut to
// capacity - 1 UTF-16 units. Empty (nothing usable) for a capacity below 3
// or an empty path.
std::string NormalizePath(std::string_view path, std::size_t capacity = kPathBufferUnits);

// Probes one target with the per-file ("Restart Manager") view, through
// the query's usage index; the processes using it are added to owners with
// the per-file source bit (the query reads their facts and classifies them
// once, after both views). False (with errorCode and message) when the
// object cannot be examined.
bool ProbeRestartManager(QueryContext& context, const QueryTarget& target, OwnerList& owners, int* errorCode,
                         std::string* message, std::size_t messageCapacity);

// Stable order of the final list: records without file first, then by
// file (ordinal, case-sensitive), then by pid.
void SortOwners(OwnerList& owners);

// A path that could not be resolved, with its reason.
struct PathFailure {
  std::string path;  // as it was given
  int error = 0;
  std::string message;
};

// Everything one query answers.
struct QueryOutcome {
  bool ok = false;
  int errorCode = 0;
  std::string message;
  std::vector<std::string> paths;     // the targets' paths, in the order given
  std::vector<PathFailure> failures;  // every path that failed, in the order given
  OwnerList owners;                   // sorted
  QueryStats stats;
  bool handleViewRan = false;         // the descriptor scan ran (its statistics mean something)
};

// The query entry of both faces: resolves each of the first 64 paths once
// (bounded by the control's time-out and cancel flag), finds every holder
// of every target, classifies them and decides.
QueryOutcome RunPathQuery(const std::vector<std::string>& paths, const QueryControl* control,
                          std::size_t messageCapacity = kMessageBufferUnits);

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
