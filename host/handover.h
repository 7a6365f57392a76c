// The message a second start sends to the running instance over the
// instance socket: the tag 0x5A4B5651, the byte count of the text with its
// terminating NUL, then the launch arguments as NUL-terminated UTF-8,
// optionally followed by the sender's current folder, NUL-terminated too
// (relative launch paths mean paths below it; a receiver that reads only
// the arguments never sees it). Both numbers are 32-bit little-endian. The
// receiver answers one byte once it has handled the message. Pure logic, no
// OS call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow::host {

inline constexpr uint32_t kHandoverTag = 0x5A4B5651;
// Launch arguments are short; anything larger is not a hand-over.
inline constexpr uint32_t kMaxHandoverBytes = 1u << 20;
inline constexpr char kHandoverAck = 'A';

std::string EncodeHandover(std::string_view launchArgs, std::string_view folder = {});

// Collects the bytes of one hand-over as they arrive.
class HandoverDecoder {
 public:
  enum class State { NeedMore, Complete, Invalid };

  // Takes more bytes; once Complete or Invalid further bytes are ignored.
  State Feed(std::string_view bytes);
  State state() const { return state_; }
  // The launch arguments: the data up to its first NUL (Complete only).
  const std::string& text() const { return text_; }
  // The sender's folder: the data after the first NUL up to the next ("" when
  // the sender named none).
  const std::string& folder() const { return folder_; }

 private:
  State state_ = State::NeedMore;
  std::string buffer_;
  std::string text_;
  std::string folder_;
};

}  // namespace quarrow::host
