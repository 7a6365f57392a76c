// A growing array of trivially copyable values in its own anonymous
// mapping. Growth moves the pages (mremap) instead of copying them, and
// the part reserved but not yet written costs no memory, so a walk that
// records millions of uses holds them once, not twice, at its peak.
// Pages are made ready a piece ahead of the writes with one call instead
// of a fault each: under a hypervisor a fault costs several microseconds.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace quarrow::platform::detail {

template <typename T>
class MappedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  MappedArray() = default;
  ~MappedArray() { Release(); }
  MappedArray(MappedArray&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_), ready_(other.ready_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = other.ready_ = 0;
  }
  MappedArray& operator=(MappedArray&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      ready_ = other.ready_;
      other.data_ = nullptr;
      other.size_ = other.capacity_ = other.ready_ = 0;
    }
    return *this;
  }
  MappedArray(const MappedArray&) = delete;
  MappedArray& operator=(const MappedArray&) = delete;

  // Throws std::bad_alloc when the mapping cannot grow.
  void push_back(const T& value) {
    if (size_ == ready_) Prepare();
    data_[size_++] = value;
  }
  void resize_down(std::size_t size) { size_ = size < size_ ? size : size_; }

  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr std::size_t kFirstBytes = std::size_t{1} << 20;
  static constexpr std::size_t kReadyAheadBytes = std::size_t{256} << 10;

  void Prepare() {
    if (size_ == capacity_) Grow();
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t from = size_ * sizeof(T) / page * page;
    const std::size_t to = std::min(capacity_ * sizeof(T), (size_ * sizeof(T) + kReadyAheadBytes + page - 1) / page * page);
    // Where the kernel cannot (before 5.14), the pages still come by faults.
    madvise(reinterpret_cast<char*>(data_) + from, to - from, MADV_POPULATE_WRITE);
    ready_ = std::min(capacity_, to / sizeof(T));
  }

  void Grow() {
    const std::size_t oldBytes = capacity_ * sizeof(T);
    const std::size_t newBytes = oldBytes == 0 ? kFirstBytes : oldBytes * 2;
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer does not follow mremap: pages moved where a
    // finished thread's stack was would look shared with that thread.
    void* grown = mmap(nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown != MAP_FAILED && data_ != nullptr) {
      std::memcpy(grown, data_, oldBytes);
      munmap(data_, oldBytes);
    }
#else
    void* grown = data_ == nullptr ? mmap(nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : mremap(data_, oldBytes, newBytes, MREMAP_MAYMOVE);
#endif
    if (grown == MAP_FAILED) throw std::bad_alloc();
    ready_ = size_;
    data_ = static_cast<T*>(grown);
    capacity_ = newBytes / sizeof(T);
  }

  void Release() {
    if (data_ != nullptr) munmap(data_, capacity_ * sizeof(T));
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t ready_ = 0;  // written or made ready
};

}  // namespace quarrow::platform::detail
