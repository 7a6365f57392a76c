// The two JSON documents of the command line: a query and a termination.
// Each is one line without blanks, ended by a line feed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/owner_model.h"
#include "engine/process_end.h"
#include "engine/query_run.h"

namespace quarrow::cli {

// Members are only ever appended, so scripts written against an older
// document keep working: the last ones are "uninspected" in stats
// (processes that could not be looked into) and "failures" (every path
// that could not be resolved, with its code and message).
std::string QueryDocument(int exitCode, const std::vector<std::string>& paths, const OwnerList& owners,
                          const QueryStats& stats, uint32_t totalMs, std::string_view error,
                          const std::vector<PathFailure>* failures = nullptr);

// The same document handed over in pieces, in order: the records of a long
// list are written in slices on a few threads, and the whole document
// never sits in memory at once.
void EmitQueryDocument(int exitCode, const std::vector<std::string>& paths, const OwnerList& owners,
                       const QueryStats& stats, uint32_t totalMs, std::string_view error,
                       const std::vector<PathFailure>* failures, const std::function<void(std::string_view)>& emit);

std::string TerminationDocument(uint32_t pid, bool ok, std::string_view error);

// --end-pid: the request, every step taken, the result and the step that
// ended the process ("" when none did).
std::string EndDocument(uint32_t pid, const EndRequest& request, const EndOutcome& outcome, int exitCode);

}  // namespace quarrow::cli
