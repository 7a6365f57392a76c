/*
 * Walks the blank-separated fields of a stat line and keeps the three that ProcStat holds.
 */
#include "platform/linux/proc_stat.h"

#include <charconv>

namespace quarrow::platform::detail {

namespace {

template <typename Number>
bool ParseNumber(std::string_view field, Number& value) {
  const char* end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  return error == std::errc() && stop == end;
}

}  // namespace

bool ParseProcStat(std::string_view text, ProcStat& out) {
  const auto closeParen = text.rfind(')');
  if (closeParen == std::string_view::npos) return false;
  std::string_view rest = text.substr(closeParen + 1);
  ProcStat stat;
  // The first field after the command name is number 3, so the counter matches the numbering in
  // ProcStat.
  for (int field = 3; field <= 22; ++field) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    rest.remove_prefix(start);
    // At the end of the text this is npos; substr cuts it to what is left, hence the step by
    // value.size() and not by length.
    const auto length = rest.find_first_of(" \n");
    const std::string_view value = rest.substr(0, length);
    rest.remove_prefix(value.size());
    if (field == 7 && !ParseNumber(value, stat.ttyNr)) return false;
    if (field == 9 && !ParseNumber(value, stat.flags)) return false;
    if (field == 22 && !ParseNumber(value, stat.startTicks)) return false;
  }
  // Assigned only after every check, so a failed parse leaves out untouched.
  out = stat;
  return true;
}

}  // namespace quarrow::platform::detail
