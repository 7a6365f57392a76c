// Temporary placeholder until process actions land.
#include "engine/process_actions.h"

namespace quarrow {

int TerminateOwnerProcess(uint32_t, std::string* message, std::size_t) {
  if (message) *message = "not available yet";
  return 0;
}
int CloseOwnerWindows(uint32_t) { return 0; }

}  // namespace quarrow
