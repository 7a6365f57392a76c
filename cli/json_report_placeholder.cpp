// Temporary placeholder until the JSON documents land.
#include "cli/json_report.h"

namespace quarrow::cli {

std::string QueryDocument(int, const std::vector<std::string>&, const OwnerList&, const QueryStats&, uint32_t,
                          std::string_view) {
  return "{}\n";
}
std::string TerminationDocument(uint32_t, bool, std::string_view) { return "{}\n"; }

}  // namespace quarrow::cli
