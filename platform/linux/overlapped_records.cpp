#include "platform/linux/overlapped_records.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quarrow::platform::detail {

namespace {

constexpr std::size_t kPieces = 4;

class Pipeline {
 public:
  Pipeline(int fd, std::size_t recordSize, std::size_t pieceBytes) : fd_(fd), recordSize_(recordSize) {
    const std::size_t records = pieceBytes / recordSize > 0 ? pieceBytes / recordSize : 1;
    for (Piece& piece : pieces_) piece.bytes.resize(records * recordSize);
    carry_.resize(recordSize);
  }

  // The reading side: fills the next free piece, one read each.
  void Read() noexcept {
    for (;;) {
      std::size_t slot = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || filled_ - taken_ < kPieces; });
        if (stopped_) return;
        slot = filled_ % kPieces;
      }
      Piece& piece = pieces_[slot];
      if (!Fill(piece)) return;
      const std::lock_guard<std::mutex> lock(mutex_);
      ++filled_;
      changed_.notify_all();
    }
  }

  // The taking side: hands each filled piece to sink until the stream ends.
  bool Take(const RecordBatchSink& sink) {
    for (;;) {
      std::size_t slot = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return ended_ || filled_ > taken_; });
        if (filled_ == taken_) return ok_;
        slot = taken_ % kPieces;
      }
      const Piece& piece = pieces_[slot];
      try {
        if (piece.count > 0) sink(piece.bytes.data(), piece.count);
      } catch (...) {
        Stop();
        return false;
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      ++taken_;
      changed_.notify_all();
    }
  }

  void Stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    ok_ = false;
    changed_.notify_all();
  }

  // Reads and hands on by turns on one thread.
  bool Alternate(const RecordBatchSink& sink) {
    Piece& piece = pieces_[0];
    for (;;) {
      if (!Fill(piece)) return ok_;
      try {
        if (piece.count > 0) sink(piece.bytes.data(), piece.count);
      } catch (...) {
        return false;
      }
    }
  }

 private:
  struct Piece {
    std::vector<char> bytes;
    std::size_t count = 0;
  };

  // One read into piece after the part of a record left from the last.
  // false at the end of the stream or on a failure (noted).
  bool Fill(Piece& piece) {
    char* base = piece.bytes.data();
    std::memcpy(base, carry_.data(), carried_);
    ssize_t n = 0;
    do {
      n = ::read(fd_, base + carried_, piece.bytes.size() - carried_);
      // EAGAIN: a BPF iterator that passed a million objects without
      // output ends the read there; the next read goes on.
    } while (n < 0 && (errno == EINTR || errno == EAGAIN));
    if (n <= 0) {
      End(n == 0 && carried_ == 0);
      return false;
    }
    const std::size_t held = carried_ + static_cast<std::size_t>(n);
    piece.count = held / recordSize_;
    carried_ = held - piece.count * recordSize_;
    std::memcpy(carry_.data(), base + piece.count * recordSize_, carried_);
    return true;
  }

  void End(bool whole) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    ok_ = ok_ && whole;
    changed_.notify_all();
  }

  const int fd_;
  const std::size_t recordSize_;
  std::array<Piece, kPieces> pieces_;
  std::vector<char> carry_;
  std::size_t carried_ = 0;  // reading side only
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;  // guarded by mutex_
  std::size_t taken_ = 0;   // guarded by mutex_
  bool ended_ = false;      // guarded by mutex_
  bool stopped_ = false;    // guarded by mutex_
  bool ok_ = true;          // guarded by mutex_
};

}  // namespace

bool ReadRecordsOverlapped(int fd, std::size_t recordSize, std::size_t pieceBytes, const RecordBatchSink& sink) {
  if (recordSize == 0) return false;
  Pipeline pipeline(fd, recordSize, pieceBytes);
  std::thread reader;
  try {
    reader = std::thread([&] { pipeline.Read(); });
  } catch (const std::system_error&) {
    return pipeline.Alternate(sink);
  }
  const bool ok = pipeline.Take(sink);
  reader.join();
  return ok;
}

}  // namespace quarrow::platform::detail
