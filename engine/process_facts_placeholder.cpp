// Temporary placeholder until process facts and labels land.
#include "engine/process_facts.h"

namespace quarrow {

void FillProcessFacts(uint32_t, LockOwner&) {}
std::string_view AppTypeLabel(int32_t) { return ""; }
std::string_view SourceLabel(uint32_t) { return ""; }
std::string AccessMaskText(uint32_t, std::size_t) { return {}; }
std::string FormatLocalTime(uint64_t, std::size_t) { return {}; }

}  // namespace quarrow
