// One running instance per application name and user: a lock file held
// for the life of the first instance and a Unix socket (mode 0600, in the
// user's private runtime folder, see PrivateRuntimeFolder) on which it takes
// the launch arguments of later starts. Both ends check that the other side
// runs as the same user.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/owned_fd.h"

namespace quarrow::host {

class InstanceChannel {
 public:
  enum class Outcome {
    Primary,     // this process is the running instance
    HandedOver,  // a running instance took the arguments: exit with 0
    Unprotected  // another instance is starting or ending: run beside it
  };

  // Takes the instance lock, or hands launchArgs (and launchFolder, the
  // folder relative launch paths are below) to the instance that holds it
  // (waiting at most 2000 ms for its answer).
  static std::unique_ptr<InstanceChannel> Claim(std::string_view instanceName, std::string_view launchArgs,
                                                Outcome& outcome, std::string_view launchFolder = {});
  ~InstanceChannel();
  InstanceChannel(const InstanceChannel&) = delete;
  InstanceChannel& operator=(const InstanceChannel&) = delete;

  // Starts taking hand-overs on the GTK main loop (once the main window
  // exists); onLaunchArgs runs on the main loop for each one, with the
  // arguments and the sender's folder.
  void Listen(std::function<void(std::string, std::string)> onLaunchArgs);

  struct Connection;

 private:
  InstanceChannel() = default;
  void WatchListener();
  // Takes every pending connection; false when accepting failed for want
  // of descriptors or memory and the listener must rest for a while.
  bool Accept();
  void RestListener();

  std::string socketPath_;
  quarrow::OwnedFd lock_;
  quarrow::OwnedFd listener_;
  unsigned int listenSource_ = 0;
  unsigned int restSource_ = 0;  // re-arms the listener after a shortage
  std::function<void(std::string, std::string)> onLaunchArgs_;
};

}  // namespace quarrow::host
