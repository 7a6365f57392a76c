/*
 * Packs launch arguments and an optional folder into one length-prefixed message and rebuilds them
 * from pieces split at any byte. HandoverDecoder buffers input until the header and then the
 * announced text are there, and settles in Complete or Invalid for good.
 */
#include "host/handover.h"

namespace quarrow::host {

namespace {

void AppendU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t ReadU32(std::string_view bytes) {
  uint32_t v = 0;
  // Without the cast to unsigned char, a byte above 0x7F could sign-extend and fill the higher
  // bytes with ones.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return v;
}

constexpr std::size_t kHeaderBytes = 8;

}  // namespace

std::string EncodeHandover(std::string_view launchArgs, std::string_view folder) {
  // A NUL inside the arguments would end them early at the receiver anyway.
  launchArgs = launchArgs.substr(0, launchArgs.find('\0'));
  folder = folder.substr(0, folder.find('\0'));
  // Arguments "ab" and folder "/x" give 2 + 1 + 3 = 6; the eight header bytes are not counted.
  const std::size_t size = launchArgs.size() + 1 + (folder.empty() ? 0 : folder.size() + 1);
  std::string out;
  AppendU32(out, kHandoverTag);
  AppendU32(out, static_cast<uint32_t>(size));
  out += launchArgs;
  out += '\0';
  if (!folder.empty()) {
    out += folder;
    out += '\0';
  }
  return out;
}

HandoverDecoder::State HandoverDecoder::Feed(std::string_view bytes) {
  if (state_ != State::NeedMore) return state_;
  buffer_.append(bytes);
  if (buffer_.size() < kHeaderBytes) return state_;
  const std::string_view view = buffer_;
  const uint32_t size = ReadU32(view.substr(4, 4));
  // Judged before waiting for the text, so a wrong header ends at once. Even empty arguments carry
  // a NUL, hence the minimum of 1.
  if (ReadU32(view.substr(0, 4)) != kHandoverTag || size < 1 || size > kMaxHandoverBytes) {
    state_ = State::Invalid;
    buffer_.clear();
    return state_;
  }
  if (buffer_.size() < kHeaderBytes + size) return state_;
  // data points into buffer_, so both texts must be copied out before the buffer is cleared.
  const std::string_view data = view.substr(kHeaderBytes, size);
  const std::size_t end = data.find('\0');
  text_ = std::string(data.substr(0, end));
  if (end != std::string_view::npos) {
    const std::string_view rest = data.substr(end + 1);
    folder_ = std::string(rest.substr(0, rest.find('\0')));
  }
  buffer_.clear();
  state_ = State::Complete;
  return state_;
}

}  // namespace quarrow::host
