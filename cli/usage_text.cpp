#include "cli/usage_text.h"

#include "base/messages.h"

namespace quarrow::cli {

std::string_view UsageText() { return messages::CommandLineUsage(); }

}  // namespace quarrow::cli
