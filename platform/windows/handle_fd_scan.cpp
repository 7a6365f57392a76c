// The descriptor scan's readers over the system handle table. The process
// list is a fresh snapshot of the table, and a process's "descriptors" are
// its handles in the snapshot the last listing took, by handle value;
// each is duplicated into this process and asked about on a look-up
// thread (see handle_lookup.h). Working directories, roots and mappings
// are not read on this system: ProcessDirectory opens nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/fd_scan.h"
#include "platform/windows/handle_identity.h"
#include "platform/windows/handle_lookup.h"
#include "platform/windows/handle_snapshot.h"

#ifndef O_PATH
#define O_PATH 010000000  // the engine's "opens nothing" flag, as on Linux
#endif

namespace quarrow::platform {

namespace {

using windows::HandleSnapshot;
using windows::HeldHandle;

constexpr uint32_t kLookupTimeoutMs = 200;

// Access rights that read, write or append the data.
constexpr uint32_t kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
constexpr uint32_t kWriteRights = FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL;

struct OwnedHandle {
  HANDLE handle = nullptr;
  explicit OwnedHandle(HANDLE h) : handle(h) {}
  ~OwnedHandle() {
    if (handle != nullptr) CloseHandle(handle);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
};

class IdentityQuestion : public windows::LookupQuestion {
 public:
  explicit IdentityQuestion(std::shared_ptr<OwnedHandle> copy) : copy_(std::move(copy)) {}
  void Ask() override { error = windows::IdentityOfHandle(copy_->handle, identity); }
  FileIdentity identity;
  DWORD error = 0;

 private:
  std::shared_ptr<OwnedHandle> copy_;
};

class PathQuestion : public windows::LookupQuestion {
 public:
  explicit PathQuestion(std::shared_ptr<OwnedHandle> copy) : copy_(std::move(copy)) {}
  void Ask() override { error = windows::FinalPathOfHandle(copy_->handle, path); }
  std::string path;
  DWORD error = 0;

 private:
  std::shared_ptr<OwnedHandle> copy_;
};

// An open process: its handles in the snapshot, the copy of the handle
// asked about last (Stat, ReadLink and ReadFlags come in that order) and
// the thread that asks. (Not a thread_local look-up thread per scan
// thread: MinGW frees thread-local storage before it runs the destructors
// of thread_local objects.)
struct OpenProcessTable {
  std::shared_ptr<const HandleSnapshot> snapshot;
  const std::vector<HeldHandle>* handles = nullptr;
  OwnedHandle process{nullptr};
  int copiedValue = -1;
  std::shared_ptr<OwnedHandle> copy;
  windows::LookupThread lookup;

  const HeldHandle* Find(int value) const {
    const auto found = std::lower_bound(handles->begin(), handles->end(), static_cast<uint64_t>(value),
                                        [](const HeldHandle& h, uint64_t v) { return h.value < v; });
    return found != handles->end() && found->value == static_cast<uint64_t>(value) ? &*found : nullptr;
  }

  // 0 or errno.
  int CopyOf(int value, std::shared_ptr<OwnedHandle>& out) {
    if (copiedValue != value || copy == nullptr) {
      copy.reset();
      copiedValue = -1;
      HANDLE duplicate = nullptr;
      if (!DuplicateHandle(process.handle, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value)),
                           GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return windows::ErrnoOfWindowsError(GetLastError());
      try {
        copy = std::make_shared<OwnedHandle>(duplicate);
      } catch (...) {
        CloseHandle(duplicate);
        return ENOMEM;
      }
      copiedValue = value;
    }
    out = copy;
    return 0;
  }
};

// FdDirectory keeps an int: the slot of its table here.
class OpenTables {
 public:
  int Add(std::unique_ptr<OpenProcessTable> table) {
    const std::lock_guard<std::mutex> guard(lock_);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i] == nullptr) {
        slots_[i] = std::move(table);
        return static_cast<int>(i);
      }
    }
    slots_.push_back(std::move(table));
    return static_cast<int>(slots_.size() - 1);
  }
  OpenProcessTable* Get(int slot) {
    const std::lock_guard<std::mutex> guard(lock_);
    return slot >= 0 && static_cast<std::size_t>(slot) < slots_.size() ? slots_[slot].get() : nullptr;
  }
  void Remove(int slot) {
    std::unique_ptr<OpenProcessTable> gone;
    const std::lock_guard<std::mutex> guard(lock_);
    if (slot >= 0 && static_cast<std::size_t>(slot) < slots_.size()) gone = std::move(slots_[slot]);
  }

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<OpenProcessTable>> slots_;
};

OpenTables& Tables() {
  static OpenTables tables;
  return tables;
}

std::shared_ptr<const HandleSnapshot> CurrentSnapshot() {
  auto snapshot = windows::LatestSnapshot();
  if (snapshot == nullptr) {
    snapshot = HandleSnapshot::Take();
    windows::KeepLatestSnapshot(snapshot);
  }
  return snapshot;
}

}  // namespace

bool ListProcessIds(std::vector<uint32_t>& pids) {
  pids.clear();
  std::shared_ptr<const HandleSnapshot> snapshot = HandleSnapshot::Take();
  if (snapshot == nullptr) return false;
  windows::KeepLatestSnapshot(snapshot);
  try {
    pids = snapshot->pids();
  } catch (...) {
    return false;
  }
  return true;
}

FdDirectory::~FdDirectory() { Tables().Remove(dir_); }

FdDirectory::FdDirectory(FdDirectory&& other) noexcept
    : dir_(other.dir_), infoDir_(other.infoDir_), pid_(other.pid_) {
  other.dir_ = -1;
}

FdDirectory& FdDirectory::operator=(FdDirectory&& other) noexcept {
  if (this != &other) {
    Tables().Remove(dir_);
    dir_ = other.dir_;
    infoDir_ = other.infoDir_;
    pid_ = other.pid_;
    other.dir_ = -1;
  }
  return *this;
}

FdDirectory FdDirectory::Open(uint32_t pid, int* error) {
  FdDirectory dir;
  if (error != nullptr) *error = 0;
  auto fail = [&](int err) {
    if (error != nullptr) *error = err;
    return FdDirectory();
  };
  try {
    auto table = std::make_unique<OpenProcessTable>();
    table->snapshot = CurrentSnapshot();
    if (table->snapshot == nullptr) return fail(EIO);
    table->handles = &table->snapshot->HandlesOf(pid);
    table->process.handle = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
    if (table->process.handle == nullptr) {
      const DWORD err = GetLastError();
      return fail(err == ERROR_INVALID_PARAMETER ? ESRCH : windows::ErrnoOfWindowsError(err));
    }
    dir.dir_ = Tables().Add(std::move(table));
    dir.pid_ = pid;
  } catch (...) {
    return fail(ENOMEM);
  }
  return dir;
}

int FdDirectory::List(std::vector<int>& fds) const {
  fds.clear();
  const OpenProcessTable* table = Tables().Get(dir_);
  if (table == nullptr) return EBADF;
  try {
    fds.reserve(table->handles->size());
    for (const HeldHandle& handle : *table->handles) fds.push_back(static_cast<int>(handle.value));
  } catch (...) {
    return ENOMEM;
  }
  return 0;
}

int FdDirectory::Stat(int fd, FileIdentity& out) const {
  out = FileIdentity{};
  OpenProcessTable* table = Tables().Get(dir_);
  if (table == nullptr) return EBADF;
  const HeldHandle* held = table->Find(fd);
  if (held == nullptr) return ENOENT;
  if (!held->isFile || held->access == 0) {
    // Events, keys, sections...: no object of the file system.
    out.dev = windows::kNotOnDiskDevice;
    return 0;
  }
  std::shared_ptr<OwnedHandle> copy;
  if (const int err = table->CopyOf(fd, copy); err != 0) return err;
  std::shared_ptr<IdentityQuestion> question;
  try {
    question = std::make_shared<IdentityQuestion>(copy);
  } catch (...) {
    return ENOMEM;
  }
  if (!table->lookup.Ask(question, kLookupTimeoutMs)) return ETIMEDOUT;
  if (question->error != 0) return windows::ErrnoOfWindowsError(question->error);
  out = question->identity;
  return 0;
}

int FdDirectory::ReadLink(int fd, std::string& out) const {
  out.clear();
  OpenProcessTable* table = Tables().Get(dir_);
  if (table == nullptr) return EBADF;
  if (table->Find(fd) == nullptr) return ENOENT;
  std::shared_ptr<OwnedHandle> copy;
  if (const int err = table->CopyOf(fd, copy); err != 0) return err;
  std::shared_ptr<PathQuestion> question;
  try {
    question = std::make_shared<PathQuestion>(copy);
  } catch (...) {
    return ENOMEM;
  }
  if (!table->lookup.Ask(question, kLookupTimeoutMs)) return ETIMEDOUT;
  if (question->error != 0) return windows::ErrnoOfWindowsError(question->error);
  try {
    out = std::move(question->path);
  } catch (...) {
    return ENOMEM;
  }
  return 0;
}

// The granted access told as open flags: data read and write as the access
// mode, append-only as O_APPEND, and a handle that reaches no data (only
// attributes, synchronisation, deletion) as O_PATH.
int FdDirectory::ReadFlags(int fd, uint32_t& flags) const {
  flags = 0;
  const OpenProcessTable* table = Tables().Get(dir_);
  if (table == nullptr) return EBADF;
  const HeldHandle* held = table->Find(fd);
  if (held == nullptr) return ENOENT;
  const bool reads = (held->access & kReadRights) != 0;
  const bool writes = (held->access & kWriteRights) != 0;
  const bool appends = !writes && (held->access & FILE_APPEND_DATA) != 0;
  if (reads && (writes || appends)) flags = O_RDWR;
  else if (writes || appends) flags = O_WRONLY;
  else if (reads) flags = O_RDONLY;
  else flags = O_PATH;
  if (appends) flags |= O_APPEND;
  return 0;
}

ProcessDirectory::~ProcessDirectory() = default;
ProcessDirectory::ProcessDirectory(ProcessDirectory&& other) noexcept : dir_(other.dir_) { other.dir_ = -1; }
ProcessDirectory& ProcessDirectory::operator=(ProcessDirectory&& other) noexcept {
  dir_ = other.dir_;
  other.dir_ = -1;
  return *this;
}

ProcessDirectory ProcessDirectory::Open(uint32_t, int* error) {
  if (error != nullptr) *error = ENOSYS;
  return ProcessDirectory();
}

int ProcessDirectory::StatLink(const char*, FileIdentity&) const { return ENOSYS; }
int ProcessDirectory::ReadLink(const char*, std::string&) const { return ENOSYS; }
int ProcessDirectory::ReadMappings(std::vector<MappedFile>& out) const {
  out.clear();
  return ENOSYS;
}

std::vector<uint64_t> PseudoObjectDevices() { return {windows::kNotOnDiskDevice}; }

}  // namespace quarrow::platform
