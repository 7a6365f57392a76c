/*
 * Supplies the Windows wording and switches for the command-line usage text, the report and the
 * service label, taken from the message catalogue; it keeps no state of its own.
 */
#include "platform/usage_flavour.h"

#include "base/messages.h"

namespace quarrow::platform {

std::string_view CommandLineUsageText() { return messages::CommandLineUsageWindows(); }

ReportFlavour QueryReportFlavour() {
  return {.timingLine = messages::ReportTimingLineWindows(),
          .viewsUnavailableLine = messages::ReportHandleScanUnavailableWindows(),
          .documentSourceNames = true,
          .howLine = false};
}

std::string_view ServiceTypeLabel() { return messages::untranslated::AppTypeServiceWindows(); }

}  // namespace quarrow::platform
