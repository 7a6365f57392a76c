// Texts that many holder records carry alike: a file's path, a holder's
// image path and name, a handle's type and access label. A record holds a
// counted reference to one immutable copy, so the tens of thousands of
// records of a busy volume cost a pointer per text instead of a copy each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text_utf16.h"

namespace quarrow {

// An immutable text, or none (which differs from an empty text). Copies
// share the text; the count is atomic, so copies may be made and dropped
// on any thread. Making one from a string copies it (std::bad_alloc when
// memory runs out).
class SharedText {
 public:
  // A text that is never freed: its copies count nothing, so the threads
  // that copy it never meet on its count. For the few fixed texts every
  // record carries.
  static SharedText Lasting(std::string_view text);

  SharedText() noexcept = default;
  SharedText(std::nullopt_t) noexcept {}             // NOLINT: implicit on purpose
  SharedText(std::string_view text);                  // NOLINT
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string_view(text)) {}         // NOLINT
  SharedText(const std::optional<std::string>& text);                           // NOLINT
  SharedText(const SharedText& other) noexcept;
  SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedText& operator=(SharedText other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedText() { reset(); }

  bool has_value() const noexcept { return block_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  // Only when has_value().
  const std::string& operator*() const noexcept;
  const std::string* operator->() const noexcept { return &**this; }
  void reset() noexcept;

  // Present and equal to text.
  bool operator==(std::string_view text) const { return has_value() && **this == text; }

 private:
  friend class PrepaidText;

 public:
  struct Block;  // defined with the code

 private:
  struct Adopt {};
  // Takes over a reference already counted for block.
  SharedText(Adopt, Block* block) noexcept : block_(block) {}
  Block* block_ = nullptr;
};

// One shared text that a single thread copies many times: references are
// taken from its count in runs and handed out one by one, so the threads
// that copy a popular text touch its count once a run instead of once a
// copy. What is left of a run is given back when this goes. Not for use
// by two threads at once.
class PrepaidText {
 public:
  explicit PrepaidText(SharedText text) noexcept : text_(std::move(text)) {}
  PrepaidText(PrepaidText&& other) noexcept : text_(std::move(other.text_)), prepaid_(other.prepaid_) {
    other.prepaid_ = 0;
  }
  PrepaidText& operator=(PrepaidText&&) = delete;
  ~PrepaidText();

  const SharedText& text() const noexcept { return text_; }
  SharedText Copy() noexcept;

 private:
  static constexpr uint32_t kRun = 256;
  SharedText text_;
  uint32_t prepaid_ = 0;
};

// A SharedText cut to Capacity - 1 UTF-16 units on assignment, as
// text::BoundedText does; an empty text is kept as none.
template <std::size_t Capacity>
class SharedBoundedText {
 public:
  static_assert(Capacity >= 1);
  SharedBoundedText() noexcept = default;
  // A fixed text, cut as assignment cuts, that is never freed: see
  // SharedText::Lasting.
  static SharedBoundedText Lasting(std::string_view s) {
    SharedBoundedText lasting;
    if (!s.empty()) lasting.text_ = SharedText::Lasting(text::Utf16Length(s) <= Capacity - 1 ? s : text::CutUtf16(s, Capacity - 1));
    return lasting;
  }
  SharedBoundedText(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
  SharedBoundedText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  void assign(std::string_view s) {
    if (s.empty() || text::Utf16Length(s) <= Capacity - 1) text_ = s.empty() ? SharedText() : SharedText(s);
    else text_ = SharedText(text::CutUtf16(s, Capacity - 1));
  }
  void clear() noexcept { text_.reset(); }
  bool empty() const noexcept { return !text_ || text_->empty(); }
  const std::string& str() const noexcept {
    static const std::string kNone;
    return text_ ? *text_ : kNone;
  }
  operator std::string_view() const noexcept { return str(); }  // NOLINT
  bool operator==(std::string_view other) const { return str() == other; }

 private:
  SharedText text_;
};

// One shared copy of each text given to it, for the threads of one scan:
// the records of a volume name a few hundred files between them.
class SharedTextPool {
 public:
  SharedText Share(std::string_view text);

 private:
  static constexpr std::size_t kShards = 16;
  struct Shard {
    std::mutex lock;
    std::unordered_map<std::string_view, SharedText> texts;  // keys view their own value
  };
  Shard shards_[kShards];
};

}  // namespace quarrow
