#include "platform/usage_flavour.h"

#include "base/messages.h"

namespace quarrow::platform {

std::string_view CommandLineUsageText() { return messages::CommandLineUsageWindows(); }

}  // namespace quarrow::platform
