// How a path may be checked in this process (see CheckPathInProcess in
// platform/fs.h), decided from the mount table and the path's text alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/mounts.h"

namespace quarrow::platform::detail {

// True for the types of file system a walk may look into in this process:
// ones kept in memory by the kernel or read from a local block device.
bool AnswersWithoutServer(std::string_view fsType);

// True when dir (a mount point) is path itself or one of its folders, by
// the text alone.
bool IsDirectoryPrefix(std::string_view dir, std::string_view path);

struct LocalWalk {
  bool allowed = false;  // false: only a child may look
  std::string base;      // the mount point the walk starts from
  // False while the table holds an automount point: reaching one starts a
  // mount and waits for its daemon, even where the walk is refused right
  // after. The walk then takes the text as it stands, links refused, so it
  // passes only the mount points the text names.
  bool followLinks = true;
};

// The walk for path (absolute): from the deepest mount point its text
// names, every mount on the way there one that answers without a server.
LocalWalk PlanLocalWalk(const std::vector<MountInfoLine>& mounts, std::string_view path);

}  // namespace quarrow::platform::detail
