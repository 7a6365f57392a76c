/*
 * Reads the system-wide handle table through ntdll and regroups it into sorted lists, one for each
 * process. The table gives object types only as numbers, so Take first opens a probe file of its
 * own, then finds that handle in the table and uses its type number to recognise files. A binary
 * search over the process ids later finds a list. The latest snapshot is kept behind a mutex and
 * handed out as a shared pointer, so a reader can go on using one that has since been replaced.
 */
#include "platform/windows/handle_snapshot.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

namespace quarrow::platform::windows {

namespace {

using NtQuerySystemInformationFn = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
using NtQueryObjectFn = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr ULONG kObjectTypeInformation = 2;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr std::size_t kFirstBufferBytes = 16u << 20;
constexpr std::size_t kMaxBufferBytes = 256u << 20;
constexpr std::size_t kGrowthMargin = 1u << 20;
// When the size is merely doubled, the four attempts use 16, 32, 64 and 128 MiB.
constexpr int kMaxAttempts = 4;
constexpr uint32_t kIdleProcess = 0;
constexpr uint32_t kSystemProcess = 4;

struct ExtendedHandleEntry {
  void* object;
  ULONG_PTR processId;
  ULONG_PTR handleValue;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG handleAttributes;
  ULONG reserved;
};
// The layout must match what the system writes: three 8-byte fields, then 4 + 2 + 2 + 4 + 4 bytes,
// make 40. A build with 4-byte pointers stops here.
static_assert(sizeof(ExtendedHandleEntry) == 40);

// Header of the table; entries stands for count entries that follow each other in the buffer.
struct ExtendedHandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  ExtendedHandleEntry entries[1];
};

struct CountedName {  // UNICODE_STRING at the start of the type information
  USHORT length;
  USHORT maximumLength;
  wchar_t* buffer;
};

template <typename Function>
Function NtdllFunction(HMODULE ntdll, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

// Closes the probe on every way out of Take. INVALID_HANDLE_VALUE means there is nothing to close.
struct OwnedFileHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~OwnedFileHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// A handle of this process on a file, whose entry in the table tells the
// index of the file object type. This program's own executable serves;
// failing that a temporary file that goes when the handle is closed.
HANDLE OpenProbeFile() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A length equal to the buffer size means the path was cut off, so it is not used.
  if (length > 0 && length < path.size()) {
    path.resize(length);
    const HANDLE probe = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) return probe;
  }
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"flk", 0, name) == 0)
    return INVALID_HANDLE_VALUE;
  // GetTempFileNameW has already created the file under this name, hence CREATE_ALWAYS rather than
  // CREATE_NEW.
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// The object type name of a handle of this process on a local file (no
// look-up thread needed: nothing else does I/O on it).
bool TypeNameIsFile(NtQueryObjectFn query, HANDLE handle) {
  // The system writes a structure holding a pointer here, so the bytes need 8-byte alignment; the
  // name's characters land in the same buffer.
  alignas(8) unsigned char buffer[1024] = {};
  if (query(handle, kObjectTypeInformation, buffer, sizeof(buffer), nullptr) < 0) return false;
  const auto* name = reinterpret_cast<const CountedName*>(buffer);
  // length counts bytes, not characters: "File" has 8 bytes, which gives 4 characters.
  return std::wstring_view(name->buffer, name->length / sizeof(wchar_t)) == L"File";
}

struct TableBuffer {
  std::unique_ptr<unsigned char[]> bytes;
  const ExtendedHandleTable* table() const { return reinterpret_cast<const ExtendedHandleTable*>(bytes.get()); }
};

// Asks for the table, growing the buffer when the system says it is too
// small, within the size and attempt limits.
bool ReadHandleTable(NtQuerySystemInformationFn query, TableBuffer& out) {
  std::size_t size = kFirstBufferBytes;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    out.bytes.reset(new (std::nothrow) unsigned char[size]);
    if (!out.bytes) return false;
    ULONG needed = 0;
    const LONG status = query(kSystemExtendedHandleInformation, out.bytes.get(), static_cast<ULONG>(size), &needed);
    if (status >= 0) {
      const std::size_t count = out.table()->count;
      // The count is checked against the buffer before an entry is read. With 16 MiB and a 16-byte
      // header, at most 419430 entries of 40 bytes fit.
      if (count <= (size - offsetof(ExtendedHandleTable, entries)) / sizeof(ExtendedHandleEntry)) return true;
      return false;  // a count the buffer cannot hold: not a table to trust
    }
    if (status != kStatusInfoLengthMismatch) return false;
    // The old buffer is released before the larger one is allocated, so the two never take up
    // memory together.
    out.bytes.reset();
    // Handles may be opened between two calls, so the reported size alone could be too small
    // again. If even the sum does not exceed the current size, doubling ensures progress.
    const std::size_t asked = static_cast<std::size_t>(needed) + kGrowthMargin;
    size = asked > size ? asked : size * 2;
    if (size > kMaxBufferBytes) return false;
  }
  return false;
}

std::mutex latestLock;
std::shared_ptr<const HandleSnapshot> latest;  // guarded by latestLock

}  // namespace

std::shared_ptr<const HandleSnapshot> HandleSnapshot::Take() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  const auto querySystem = NtdllFunction<NtQuerySystemInformationFn>(ntdll, "NtQuerySystemInformation");
  const auto queryObject = NtdllFunction<NtQueryObjectFn>(ntdll, "NtQueryObject");
  if (querySystem == nullptr || queryObject == nullptr) return nullptr;

  // The probe must be open before the table is read and stay open until then, or its entry would
  // be missing and the file type unknown.
  OwnedFileHandle probe;
  probe.handle = OpenProbeFile();
  if (probe.handle == INVALID_HANDLE_VALUE || !TypeNameIsFile(queryObject, probe.handle)) return nullptr;

  TableBuffer buffer;
  if (!ReadHandleTable(querySystem, buffer)) return nullptr;
  const ExtendedHandleTable& table = *buffer.table();
  const ULONG_PTR self = GetCurrentProcessId();
  const auto probeValue = reinterpret_cast<ULONG_PTR>(probe.handle);
  int fileType = -1;
  for (ULONG_PTR i = 0; i < table.count && fileType < 0; ++i) {
    const ExtendedHandleEntry& entry = table.entries[i];
    // Handle values repeat across processes, so the process id has to match as well.
    if (entry.processId == self && entry.handleValue == probeValue) fileType = entry.objectTypeIndex;
  }
  if (fileType < 0) return nullptr;

  std::shared_ptr<HandleSnapshot> snapshot(new (std::nothrow) HandleSnapshot);
  if (!snapshot) return nullptr;
  try {
    std::vector<std::pair<uint32_t, HeldHandle>> all;
    all.reserve(table.count);
    for (ULONG_PTR i = 0; i < table.count; ++i) {
      const ExtendedHandleEntry& entry = table.entries[i];
      const auto pid = static_cast<uint32_t>(entry.processId);
      if (pid == kIdleProcess || pid == kSystemProcess) continue;
      all.push_back({pid, HeldHandle{entry.handleValue, entry.grantedAccess, entry.objectTypeIndex == fileType}});
    }
    // Sorting by process and then by value puts each process's handles side by side, which the
    // grouping below and the search in HandlesOf depend on.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second.value < b.second.value;
    });
    // A new process id opens a new list, keeping both vectors parallel: (8,4), (8,12), (20,4) give
    // the ids 8, 20 and the lists {4,12}, {4}.
    for (const auto& [pid, handle] : all) {
      if (snapshot->pids_.empty() || snapshot->pids_.back() != pid) {
        snapshot->pids_.push_back(pid);
        snapshot->handles_.emplace_back();
      }
      snapshot->handles_.back().push_back(handle);
    }
  } catch (...) {
    return nullptr;  // out of memory
  }
  return snapshot;
}

// The reference points into this snapshot, so the caller must keep the snapshot alive while using
// it; an unknown process gets a shared empty list.
const std::vector<HeldHandle>& HandleSnapshot::HandlesOf(uint32_t pid) const {
  static const std::vector<HeldHandle> kNone;
  const auto found = std::lower_bound(pids_.begin(), pids_.end(), pid);
  if (found == pids_.end() || *found != pid) return kNone;
  return handles_[static_cast<std::size_t>(found - pids_.begin())];
}

std::shared_ptr<const HandleSnapshot> LatestSnapshot() {
  const std::lock_guard<std::mutex> guard(latestLock);
  // Null until a snapshot has been kept.
  return latest;
}

void KeepLatestSnapshot(std::shared_ptr<const HandleSnapshot> snapshot) {
  const std::lock_guard<std::mutex> guard(latestLock);
  latest = std::move(snapshot);
}

}  // namespace quarrow::platform::windows
