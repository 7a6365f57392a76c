#include "base/format_text.h"

#include <algorithm>
#include <vector>

#include "base/text_utf16.h"

namespace quarrow {

namespace {

// Appends UTF-8 output while keeping it within a number of UTF-16 units;
// once the limit is reached everything further is dropped (a pair that
// would be split is dropped whole).
//
// A unit never takes less than one byte, so while the bytes written stay
// within the limit nothing can be cut and the units need no counting. The
// bytes written since the last exact count are `pending_`; they are
// counted only when the byte bound no longer proves there is room.
class BoundedWriter {
 public:
  BoundedWriter(std::string& out, std::size_t maxUnits) : max_(maxUnits), out_(out) {}

  void Put(char32_t cp) {
    if (full_) return;
    if (cp < 0x80 && ProvenRoom(1)) {
      out_.push_back(static_cast<char>(cp));
      ++pending_;
      return;
    }
    Settle();
    const std::size_t units = cp > 0xFFFF ? 2 : 1;
    if (used_ + units > max_) {
      full_ = true;
      return;
    }
    used_ += units;
    text::AppendUtf8(out_, cp);
  }

  void PutText(std::string_view utf8) {
    if (full_) return;
    if (ProvenRoom(utf8.size())) {
      out_.append(utf8);
      pending_ += utf8.size();
      return;
    }
    Settle();
    for (std::size_t pos = 0; pos < utf8.size() && !full_;) {
      const text::DecodedChar c = text::DecodeUtf8(utf8, pos);
      Put(c.value);
      pos += c.bytes;
    }
  }

 private:
  bool ProvenRoom(std::size_t bytes) const { return used_ + pending_ + bytes <= max_; }

  void Settle() {
    if (pending_ == 0) return;
    used_ += text::Utf16Length(std::string_view(out_).substr(out_.size() - pending_));
    pending_ = 0;
  }

  std::size_t max_;
  std::size_t used_ = 0;     // exact units before the pending bytes
  std::size_t pending_ = 0;  // bytes at the end of out_ not yet counted
  bool full_ = false;
  std::string& out_;
};

void PutNumber(BoundedWriter& w, uint64_t magnitude, bool negative, bool zeroPad, int width) {
  char digits[32];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && n < 31);
  if (negative) w.Put('-');
  for (int pad = width - n; pad > 0; --pad) w.Put(zeroPad ? '0' : ' ');
  while (n > 0) w.Put(static_cast<unsigned char>(digits[--n]));
}

}  // namespace

std::string FormatText(std::size_t capacity, std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  AppendFormatText(out, capacity, format, args);
  return out;
}

void AppendFormatText(std::string& out, std::size_t capacity, std::string_view format,
                      std::initializer_list<FormatArg> args) {
  if (capacity == 0) return;
  BoundedWriter w(out, capacity - 1);
  const FormatArg* nextArg = args.begin();
  const FormatArg* const lastArg = args.end();
  static const FormatArg kMissing(static_cast<const char*>(nullptr));
  auto take = [&]() -> const FormatArg& { return nextArg != lastArg ? *nextArg++ : kMissing; };

  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      const std::size_t next = std::min(format.find('%', i), format.size());
      w.PutText(format.substr(i, next - i));
      i = next;
      continue;
    }
    ++i;
    if (i < format.size() && format[i] == '%') {
      w.Put('%');
      ++i;
      continue;
    }
    bool zeroPad = false;
    if (i < format.size() && format[i] == '0') {
      zeroPad = true;
      ++i;
    }
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      width = std::min(width * 10 + (format[i] - '0'), 1000);
      ++i;
    }
    width = std::min(width, 31);
    bool wide64 = false;
    if (i + 1 < format.size() && format[i] == 'l' && format[i + 1] == 'l') {
      wide64 = true;
      i += 2;
    } else if (i < format.size() && format[i] == 'l') {
      ++i;
    }
    if (i >= format.size()) {  // a lone percent sign at the end
      w.Put('%');
      break;
    }
    const char conv = format[i];
    const bool numeric = conv == 'd' || conv == 'i' || conv == 'u';
    if (numeric) {
      const uint64_t bits = take().bits();
      if (conv == 'u') {
        PutNumber(w, wide64 ? bits : static_cast<uint32_t>(bits), false, zeroPad, width);
      } else {
        const int64_t v = wide64 ? static_cast<int64_t>(bits) : static_cast<int32_t>(static_cast<uint32_t>(bits));
        const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        PutNumber(w, magnitude, v < 0, zeroPad, width);
      }
      ++i;
    } else if (!wide64 && conv == 's') {
      const FormatArg& a = take();
      if (a.isText()) w.PutText(a.text());
      ++i;
    } else if (!wide64 && conv == 'c') {
      const auto unit = static_cast<char16_t>(take().bits());
      if (unit == 0) break;  // a NUL ends the text
      w.Put(unit);
      ++i;
    } else {
      // Not a conversion: the percent sign, then the character as text.
      w.Put('%');
    }
  }
}

}  // namespace quarrow
