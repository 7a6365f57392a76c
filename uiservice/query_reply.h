// The path-list reading and the JSON text of query results: pure logic,
// shared by the query and state commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/owner_model.h"
#include "engine/process_facts.h"
#include "engine/query_run.h"

namespace quarrow::ui {

inline constexpr std::size_t kMaxPathEntries = 64;

// Appends the entries of the page's path text to list: pieces between ';',
// CR and LF, trimmed of blanks and tabs; empty pieces and exact repeats
// (paths are case-sensitive) are skipped; beyond 64 entries the rest is
// dropped.
void SplitPathList(std::string_view text, std::vector<std::string>& list);

std::string OwnerJson(const LockOwner& owner);
// The same with start times formatted through a cache shared by the
// records of one reply (holders of a busy volume share a few hundred).
std::string OwnerJson(const LockOwner& owner, LocalTimeTexts& startTimes);
std::string StatsJson(const QueryStats& stats, uint32_t totalMs);

// The members has, error, paths, owners, stats and ownerCount, in this order.
// The owners array puts each owner on a line of its own; nothing else in
// the payload breaks a line.
std::string ResultPayload(bool has, std::string_view error, const std::vector<std::string>& paths,
                          const OwnerList& owners, const QueryStats& stats, uint32_t totalMs);
// The same members appended to payload (after a comma when it is not
// empty), so a long reply is written once, in place.
void AppendResultPayload(std::string& payload, bool has, std::string_view error,
                         const std::vector<std::string>& paths, const OwnerList& owners, const QueryStats& stats,
                         uint32_t totalMs);

// The paths that could not be resolved: [{"path","code","message"}, ...].
std::string FailuresJson(const std::vector<PathFailure>& failures);

// The members of a refused query: error, empty paths and owners, zero stats,
// ownerCount 0 and finally has false.
std::string RefusedPayload(std::string_view error);

}  // namespace quarrow::ui
