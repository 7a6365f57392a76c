// Windows keeps no per-process descriptor directory, working-directory
// link or mapping list to read: these readers answer "not available"
// (ENOSYS) for every process. The handle view of Windows reads the
// system's handle table instead.
#include <cerrno>

#include "platform/fd_scan.h"

namespace quarrow::platform {

FdDirectory::~FdDirectory() = default;
FdDirectory::FdDirectory(FdDirectory&& other) noexcept = default;
FdDirectory& FdDirectory::operator=(FdDirectory&& other) noexcept = default;

FdDirectory FdDirectory::Open(uint32_t, int* error) {
  if (error) *error = ENOSYS;
  return FdDirectory();
}

int FdDirectory::List(std::vector<int>& fds) const {
  fds.clear();
  return ENOSYS;
}
int FdDirectory::Stat(int, FileIdentity&) const { return ENOSYS; }
int FdDirectory::ReadLink(int, std::string&) const { return ENOSYS; }
int FdDirectory::ReadFlags(int, uint32_t&) const { return ENOSYS; }

ProcessDirectory::~ProcessDirectory() = default;
ProcessDirectory::ProcessDirectory(ProcessDirectory&& other) noexcept = default;
ProcessDirectory& ProcessDirectory::operator=(ProcessDirectory&& other) noexcept = default;

ProcessDirectory ProcessDirectory::Open(uint32_t, int* error) {
  if (error) *error = ENOSYS;
  return ProcessDirectory();
}
int ProcessDirectory::StatLink(const char*, FileIdentity&) const { return ENOSYS; }
int ProcessDirectory::ReadLink(const char*, std::string&) const { return ENOSYS; }
int ProcessDirectory::ReadMappings(std::vector<MappedFile>& out) const {
  out.clear();
  return ENOSYS;
}

// No pipe, socket or anonymous-inode file systems: nothing to tell apart.
std::vector<uint64_t> PseudoObjectDevices() { return {}; }

}  // namespace quarrow::platform
