// The program's bounded text formatter: %d %i %u %s %ls %c, the ll size,
// the 0 flag and a width. Each argument takes one 64-bit slot; a string
// argument is a UTF-8 view (nullptr_t or a missing string writes nothing).
// At most capacity - 1 UTF-16 units are written; longer text is cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quarrow {

class FormatArg {
 public:
  FormatArg(int32_t v) : bits_(static_cast<uint64_t>(static_cast<int64_t>(v))) {}  // NOLINT
  FormatArg(uint32_t v) : bits_(v) {}                                               // NOLINT
  // long is int64_t on Linux, 32 bits on Windows; long long is 64 bits on both.
  FormatArg(long v) : bits_(static_cast<uint64_t>(static_cast<int64_t>(v))) {}     // NOLINT
  FormatArg(unsigned long v) : bits_(v) {}                                          // NOLINT
  FormatArg(long long v) : bits_(static_cast<uint64_t>(v)) {}                       // NOLINT
  FormatArg(unsigned long long v) : bits_(static_cast<uint64_t>(v)) {}              // NOLINT
  FormatArg(char16_t c) : bits_(c) {}                                               // NOLINT
  FormatArg(std::string_view s) : bits_(0), text_(s), isText_(true) {}              // NOLINT
  FormatArg(const std::string& s) : bits_(0), text_(s), isText_(true) {}            // NOLINT
  FormatArg(const char* s) : bits_(0), text_(s ? s : ""), isText_(s != nullptr) {}  // NOLINT

  uint64_t bits() const { return bits_; }
  std::string_view text() const { return text_; }
  bool isText() const { return isText_; }

 private:
  uint64_t bits_;
  std::string_view text_;
  bool isText_ = false;
};

// Returns the formatted text (already cut to capacity - 1 UTF-16 units).
// A capacity of 0 gives an empty text.
std::string FormatText(std::size_t capacity, std::string_view format,
                       std::initializer_list<FormatArg> args = {});

// The same text appended to `out` (what is already there does not count
// against the capacity); saves a temporary for callers building long texts.
void AppendFormatText(std::string& out, std::size_t capacity, std::string_view format,
                      std::initializer_list<FormatArg> args = {});

}  // namespace quarrow
