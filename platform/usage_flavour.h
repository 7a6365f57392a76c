// Which usage text the command line of this system's build prints: the
// Windows build keeps the original options and the program's .exe name,
// the Linux build adds its own options (--wait, --end-pid) and signals.
//
// The same holds for the words of the query report: the Windows build keeps
// the report its users' scripts have always read (Restart Manager by name,
// the source labels of the --json document, no line on how a holder holds);
// the Linux build names its file view and says how each holder holds.
#pragma once

#include <string_view>

namespace quarrow::platform {

std::string_view CommandLineUsageText();

struct ReportFlavour {
  const char* timingLine;            // %lu: total, first view, handle ms; blank line before
  const char* viewsUnavailableLine;  // line end included
  bool documentSourceNames;          // a holder's source as the --json document names it
  bool howLine;                      // a "方式" line (and the locks) after each holder
};

ReportFlavour QueryReportFlavour();

// The label of a holder that is a system service (application type 3).
std::string_view ServiceTypeLabel();

}  // namespace quarrow::platform
