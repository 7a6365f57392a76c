// The /proc/PID/stat line: the fields are counted after the command name,
// which a process chooses itself and may fill with blanks and parentheses.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/proc_stat.h"

namespace quarrow::platform::detail {
namespace {

// Fields 3 to 22 after the name; tty_nr 34817, flags 4194560, start 123456.
constexpr const char* kRest =
    " S 1 2 3 34817 5 4194560 7 8 9 10 11 12 13 14 20 0 1 0 123456 99 88 0 0 0\n";

TEST(FactsStat, FieldsAfterTheLastParenthesis) {
  const struct {
    std::string line;
    bool ok;
  } cases[] = {
      {"42 (bash)" + std::string(kRest), true},
      {"42 (a) 1 2 (b)" + std::string(kRest), true},  // a name that looks like fields
      {"42 ())) ()" + std::string(kRest), true},
      {"42 (bash) S 1 2 3 34817 5 4194560", false},  // ends before the start time
      {"42 bash S 1 2 3 34817 5 4194560 7 8 9 10 11 12 13 14 20 0 1 0 123456", false},  // no name
      {"42 (bash) S 1 2 3 x 5 4194560 7 8 9 10 11 12 13 14 20 0 1 0 123456", false},  // tty not a number
      {"", false},
  };
  for (const auto& c : cases) {
    ProcStat stat;
    stat.flags = 7;
    ASSERT_EQ(ParseProcStat(c.line, stat), c.ok) << c.line;
    if (!c.ok) {
      EXPECT_EQ(stat.flags, 7u) << "a failed parse leaves the fields alone";
      continue;
    }
    EXPECT_EQ(stat.ttyNr, 34817);
    EXPECT_EQ(stat.flags, 4194560u);
    EXPECT_EQ(stat.startTicks, 123456u);
  }
}

}  // namespace
}  // namespace quarrow::platform::detail
