// The two JSON documents of the command line: a query and a termination.
// Each is one line without blanks, ended by a line feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/owner_model.h"

namespace quarrow::cli {

std::string QueryDocument(int exitCode, const std::vector<std::string>& paths, const OwnerList& owners,
                          const QueryStats& stats, uint32_t totalMs, std::string_view error);

std::string TerminationDocument(uint32_t pid, bool ok, std::string_view error);

}  // namespace quarrow::cli
