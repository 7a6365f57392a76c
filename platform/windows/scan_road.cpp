// Windows has one road: the system handle table, read through the
// descriptor readers of fd_scan.h. There is no kernel walk to load, so the
// snapshot is never taken and the per-process tables go to those readers.
#include "platform/scan_road.h"

#include "platform/process_class.h"

namespace quarrow::platform {

// The answers from here to WaitForMappings are fixed: they read no state, so they may be called in
// any order.
bool KernelRoadWanted() { return false; }

const char* RoadTakenName() { return "handles"; }

void NoteProcRoadTaken() {}

KernelRoadPreload::KernelRoadPreload() = default;
KernelRoadPreload::~KernelRoadPreload() = default;
void KernelRoadPreload::Aim(const std::vector<uint64_t>&, const WalkFocus*) {}

// Completes the type the unique_ptr below owns, so it has to stay above the constructor and
// destructor, which need its full definition to destroy it.
struct KernelSnapshot::Data {
  std::vector<uint32_t> pids;
};

KernelSnapshot::KernelSnapshot(std::unique_ptr<Data> data) : data_(std::move(data)) {}
KernelSnapshot::~KernelSnapshot() = default;

// Null is the regular answer here, not an error: the two Open functions below ignore their
// snapshot argument, so a null one can be handed to them.
std::unique_ptr<KernelSnapshot> KernelSnapshot::Take(const WalkFocusSource&) { return nullptr; }

std::unique_ptr<KernelSnapshot> KernelSnapshot::TakeAsRead(const WalkFocusSource&) { return nullptr; }

void KernelSnapshot::FinishTables() {}

bool KernelSnapshot::MappingsKnown() { return true; }

void KernelSnapshot::WaitForMappings() {}

const std::vector<uint32_t>& KernelSnapshot::pids() const { return data_->pids; }

uint64_t KernelSnapshot::DescriptorsLeftOut() const { return 0; }

uint64_t KernelSnapshot::DescriptorsCountedOnly() const { return 0; }

void KernelSnapshot::WantMappingsOn(uint64_t) {}

struct RoadTableBuffer::Parts {};
RoadTableBuffer::RoadTableBuffer() = default;
RoadTableBuffer::~RoadTableBuffer() = default;

// The snapshot and the buffer go unused; the table reads through an FdDirectory opened for pid. A
// table comes back even when that open fails, so valid() tells whether there is anything to read.
RoadFdTable RoadFdTable::Open(const KernelSnapshot*, uint32_t pid, int* error, RoadTableBuffer*) {
  RoadFdTable table;
  table.pid_ = pid;
  table.dir_ = FdDirectory::Open(pid, error);
  return table;
}

bool RoadFdTable::valid() const { return dir_.valid(); }
int RoadFdTable::List(std::vector<int>& fds) const { return dir_.List(fds); }
int RoadFdTable::Stat(int fd, FileIdentity& out) const { return dir_.Stat(fd, out); }
int RoadFdTable::ReadLink(int fd, std::string& out) const { return dir_.ReadLink(fd, out); }
int RoadFdTable::ReadFlags(int fd, uint32_t& flags) const { return dir_.ReadFlags(fd, flags); }
// The namespace must be spelled out: inside the class the bare name finds this member, which takes
// no pid. The answer rests on pid_ alone, so it holds even when dir_ did not open.
bool RoadFdTable::IsKernelThread() const { return platform::IsKernelThread(pid_); }

RoadProcessView RoadProcessView::Open(const KernelSnapshot*, uint32_t pid, int* error) {
  RoadProcessView view;
  view.pid_ = pid;
  view.dir_ = ProcessDirectory::Open(pid, error);
  return view;
}

bool RoadProcessView::valid() const { return dir_.valid(); }
int RoadProcessView::StatLink(const char* name, FileIdentity& out) const { return dir_.StatLink(name, out); }
int RoadProcessView::ReadLink(const char* name, std::string& out) const { return dir_.ReadLink(name, out); }
int RoadProcessView::ReadMappings(std::vector<MappedFile>& out) const { return dir_.ReadMappings(out); }
// Empties out before answering false, so entries from an earlier call can't pass for this
// process's mappings.
bool RoadProcessView::KernelMappings(std::vector<MappedObject>& out) const {
  out.clear();
  return false;  // no kernel walk: the mappings are read
}

}  // namespace quarrow::platform
