#include "engine/query_run.h"

#include "platform/file_modes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/error_meaning.h"
#include "base/error_codes.h"
#include "base/messages.h"
#include "base/format_text.h"
#include "engine/early_holder_facts.h"
#include "engine/handle_scan.h"
#include "engine/held_locks.h"
#include "engine/owner_sort_keys.h"
#include "engine/process_facts.h"
#include "engine/process_kind.h"
#include "platform/fd_scan.h"
#include "platform/file_locks.h"
#include "platform/proc_facts.h"
#include "platform/scan_road.h"

namespace quarrow {

namespace {


bool Cancelled(const QueryControl* control) {
  return control != nullptr && control->cancelFlag != nullptr && control->cancelFlag->load() == 1;
}

uint32_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return static_cast<uint32_t>(ms);
}

void SetFailure(int code, std::string_view text, int* errorCode, std::string* message, std::size_t capacity) {
  if (errorCode) *errorCode = code;
  if (message) *message = text::CutUtf16(text, capacity == 0 ? 0 : capacity - 1);
}

// What failed probes leave for the verdict.
struct ProbeOutcome {
  bool deniedSeen = false;
  int firstError = 0;
  void Note(int error) {
    if (error == 0) return;
    if (error == kErrorAccessDenied) deniedSeen = true;
    if (firstError == 0) firstError = error;
  }
};

// The inodes of the targets the per-file view probes, so that the walk can
// leave out every other object; none when a probe will ask about more
// than the targets themselves (a socket file's bound sockets) or a
// target's identity is not known yet.
std::vector<uint64_t> ProbedInodes(const std::vector<QueryTarget>& targets) {
  std::vector<uint64_t> inodes;
  for (const auto& target : targets) {
    if (target.kind != kTargetFile || target.path.size() >= kHandleViewPathLength) continue;
    if (!target.identityKnown || S_ISSOCK(target.id.mode)) return {};
    inodes.push_back(target.id.ino);
  }
  return inodes;
}

void ProbeOne(QueryContext& context, const QueryTarget& target, OwnerList& owners, ProbeOutcome& outcome) {
  int error = 0;
  if (!ProbeRestartManager(context, target, owners, &error, nullptr, 0)) outcome.Note(error);
}

// Resolves at most kMaxTargets paths, in order, all at once: the query's
// time-out bounds them together, so twenty paths on a hung mount cost one
// time-out, not twenty.
std::vector<ResolvedPath> ResolveAll(const std::vector<std::string>& paths, const QueryControl* control,
                                     std::chrono::steady_clock::time_point deadline) {
  const std::size_t count = std::min<std::size_t>(paths.size(), kMaxTargets);
  std::vector<ResolvedPath> resolved;
  if (count == 0) return resolved;
  // The first path is resolved on this thread (most queries name one), the
  // others on threads of their own meanwhile.
  std::vector<std::future<ResolvedPath>> pending;
  pending.reserve(count - 1);
  for (std::size_t i = 1; i < count; ++i) {
    auto resolve = [&paths, control, deadline, i] { return ResolveQueryPathBy(paths[i], control, deadline); };
    try {
      pending.push_back(std::async(std::launch::async, resolve));
    } catch (const std::system_error&) {
      pending.push_back(std::async(std::launch::deferred, resolve));  // no thread to spare: in turn
    }
  }
  resolved.reserve(count);
  resolved.push_back(ResolveQueryPathBy(paths[0], control, deadline));
  for (auto& one : pending) resolved.push_back(one.get());
  return resolved;
}

// What is left of the query's time-out for the descriptor scan, but never
// less than a quarter of it: paths that were slow to resolve must not leave
// the scan no time at all.
uint32_t ScanTimeoutMs(const QueryControl* control, std::chrono::steady_clock::time_point deadline) {
  const uint32_t asked = control != nullptr && control->handleTimeoutMs != 0 ? control->handleTimeoutMs : 8000;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<uint32_t>(std::max<int64_t>(left.count(), std::max<uint32_t>(asked / 4, 1)));
}

// A mounted block device stands for the mounts it backs: their holders
// are its holders too.
void AddMountsOfDevice(const QueryTarget& node, const std::vector<platform::MountEntry>& mounts,
                       std::vector<QueryTarget>& scanTargets) {
  for (const auto& mount : mounts) {
    if (mount.dev != node.id.rdev) continue;
    QueryTarget volume;
    volume.path = mount.mountPoint;
    volume.kind = kTargetVolume;
    volume.id.dev = mount.dev;
    volume.id.mode = S_IFDIR;
    volume.id.mountId = mount.id;
    volume.id.hasMountId = true;
    volume.identityKnown = true;
    scanTargets.push_back(std::move(volume));
  }
}

// Which targets the descriptor scan must see: directories and mounts
// always (what keeps them busy lies anywhere below them), every target
// when the caller asks for the handle view or a path is too long for the
// per-file view, and the mounts a block device backs.
std::vector<QueryTarget> ScanTargets(const std::vector<QueryTarget>& targets, bool handlesAsked) {
  std::vector<QueryTarget> scan;
  std::vector<platform::MountEntry> mounts;
  bool mountsRead = false;
  for (const auto& t : targets) {
    if (handlesAsked || t.kind != kTargetFile || t.path.size() >= kHandleViewPathLength) scan.push_back(t);
    if (t.kind == kTargetFile && S_ISBLK(t.id.mode)) {
      if (!mountsRead) platform::ReadMounts(mounts);
      mountsRead = true;
      AddMountsOfDevice(t, mounts, scan);
    }
  }
  return scan;
}

// The records of each holder, in the order the holders first appear: the
// records of holder h are records[begin[h], begin[h + 1]).
struct HolderRecords {
  std::vector<uint32_t> pids;
  std::vector<std::size_t> begin;
  std::vector<LockOwner*> records;
};

void ApplyHolder(const SharedProcessFacts* facts, const ProcessKind& kind, const SharedBoundedText<64>& service,
                 LockOwner& owner) {
  if (facts != nullptr) FillProcessFacts(*facts, owner);
  if (owner.service.empty()) owner.service = service;
  owner.appType = kind.appType;
  owner.restartable = kind.restartable;
}

// What a holder's records are given, made once per holder from its facts.
struct ClassifiedHolder {
  bool factsRead = false;
  SharedProcessFacts shared;
  ProcessKind kind;
  SharedBoundedText<64> service;

  void ApplyTo(LockOwner& owner) const { ApplyHolder(factsRead ? &shared : nullptr, kind, service, owner); }
};

ClassifiedHolder Classify(uint32_t pid, bool factsRead, const platform::ProcessFacts& facts, QueryContext& context) {
  ClassifiedHolder holder;
  holder.factsRead = factsRead;
  holder.kind = ClassifyProcess(pid, facts, [&context, pid] { return context.windows().HasTopLevelWindow(pid); });
  if (factsRead) holder.shared = ShareProcessFacts(facts);
  holder.service = holder.kind.service;
  return holder;
}

// Runs work on this thread and on up to threads - 1 helpers. work takes its
// share from a counter of its own, so with fewer helpers (none could be
// started) this thread does the rest.
template <typename Work>
void RunOnThreads(std::size_t threads, const Work& work) {
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (auto& helper : helpers) helper.join();
}

// The holders whose facts the scan has read, classified once before their
// records are given them.
std::unordered_map<uint32_t, ClassifiedHolder> ClassifyEarly(const EarlyHolderFacts* early, QueryContext& context) {
  std::unordered_map<uint32_t, ClassifiedHolder> classified;
  if (early == nullptr) return classified;
  early->ForEach([&](uint32_t pid, const EarlyHolderFacts::Reading& reading) {
    classified.emplace(pid, Classify(pid, reading.read, reading.facts, context));
  });
  return classified;
}

// Gives the records of each holder whose facts the scan has read already
// those facts, groups the records of the others for reading, and notes each
// slot's sort key, in one walk over the records: a long list in a few parts
// on threads of their own. The views add a process's records together, so
// a holder is looked up only where the PID changes.
HolderRecords ApplyEarlyAndGroupRest(const OwnerList& owners, const EarlyHolderFacts* early, QueryContext& context,
                                     std::vector<OwnerSortKey>& keys) {
  constexpr std::size_t kAhead = 16;  // records asked for early, to hide the wait for each
  constexpr std::size_t kRecordsPerPart = 4096;
  constexpr std::size_t kMostParts = 4;
  const std::unordered_map<uint32_t, ClassifiedHolder> classified = ClassifyEarly(early, context);
  const auto& items = owners.items();
  const std::size_t parts = std::clamp<std::size_t>(items.size() / kRecordsPerPart, 1, kMostParts);
  const std::size_t perPart = (items.size() + parts - 1) / parts;
  keys.resize(items.size());
  // The records of holders not read yet, each part's in list order; room
  // is made first, so that the walk itself allocates nothing.
  std::vector<std::vector<LockOwner*>> later(parts);
  for (std::size_t part = 0; part < parts; ++part) later[part].reserve(std::min(perPart, items.size() - part * perPart));
  std::atomic<std::size_t> nextPart{0};
  RunOnThreads(parts, [&] {
    for (std::size_t part = nextPart++; part < parts; part = nextPart++) {
      const std::size_t end = std::min(items.size(), (part + 1) * perPart);
      const ClassifiedHolder* holder = nullptr;
      uint32_t lastPid = 0;
      bool lastKnown = false;
      for (std::size_t i = part * perPart; i < end; ++i) {
        if (i + kAhead < end) {
          // Both lines the facts are written to.
          const char* ahead = reinterpret_cast<const char*>(items[i + kAhead].get());
          __builtin_prefetch(ahead, 1);
          __builtin_prefetch(ahead + 64, 1);
        }
        LockOwner* owner = items[i].get();
        keys[i] = SortKeyOf(owner);
        if (owner == nullptr) continue;
        if (!lastKnown || owner->pid != lastPid) {
          lastPid = owner->pid;
          lastKnown = true;
          const auto found = classified.find(owner->pid);
          holder = found != classified.end() ? &found->second : nullptr;
        }
        if (holder != nullptr) holder->ApplyTo(*owner);
        else later[part].push_back(owner);
      }
    }
  });

  HolderRecords grouped;
  std::unordered_map<uint32_t, uint32_t> slot;  // pid -> index into grouped.pids
  std::vector<uint32_t> slotOfRecord;
  std::vector<std::size_t> count;
  for (const auto& records : later) {
    uint32_t lastSlot = UINT32_MAX;
    for (const LockOwner* owner : records) {
      if (lastSlot == UINT32_MAX || grouped.pids[lastSlot] != owner->pid) {
        const auto [at, added] = slot.try_emplace(owner->pid, static_cast<uint32_t>(grouped.pids.size()));
        if (added) {
          grouped.pids.push_back(owner->pid);
          count.push_back(0);
        }
        lastSlot = at->second;
      }
      slotOfRecord.push_back(lastSlot);
      ++count[lastSlot];
    }
  }
  grouped.begin.assign(grouped.pids.size() + 1, 0);
  for (std::size_t h = 0; h < count.size(); ++h) grouped.begin[h + 1] = grouped.begin[h] + count[h];
  grouped.records.resize(slotOfRecord.size());
  std::vector<std::size_t> fill(grouped.begin.begin(), grouped.begin.end() - 1);
  std::size_t next = 0;
  for (const auto& records : later) {
    for (LockOwner* owner : records) grouped.records[fill[slotOfRecord[next++]]++] = owner;
  }
  return grouped;
}

// Reads the facts of each holder once, classifies it and gives its records
// those facts, on up to eight threads: a busy mount has hundreds of
// holders, and each read opens a few /proc files. The records share their
// holder's texts. Only fields the sort never reads are written, so the
// records may be sorted meanwhile.
void ReadAndApplyAll(const HolderRecords& grouped, QueryContext& context) {
  constexpr std::size_t kPerThread = 32;
  std::atomic<std::size_t> next{0};
  RunOnThreads(std::min<std::size_t>(8, grouped.pids.size() / kPerThread), [&] {
    for (std::size_t h = next++; h < grouped.pids.size(); h = next++) {
      const uint32_t pid = grouped.pids[h];
      platform::ProcessFacts facts;
      const bool factsRead = platform::ReadProcessFacts(pid, facts);
      const ClassifiedHolder holder = Classify(pid, factsRead, facts, context);
      for (std::size_t r = grouped.begin[h]; r < grouped.begin[h + 1]; ++r) holder.ApplyTo(*grouped.records[r]);
    }
  });
}

// Work done on a thread of its own while the caller goes on; Finish waits
// for it. Without a thread (not worth one, or none could be started) the
// work is done in Finish. The work fails only for want of memory.
class WorkAside {
 public:
  WorkAside(std::function<void()> work, bool worthAThread) : work_(std::move(work)) {
    if (!worthAThread) return;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // Finish does it.
    }
  }
  ~WorkAside() {
    if (thread_.joinable()) thread_.join();
  }
  WorkAside(const WorkAside&) = delete;
  WorkAside& operator=(const WorkAside&) = delete;

  // Throws std::bad_alloc when memory ran out meanwhile.
  void Finish() {
    if (thread_.joinable()) thread_.join();
    else Run();
    if (outOfMemory_) throw std::bad_alloc();
  }

 private:
  void Run() noexcept {
    try {
      work_();
    } catch (...) {
      outOfMemory_ = true;
    }
  }

  std::function<void()> work_;
  bool outOfMemory_ = false;
  std::thread thread_;
};

// The kernel's table of advisory locks, read aside while the views walk: a
// read of it waits until the kernel has stopped every change to its lock
// lists, a millisecond or two however few locks there are.
class LockTableReading {
 public:
  LockTableReading() : reading_([this] { error_ = platform::ReadFileLocks(table_); }, true) {}

  // Gives each record the locks it holds; none when the table could not
  // be read. Throws std::bad_alloc when memory ran out while reading.
  void AttachTo(OwnerList& owners) {
    reading_.Finish();
    if (error_ == 0) AttachHeldLocks(owners, table_);  // no lock table: no locks shown
  }

 private:
  std::vector<platform::FileLock> table_;
  int error_ = 0;
  WorkAside reading_;  // last: it ends before the table goes
};

// Gives every record its holder's facts and kind, one read and
// classification per process whichever view found it, and its locks, and
// sorts the records. The holders the scan has read are given theirs in one
// pass; the locks are matched and the records sorted while the others are
// read: the three write fields the others do not touch.
void ClassifyAndSortOwners(OwnerList& owners, QueryContext& context, const EarlyHolderFacts* early,
                           LockTableReading& lockTable) {
  std::vector<OwnerSortKey> keys;
  const HolderRecords grouped = ApplyEarlyAndGroupRest(owners, early, context, keys);
  // A few records are sorted sooner than a thread starts.
  constexpr std::size_t kRecordsWorthAThread = 1024;
  WorkAside reading([&] { ReadAndApplyAll(grouped, context); }, grouped.records.size() >= kRecordsWorthAThread);
  lockTable.AttachTo(owners);
  SortOwnersByKeys(owners, keys);
  reading.Finish();
}

bool HandlesAsked(const QueryControl* control, const std::vector<QueryTarget>& targets) {
  bool asked = control != nullptr && control->includeHandles;
  if (control != nullptr && control->includeHandlesWithVolume) {
    for (const auto& t : targets) asked = asked || t.kind == kTargetVolume;
  }
  return asked;
}

bool RunQuery(std::vector<ResolvedPath> resolvedPaths, const QueryControl* control,
              std::chrono::steady_clock::time_point deadline, QueryOutcome& out, std::size_t messageCapacity) {
  OwnerList& owners = out.owners;
  QueryStats& stats = out.stats;
  QueryProgress* const progress = control != nullptr ? control->progress : nullptr;
  std::vector<QueryTarget> targets;
  int firstCode = 0;
  std::string firstMessage;
  bool failureSeen = false;
  const std::size_t count = std::min<std::size_t>(resolvedPaths.size(), kMaxTargets);
  for (std::size_t i = 0; i < count; ++i) {
    ResolvedPath& resolved = resolvedPaths[i];
    if (resolved.kind == 0) {
      if (!failureSeen) {
        failureSeen = true;
        firstCode = resolved.error != 0 ? resolved.error : kErrorFileNotFound;
        firstMessage = resolved.message;
      }
      continue;
    }
    std::string normalized = NormalizePath(resolved.fullPath);
    if (normalized.empty()) continue;
    out.paths.push_back(normalized);
    if (resolved.id.ino != 0 || resolved.id.dev != 0) {
      targets.emplace_back(std::move(normalized), resolved.kind, resolved.id);
    } else {
      targets.emplace_back(std::move(normalized), resolved.kind);
    }
  }
  if (targets.empty()) {
    SetFailure(firstCode,
               firstMessage.empty() ? std::string_view(messages::untranslated::NoValidQueryPath()) : firstMessage,
               &out.errorCode, &out.message, messageCapacity);
    return false;
  }

  const auto rmStart = std::chrono::steady_clock::now();
  const bool handlesAsked = HandlesAsked(control, targets);
  LockTableReading lockTable;
  QueryContext context;
  ProbeOutcome outcome;
  EnterPhase(progress, QueryPhase::kFileView);
  context.usageIndex().FocusOn(ProbedInodes(targets));
  for (const auto& target : targets) {
    if (target.kind != kTargetFile || target.path.size() >= kHandleViewPathLength) continue;
    if (Cancelled(control)) break;
    ProbeOne(context, target, owners, outcome);
  }
  stats.rmMs = MillisecondsSince(rmStart);
  if (context.usageIndex().built()) {
    stats.uninspected = context.usageIndex().UninspectedProcesses();
    stats.resourceError = context.usageIndex().ResourceError();
  }

  const std::vector<QueryTarget> scanTargets = ScanTargets(targets, handlesAsked);
  // Shared with the scan's threads, which may outlive a scan that timed out.
  std::shared_ptr<EarlyHolderFacts> early;
  if (!scanTargets.empty()) {
    // The time-out bounds the whole query: the scan has what is left of it.
    EnterPhase(progress, QueryPhase::kDescriptorScan);
    early = std::make_shared<EarlyHolderFacts>();
    ScanSystemHandles(scanTargets, ScanTimeoutMs(control, deadline), control != nullptr ? control->cancelFlag : nullptr,
                      owners, stats, progress, [early](uint32_t pid) noexcept { early->Read(pid); });
    out.handleViewRan = true;
  }

  EnterPhase(progress, QueryPhase::kFinishing);
  ClassifyAndSortOwners(owners, context, early.get(), lockTable);

  if (owners.count() == 0) {
    // Out of descriptors or memory: what could not be read is unknown, and
    // "nobody" would be a guess.
    if (stats.resourceError != 0) {
      SetFailure(stats.resourceError,
                 FormatText(messageCapacity, messages::untranslated::QueryNoResult(),
                            {ErrorMeaning(stats.resourceError), stats.resourceError}),
                 &out.errorCode, &out.message, messageCapacity);
      return false;
    }
    if (outcome.deniedSeen) {
      SetFailure(kErrorAccessDenied, messages::untranslated::QueryAccessDenied(), &out.errorCode,
                 &out.message, messageCapacity);
      return false;
    }
    if (outcome.firstError != 0 && outcome.firstError != kErrorFileNotFound) {
      SetFailure(outcome.firstError,
                 FormatText(messageCapacity, messages::untranslated::QueryNoResult(),
                            {ErrorMeaning(outcome.firstError), outcome.firstError}),
                 &out.errorCode, &out.message, messageCapacity);
      return false;
    }
  }
  return true;
}

void NoteFailures(const std::vector<std::string>& inputs, const std::vector<ResolvedPath>& resolved,
                  std::vector<PathFailure>& failures) {
  for (std::size_t i = 0; i < resolved.size(); ++i) {
    if (resolved[i].kind != 0) continue;
    failures.push_back(PathFailure{i < inputs.size() ? inputs[i] : std::string(), resolved[i].error,
                                   resolved[i].message});
  }
}

}  // namespace

namespace {

// Tells the kernel road's loader where RunQuery's walks will look, so that
// their programs are made while the query starts: the same targets, the
// per-file view's inodes and the descriptor scan's focus.
void AimKernelWalks(platform::KernelRoadPreload& preload, const std::vector<ResolvedPath>& resolved,
                    const QueryControl* control) {
  if (!preload.Aims()) return;
  std::vector<QueryTarget> targets;
  for (std::size_t i = 0; i < std::min<std::size_t>(resolved.size(), kMaxTargets); ++i) {
    const ResolvedPath& r = resolved[i];
    std::string path = r.kind != 0 ? NormalizePath(r.fullPath) : std::string();
    if (path.empty()) continue;
    if (r.id.ino != 0 || r.id.dev != 0) targets.emplace_back(std::move(path), r.kind, r.id);
    else targets.emplace_back(std::move(path), r.kind);
  }
  const std::vector<QueryTarget> scanTargets = ScanTargets(targets, HandlesAsked(control, targets));
  platform::WalkFocus scan;
  const bool scanAimed = !scanTargets.empty() && ScanFocusAhead(scanTargets, scan);
  preload.Aim(ProbedInodes(targets), scanAimed ? &scan : nullptr);
}

// Every entry: refuses an empty request, keeps out-of-memory a failure
// like any other.
template <typename Resolve>
void RunGuarded(bool empty, Resolve&& resolve, const std::vector<std::string>* inputs, const QueryControl* control,
                QueryOutcome& out, std::size_t messageCapacity) {
  const auto deadline = ResolveDeadline(control);
  try {
    if (empty) {
      SetFailure(kErrorInvalidParameter, messages::untranslated::NoQueryPathGiven(), &out.errorCode, &out.message,
                 messageCapacity);
      return;
    }
    EnterPhase(control != nullptr ? control->progress : nullptr, QueryPhase::kResolving);
    // The kernel road's program loads while the paths are checked.
    platform::KernelRoadPreload preload;
    std::vector<ResolvedPath> resolved = resolve(deadline);
    AimKernelWalks(preload, resolved, control);
    if (inputs != nullptr) NoteFailures(*inputs, resolved, out.failures);
    out.ok = RunQuery(std::move(resolved), control, deadline, out, messageCapacity);
  } catch (const std::bad_alloc&) {
    // Out of memory is a failure like any other; the owners found so far stay.
    out.ok = false;
    out.errorCode = kErrorNotEnoughMemory;
    out.message.clear();
    out.message = FormatText(messageCapacity, messages::untranslated::QueryNoResult(),
                                 {ErrorMeaning(kErrorNotEnoughMemory), kErrorNotEnoughMemory});
  }
}

bool Deliver(QueryOutcome& out, OwnerList& owners, int* errorCode, std::string* message, QueryStats& stats) {
  owners = std::move(out.owners);
  stats = out.stats;
  if (errorCode) *errorCode = out.errorCode;
  if (message) *message = std::move(out.message);
  return out.ok;
}

}  // namespace

QueryOutcome RunPathQuery(const std::vector<std::string>& paths, const QueryControl* control,
                          std::size_t messageCapacity) {
  QueryOutcome out;
  RunGuarded(
      paths.empty(), [&](auto deadline) { return ResolveAll(paths, control, deadline); }, &paths, control, out, messageCapacity);
  return out;
}

bool RunLockQuery(const std::vector<std::string>& paths, const QueryControl* control, OwnerList& owners,
                  int* errorCode, std::string* message, std::size_t messageCapacity, QueryStats& stats) {
  QueryOutcome out;
  RunGuarded(
      paths.empty(), [&](auto deadline) { return ResolveAll(paths, control, deadline); }, nullptr, control, out, messageCapacity);
  return Deliver(out, owners, errorCode, message, stats);
}

bool RunResolvedLockQuery(const std::vector<ResolvedPath>& resolved, const QueryControl* control,
                          OwnerList& owners, int* errorCode, std::string* message, std::size_t messageCapacity,
                          QueryStats& stats) {
  QueryOutcome out;
  RunGuarded(
      resolved.empty(), [&](auto) { return resolved; }, nullptr, control, out, messageCapacity);
  return Deliver(out, owners, errorCode, message, stats);
}

}  // namespace quarrow
