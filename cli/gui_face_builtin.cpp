// The graphical face linked straight into the executable: builds without
// the GUI toolkit, whose host entry only says that the window is missing.
#include "cli/gui_face.h"
#include "host/host_config.h"
#include "uiservice/ui_command.h"

namespace quarrow::cli {

int RunGraphicalFace(const std::string& launchArgs) {
  quarrow::host::HostConfig config;
  config.launchArgs = launchArgs;
  config.runner = &quarrow::ui::RunUiCommand;
  return quarrow::host::RunHost(config);
}

}  // namespace quarrow::cli
