#include "platform/file_modes.h"

#include "base/error_meaning.h"
#include "base/error_codes.h"
#include "base/format_text.h"
#include "base/messages.h"
#include "engine/handle_match.h"
#include "engine/process_facts.h"
#include "engine/query_run.h"
#include "platform/errno_map.h"
#include "platform/unix_sockets.h"

namespace quarrow {

namespace {

// A use of the object, or of a socket bound to it.
struct TargetUse {
  platform::ObjectUse use;
  bool throughSocket = false;
};

// The processes that use the object itself, and for a socket file the ones
// that hold the socket bound to it (a different object, on the socket file
// system, that the kernel links to the name).
int UsesOfTarget(platform::UsageIndex& index, const QueryTarget& target, std::vector<TargetUse>& uses) {
  std::vector<platform::ObjectUse> found;
  if (const int error = index.UsesOfObject(target.path, target.id.dev, target.id.ino, found); error != 0) return error;
  for (const auto& use : found) uses.push_back(TargetUse{use, false});
  if (!S_ISSOCK(target.id.mode)) return 0;
  const uint64_t socketDevice = platform::SocketFileSystemDevice();
  for (const uint64_t inode : platform::BoundSocketInodes(target.path)) {
    if (const int error = index.UsesOf(socketDevice, inode, found); error != 0) return error;
    for (const auto& use : found) uses.push_back(TargetUse{use, true});
  }
  return 0;
}

// The descriptors of one holder, opened on its first descriptor use.
class HolderDescriptors {
 public:
  DescriptorMode ModeOf(uint32_t pid, int32_t fd) {
    if (pid != pid_) {
      pid_ = pid;
      dir_ = platform::FdDirectory::Open(pid, nullptr);
    }
    uint32_t flags = 0;
    // Closed or unreadable meanwhile: reading is the least it was open for.
    if (!dir_.valid() || dir_.ReadFlags(fd, flags) != 0) return DescriptorMode::kRead;
    return DescriptorModeFromAccessMask(AccessMaskFromOpenFlags(flags));
  }

 private:
  uint32_t pid_ = 0;
  platform::FdDirectory dir_;
};

void NoteUse(LockOwner& owner, const TargetUse& found, HolderDescriptors& descriptors) {
  const int32_t way = found.use.way;
  if (found.throughSocket) {
    owner.ways |= kHeldBySocket;
    if (way >= 0) AddHeldDescriptor(owner, way, DescriptorMode::kReadWrite);
    return;
  }
  switch (way) {
    case platform::kUseCwd: owner.ways |= kHeldAsCwd; break;
    case platform::kUseRoot: owner.ways |= kHeldAsRoot; break;
    case platform::kUseExe: owner.ways |= kHeldAsExe; break;
    case platform::kUseMapExecutable:
      owner.ways |= kHeldByMapping;
      owner.mapKinds |= kMappedExecutable;
      break;
    case platform::kUseMapData:
      owner.ways |= kHeldByMapping;
      owner.mapKinds |= kMappedData;
      break;
    default:
      if (way < 0) break;
      owner.ways |= kHeldByDescriptor;
      AddHeldDescriptor(owner, way, descriptors.ModeOf(found.use.pid, way));
  }
}

}  // namespace

bool ProbeRestartManager(QueryContext& context, const QueryTarget& target, OwnerList& owners, int* errorCode,
                         std::string* message, std::size_t messageCapacity) {
  if (errorCode) *errorCode = 0;
  if (message) message->clear();
  QueryTarget known = target;
  int error = 0;
  if (!known.identityKnown) {
    const int err = platform::StatPath(known.path, known.id);
    error = err == 0 ? 0 : platform::MapErrno(err);
    known.identityKnown = err == 0;
  }
  std::vector<TargetUse> uses;
  if (error == 0) error = UsesOfTarget(context.usageIndex(), known, uses);
  if (error != 0) {
    if (errorCode) *errorCode = error;
    if (message) *message = FormatText(messageCapacity, messages::untranslated::HolderListFailed(), {ErrorMeaning(error), error});
    return false;
  }
  HolderDescriptors descriptors;
  LockOwner* owner = nullptr;
  const SharedText path(target.path);  // one copy for every holder
  for (const TargetUse& found : uses) {
    if (owner == nullptr || owner->pid != found.use.pid) {
      owner = FindOrAddShared(owners, found.use.pid, path);
      if (owner == nullptr) continue;
      owner->sources |= kSourceRestartManager;
      owner->objectDev = known.id.dev;
      owner->objectIno = known.id.ino;
      owner->objectKnown = true;
      if (known.id.nlink == 0) owner->ways |= kHeldDeleted;
    }
    NoteUse(*owner, found, descriptors);
  }
  return true;
}

}  // namespace quarrow
