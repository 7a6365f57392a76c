/*
 * Hands on the usage text that the platform layer supplies.
 */
#include "cli/usage_text.h"

#include "platform/usage_flavour.h"

namespace quarrow::cli {

std::string_view UsageText() { return platform::CommandLineUsageText(); }

}  // namespace quarrow::cli
