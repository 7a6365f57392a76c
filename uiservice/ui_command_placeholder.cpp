// Temporary placeholder until the command service lands.
#include "uiservice/ui_command.h"

namespace quarrow {

int32_t RunUiCommand(std::string_view, std::string& out, std::size_t) {
  out = "{\"ok\":false}";
  return 2;
}

void CancelRunningQuery() {}

}  // namespace quarrow
