// The per-file view on Windows: Restart Manager, one session per file.
// It is asked by name, so only UsesOfObject and Users answer; an object
// known by identity alone cannot be asked about.
#include "platform/usage_index.h"

#include <windows.h>
#include <restartmanager.h>

#include <algorithm>
#include <atomic>

#include "base/error_codes.h"
#include "platform/windows/wide_text.h"

namespace quarrow::platform {

namespace {

// Bounds the retries when the list of users keeps growing between calls; after the last one
// ERROR_MORE_DATA is returned to the caller.
constexpr int kMoreDataRetries = 8;
// Counted in UTF-16 units after widening: 259 units are passed as they are, 260 get the long-path
// form.
constexpr std::size_t kShortPathLimit = 260;
// Shared by all UsageIndex objects, hence atomic. It counts sessions that did start, not questions
// asked.
std::atomic<uint64_t> sessionsStarted{0};

// The PIDs Restart Manager reports for one file; 0 or a Windows error.
DWORD RestartManagerUsers(const std::string& path, std::vector<uint32_t>& pids) {
  pids.clear();
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  // The one early return before the session exists. Once it has started, every path must reach
  // RmEndSession, because Windows allows a user only a limited number of open sessions.
  if (const DWORD error = RmStartSession(&session, 0, key); error != ERROR_SUCCESS) return error;
  ++sessionsStarted;
  std::wstring wide = win::Widen(path);
  if (wide.size() >= kShortPathLimit) wide = win::ToLongPath(wide);
  LPCWSTR files[] = {wide.c_str()};
  DWORD error = RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr);
  std::vector<RM_PROCESS_INFO> found;
  if (error == ERROR_SUCCESS) {
    UINT needed = 0;
    UINT count = 0;
    DWORD reasons = 0;
    // With room for 0 entries, success means that nobody uses the file, while ERROR_MORE_DATA puts
    // the number of entries to allocate in needed.
    error = RmGetList(session, &needed, &count, nullptr, &reasons);
    for (int retry = 0; error == ERROR_MORE_DATA && retry < kMoreDataRetries; ++retry) {
      // An exception leaving here would skip RmEndSession, so a failed allocation becomes an error
      // code instead.
      try {
        found.resize(std::max<UINT>(needed, 1));
      } catch (...) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        break;
      }
      // Carries the capacity in and the number of filled entries out. If needed was 3 but 5
      // processes use the file by now, the call fails again with needed at 5 and the next round
      // makes room for 5.
      count = static_cast<UINT>(found.size());
      error = RmGetList(session, &needed, &count, found.data(), &reasons);
      if (error == ERROR_SUCCESS) found.resize(count);
    }
    if (error == ERROR_SUCCESS && count == 0) found.clear();
  }
  RmEndSession(session);
  if (error != ERROR_SUCCESS) return error;
  // This program's own use of the file is left out of the answer.
  const DWORD self = GetCurrentProcessId();
  for (const RM_PROCESS_INFO& info : found) {
    if (info.Process.dwProcessId != self) pids.push_back(info.Process.dwProcessId);
  }
  // std::unique drops only neighbouring duplicates, so the sort has to come first.
  std::sort(pids.begin(), pids.end());
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  return 0;
}

}  // namespace

struct UsageIndex::Data {
  bool asked = false;
};

UsageIndex::UsageIndex(int) : data_(std::make_unique<Data>()) {}
UsageIndex::~UsageIndex() = default;

// Sets asked before the query, so built() turns true even if Restart Manager fails. Nothing is
// cached: each call starts a new session.
int UsageIndex::Users(const std::string& path, std::vector<uint32_t>& pids) {
  data_->asked = true;
  return static_cast<int>(RestartManagerUsers(path, pids));
}

// Clears the list even though it fails, so the caller can't take an earlier answer for this one.
// UsesOf does the same, and neither marks the index as asked.
int UsageIndex::UsersOf(uint64_t, uint64_t, std::vector<uint32_t>& pids) {
  pids.clear();
  return ERROR_NOT_SUPPORTED;
}

int UsageIndex::UsesOf(uint64_t, uint64_t, std::vector<ObjectUse>& uses) {
  uses.clear();
  return ERROR_NOT_SUPPORTED;
}

// Restart Manager names the process, not the way it uses the file.
int UsageIndex::UsesOfObject(const std::string& path, uint64_t, uint64_t, std::vector<ObjectUse>& uses) {
  uses.clear();
  std::vector<uint32_t> pids;
  const int error = Users(path, pids);
  if (error != 0) return error;
  for (const uint32_t pid : pids) uses.push_back(ObjectUse{pid, kUseUnnamed});
  return 0;
}

void UsageIndex::FocusOn(std::vector<uint64_t>) {}

int32_t UsageIndex::UninspectedProcesses() const { return 0; }
int UsageIndex::ResourceError() const { return 0; }
bool UsageIndex::built() const { return data_->asked; }
uint64_t UsageIndex::BuildCount() { return sessionsStarted.load(); }

}  // namespace quarrow::platform
