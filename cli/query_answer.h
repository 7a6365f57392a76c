// One query of the command line and its report, for the plain query and
// for --wait, which asks again until nobody holds the paths.
#pragma once

#include <atomic>
#include <cstdint>

#include "cli/options.h"
#include "engine/query_run.h"

namespace quarrow::cli {

struct QueryAnswer {
  QueryOutcome outcome;
  uint32_t totalMs = 0;
  int exitCode = 0;  // what the run exits with when this answer is the last
};

// Runs the query of options with its own time-out and cancel flag.
QueryAnswer AskQuery(const Options& options, uint32_t timeoutMs, std::atomic<int32_t>* cancelFlag);

// Writes the text report or the JSON document of the answer (or, with no
// usable path, every reason as text) and releases its owners.
void WriteQueryAnswer(const Options& options, QueryAnswer& answer);

}  // namespace quarrow::cli
