/*
 * Supplies the platform's wording for the usage report and command line by passing on texts from
 * the messages namespace, with two fixed flags beside them.
 */
#include "platform/usage_flavour.h"

#include "base/messages.h"

namespace quarrow::platform {

std::string_view CommandLineUsageText() { return messages::CommandLineUsage(); }

ReportFlavour QueryReportFlavour() {
  return {.timingLine = messages::ReportTimingLine(),
          .viewsUnavailableLine = messages::ReportHandleScanUnavailable(),
          .documentSourceNames = false,
          .howLine = true};
}

std::string_view ServiceTypeLabel() { return messages::untranslated::AppTypeService(); }

}  // namespace quarrow::platform
