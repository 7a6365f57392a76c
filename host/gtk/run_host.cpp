// RunHost: the graphical face from start to exit code.
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "host/display_backend.h"
#include "host/gtk/helper_rendering.h"
#include "host/gtk/instance_channel.h"
#include "host/gtk/startup_trace.h"
#include "host/gtk/tool_host.h"
#include "host/gtk/user_folders.h"
#include "host/host_config.h"
#include "host/host_names.h"

namespace quarrow::host {

int RunHost(const HostConfig& config) {
  StartupMark("host-entry");
  const std::string exePath = OwnExecutablePath();
  HostNames names = DeriveHostNames(exePath, config.windowClass, config.userDataSubfolder, config.singleInstance);

  std::unique_ptr<InstanceChannel> channel;
  if (config.singleInstance) {
    InstanceChannel::Outcome outcome = InstanceChannel::Outcome::Unprotected;
    channel = InstanceChannel::Claim(names.instanceName, config.launchArgs, outcome, CurrentFolder());
    if (outcome == InstanceChannel::Outcome::HandedOver) return 0;
  }

  ChooseHelperRendering();
  const std::string backends = GdkBackendOrder(quarrow::platform::DisplaysFromEnvironment());
  if (!backends.empty()) gdk_set_allowed_backends(backends.c_str());
  // Without a display there is no window to make.
  if (!gtk_init_check(nullptr, nullptr)) return kHostNoDisplay;
  StartupMark("gtk-init");

  // The host lives until the process ends: threads that finish after the
  // main loop (query tasks, watchdogs, the close drain) may still reach it.
  static ToolHost* host = nullptr;
  host = new ToolHost(config, std::move(names), exePath);
  host->SetInstanceChannel(std::move(channel));
  return host->RunMainWindowSequence();
}

}  // namespace quarrow::host
