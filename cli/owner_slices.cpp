#include "cli/owner_slices.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quarrow::cli {

namespace {

constexpr std::size_t kSlicesAhead = 8;
constexpr std::size_t kFormatThreads = 4;

// The slots' buffers are reused slice after slice.
class SliceFormatter {
 public:
  SliceFormatter(const OwnerList& owners, std::size_t bytesPerRecord, const OwnerSliceFormat& format)
      : owners_(owners), sliceBytes_(bytesPerRecord * kRecordsPerSlice), format_(format) {
    int32_t number = 1;
    for (int32_t from = 0; from < owners.count(); from += kRecordsPerSlice) {
      firstNumbers_.push_back(number);
      const int32_t to = std::min(owners.count(), from + kRecordsPerSlice);
      for (int32_t i = from; i < to; ++i) number += OwnerAt(owners, i) != nullptr ? 1 : 0;
    }
    slices_ = firstNumbers_.size();
  }

  ~SliceFormatter() {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      stopped_ = true;
    }
    room_.notify_all();
    if (firstHelper_.joinable()) firstHelper_.join();
    for (auto& helper : helpers_) helper.join();  // complete once the first helper has ended
  }
  SliceFormatter(const SliceFormatter&) = delete;
  SliceFormatter& operator=(const SliceFormatter&) = delete;

  void Emit(const std::function<void(std::string_view)>& emit) {
    // Starting a thread takes a while: this one starts only the first
    // helper, which starts the others, and begins formatting meanwhile.
    const std::size_t helpers = std::min(kFormatThreads, slices_) - 1;
    if (helpers > 0) {
      try {
        firstHelper_ = std::thread([this, helpers] {
          StartHelpers(helpers - 1);
          Help();
        });
      } catch (const std::system_error&) {
        // No helper; this thread formats every slice.
      }
    }
    std::unique_lock<std::mutex> guard(lock_);
    while (emitted_ < slices_) {
      Slot& slot = slots_[emitted_ % kSlicesAhead];
      if (slot.state == SlotState::kEmpty) {
        FormatNext(guard);  // its own slice is next: nobody has begun it
        continue;
      }
      if (slot.state == SlotState::kBusy) {
        if (CanBegin()) {
          FormatNext(guard);  // a later slice, rather than wait idle
          continue;
        }
        done_.wait(guard);
        continue;
      }
      const std::size_t slice = emitted_;
      guard.unlock();
      if (slot.state == SlotState::kFailed) {
        slot.text.clear();
        Format(slice, slot.text);  // out of memory again ends the output here
      }
      emit(slot.text);
      slot.text.clear();
      guard.lock();
      slot.state = SlotState::kEmpty;
      ++emitted_;
      room_.notify_one();
    }
  }

 private:
  enum class SlotState { kEmpty, kBusy, kDone, kFailed };
  struct Slot {
    std::string text;
    SlotState state = SlotState::kEmpty;
  };

  bool CanBegin() const { return next_ < slices_ && next_ < emitted_ + kSlicesAhead; }

  void Format(std::size_t slice, std::string& text) const {
    text.reserve(sliceBytes_);
    const auto from = static_cast<int32_t>(slice) * kRecordsPerSlice;
    format_(from, std::min(owners_.count(), from + kRecordsPerSlice), firstNumbers_[slice], text);
  }

  // Formats the next slice into its slot; called and returns with the lock held.
  void FormatNext(std::unique_lock<std::mutex>& guard) {
    const std::size_t slice = next_++;
    Slot& slot = slots_[slice % kSlicesAhead];
    slot.state = SlotState::kBusy;
    guard.unlock();
    bool formatted = true;
    try {
      Format(slice, slot.text);
    } catch (...) {
      formatted = false;  // formatted again when it is its turn
    }
    guard.lock();
    slot.state = formatted ? SlotState::kDone : SlotState::kFailed;
    if (slice == emitted_) done_.notify_one();
  }

  // Called on the first helper only, before it helps.
  void StartHelpers(std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
      try {
        helpers_.emplace_back([this] { Help(); });
      } catch (...) {
        break;  // fewer threads format the slices
      }
    }
  }

  void Help() noexcept {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      room_.wait(guard, [this] { return stopped_ || next_ >= slices_ || CanBegin(); });
      if (stopped_ || next_ >= slices_) return;
      FormatNext(guard);
    }
  }

  const OwnerList& owners_;
  const std::size_t sliceBytes_;
  const OwnerSliceFormat& format_;
  std::vector<int32_t> firstNumbers_;  // the number of each slice's first record
  std::size_t slices_ = 0;
  std::thread firstHelper_;
  std::vector<std::thread> helpers_;  // the others, started by the first
  std::mutex lock_;
  // Only the caller waits on done_, for the slice it hands on next; only
  // helpers wait on room_, for a slice they may begin.
  std::condition_variable done_;
  std::condition_variable room_;
  std::array<Slot, kSlicesAhead> slots_;
  std::size_t next_ = 0;     // the next slice to begin
  std::size_t emitted_ = 0;  // slices handed on
  bool stopped_ = false;
};

}  // namespace

void EmitOwnersInSlices(const OwnerList& owners, std::size_t bytesPerRecord, const OwnerSliceFormat& format,
                        const std::function<void(std::string_view)>& emit) {
  if (owners.count() == 0) return;
  SliceFormatter(owners, bytesPerRecord, format).Emit(emit);
}

}  // namespace quarrow::cli
