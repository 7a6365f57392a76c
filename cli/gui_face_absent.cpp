// The window face of builds that have none (the Windows build): the entry
// says so in one line and the run ends with 2, as any unusable start does.
#include "base/messages.h"
#include "cli/flows.h"
#include "cli/window_face.h"
#include "platform/console.h"

namespace quarrow::cli {

int RunWindowFace(const std::vector<std::string>&) {
  platform::WriteStandardError(messages::WindowFaceNotInBuild());
  return kExitError;
}

}  // namespace quarrow::cli
