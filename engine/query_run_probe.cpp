#include <sys/stat.h>

#include "base/error_meaning.h"
#include "base/error_codes.h"
#include "base/format_text.h"
#include "base/messages.h"
#include "engine/process_facts.h"
#include "engine/query_run.h"
#include "platform/unix_sockets.h"

namespace quarrow {

namespace {

// The processes that hold the object itself, and for a socket file the
// ones that hold the socket bound to it (a different object, on the socket
// file system, that the kernel links to the name).
int UsersOfTarget(platform::UsageIndex& index, const QueryTarget& target, std::vector<uint32_t>& pids) {
  if (const int error = index.UsersOf(target.id.dev, target.id.ino, pids); error != 0) return error;
  if (!S_ISSOCK(target.id.mode)) return 0;
  const uint64_t socketDevice = platform::SocketFileSystemDevice();
  std::vector<uint32_t> holders;
  for (const uint64_t inode : platform::BoundSocketInodes(target.path)) {
    if (const int error = index.UsersOf(socketDevice, inode, holders); error != 0) return error;
    pids.insert(pids.end(), holders.begin(), holders.end());
  }
  return 0;
}

}  // namespace

bool ProbeRestartManager(QueryContext& context, const QueryTarget& target, OwnerList& owners, int* errorCode,
                         std::string* message, std::size_t messageCapacity) {
  if (errorCode) *errorCode = 0;
  if (message) message->clear();
  std::vector<uint32_t> pids;
  platform::UsageIndex& index = context.usageIndex();
  const int error = target.identityKnown ? UsersOfTarget(index, target, pids) : index.Users(target.path, pids);
  if (error != 0) {
    if (errorCode) *errorCode = error;
    if (message) *message = FormatText(messageCapacity, messages::untranslated::HolderListFailed(), {ErrorMeaning(error), error});
    return false;
  }
  for (const uint32_t pid : pids) {
    LockOwner* owner = FindOrAdd(owners, pid, &target.path);
    if (owner == nullptr) continue;
    owner->sources |= kSourceRestartManager;
  }
  return true;
}

}  // namespace quarrow
