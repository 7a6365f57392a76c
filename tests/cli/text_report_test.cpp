/*
 * Builds owner lists by hand, formats them as the text report and compares the result whole or by
 * its parts. A report is a set of pointers to paths, owners and statistics plus a few plain
 * values, so those objects must outlive the formatting call. Small lists pin down the exact
 * layout; lists of thousands check that output delivered in pieces or formatted in slices keeps
 * its order and numbering. Expected labels and times come from the same functions the program
 * offers, so these tests check where they are placed, not their wording.
 */
#include "cli/text_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/process_facts.h"
#include "platform/proc_facts.h"
#include "support/owner_fixtures.h"

namespace quarrow::cli {
namespace {

using testsupport::AddOwner;

// Made into strings so that they can be joined with the literals of an expected text.
std::string Label(int32_t appType) { return std::string(AppTypeLabel(appType)); }
std::string Source(uint32_t sources) { return std::string(SourceLabel(sources)); }

TEST(QueryReportText, OwnersFromBothViews) {
  OwnerList owners;
  AddOwner(owners, 4242, "/srv/data/a.db",
           {.name = "postgres",
            .exe = "/usr/lib/postgresql/bin/postgres",
            .service = "postgresql",
            .appType = kAppService,
            .restartable = true,
            .sources = kSourceRestartManager});
  // No name, program path or access is set, so the report must fall back to "(未知进程)", "(无法读取)" and
  // "未知". The PID repeats that of the first record, which makes 2 processes in 3 records.
  AddOwner(owners, 4242, "/srv/data/b.db",
           {.appType = kAppConsole, .sources = kSourceRestartManager | kSourceHandleView, .handleCount = 2});
  LockOwner& console = *OwnerAt(owners, 1);
  console.ways = kHeldByDescriptor | kHeldAsCwd;
  AddHeldDescriptor(console, 3, DescriptorMode::kWrite);
  // A lock from 0 with no end is shown as covering the whole file (整个文件).
  AddHeldLock(console, {LockKind::kFlock, true, 0, std::nullopt});
  AddOwner(owners, 77, "/srv/data/b.db",
           {.name = "tail",
            .exe = "/usr/bin/tail",
            .appType = kAppTypeOrdinary,
            .handleType = "File",
            .access = "读",
            .sources = kSourceHandleView,
            .handleCount = 1});
  // The counts and times all differ, so two fields printed in each other's place would change the
  // text.
  QueryStats stats;
  stats.rmMs = 12;
  stats.handleMs = 340;
  stats.handlesTotal = 900;
  stats.fileHandles = 400;
  stats.probed = 380;
  stats.matched = 3;
  stats.accessDenied = 20;
  stats.timedOut = true;
  const std::vector<std::string> paths = {"/srv/data", "/srv/data/b.db"};

  QueryReport report;
  report.targetPaths = &paths;
  report.ok = true;
  report.owners = &owners;
  report.stats = &stats;
  // Printed as given and not summed from the parts: 12 and 340 would make 352.
  report.totalMs = 360;
  // Adds the line of descriptor counts after the times; without it the report ends at the times,
  // as in the next test.
  report.includeHandles = true;
  const std::string expected =
      "路径: /srv/data\n"
      "路径: /srv/data/b.db\n"
      "占用: 2 个进程（3 条记录）\n"
      "\n[1] postgres  (PID 4242)\n"
      "    对象: /srv/data/a.db\n"
      "    类型: " + Label(kAppService) + "    可重启: 是\n"
      "    启动: 未知\n"
      "    路径: /usr/lib/postgresql/bin/postgres\n"
      "    来源: " + Source(1) + "    服务: postgresql\n"
      "    方式: 未知\n"
      "\n[2] (未知进程)  (PID 4242)\n"
      "    对象: /srv/data/b.db\n"
      "    类型: " + Label(kAppConsole) + "    可重启: 否\n"
      "    启动: 未知\n"
      "    路径: (无法读取)\n"
      "    来源: " + Source(3) + "    句柄: File / 未知 (2 个)\n"
      "    方式: 打开的描述符: 写 (fd 3)；工作目录    锁: 写, 整个文件\n"
      "\n[3] tail  (PID 77)\n"
      "    对象: /srv/data/b.db\n"
      "    类型: " + Label(kAppTypeOrdinary) + "    可重启: 否\n"
      "    启动: 未知\n"
      "    路径: /usr/bin/tail\n"
      "    来源: " + Source(2) + "    句柄: File / 读 (1 个)\n"
      "    方式: 未知\n"
      "\n耗时: 总计 360 ms，文件视图 12 ms，句柄 340 ms\n"
      "句柄: 系统 900 个，File 类型 400 个，取路径 380 个，命中 3 个，拒绝 20 个（超时，结果可能不完整）\n";
  EXPECT_EQ(QueryReportText(report), expected);
}

TEST(QueryReportText, NoOwnersAndFailures) {
  OwnerList none;
  QueryStats stats;
  stats.rmMs = 1;
  const std::vector<std::string> paths = {"/tmp/free"};
  QueryReport report;
  report.targetPaths = &paths;
  report.ok = true;
  report.owners = &none;
  report.stats = &stats;
  report.totalMs = 2;
  EXPECT_EQ(QueryReportText(report), "路径: /tmp/free\n占用: 无\n\n耗时: 总计 2 ms，文件视图 1 ms，句柄 0 ms\n");

  // A failed report shows the message in place of the "占用" line but still ends with the times and
  // counts.
  report.ok = false;
  report.message = "权限不足，无法读取占用信息。请尝试以管理员身份运行。";
  report.includeHandles = true;
  // The report points at this object, so the change counts without setting report.stats again.
  stats.unavailable = true;
  EXPECT_EQ(QueryReportText(report),
            "路径: /tmp/free\n"
            "[错误] 权限不足，无法读取占用信息。请尝试以管理员身份运行。\n"
            "\n耗时: 总计 2 ms，文件视图 1 ms，句柄 0 ms\n"
            "句柄: 系统 0 个，File 类型 0 个，取路径 0 个，命中 0 个，拒绝 0 个\n"
            "提示: 句柄枚举不可用，结果仅来自文件视图\n");
}

// A path that failed and processes that could not be looked into are said,
// so that neither "无" nor a list of holders reads as the whole answer.
TEST(QueryReportText, FailedPathsAndIncompleteCoverageAreSaid) {
  OwnerList owners;
  FindOrAdd(owners, 9, std::string_view("/srv/held"))->name = "cat";
  QueryStats stats;
  stats.uninspected = 3;
  const std::vector<std::string> paths = {"/srv"};
  const std::vector<std::string> failures = {"路径不存在：/srv/a", "无法访问路径（权限不足，错误 5）：/root/b"};
  QueryReport report;
  report.targetPaths = &paths;
  report.failureMessages = &failures;
  report.ok = true;
  report.owners = &owners;
  report.stats = &stats;
  const std::string note = "提示: 3 个进程无法检查（权限或资源不足），结果可能不完整；以 root 身份运行可检查其他用户的进程。\n";
  // Failures are listed even though ok is true, after the paths and before the count. The note
  // stands directly below the count, ahead of the first record.
  EXPECT_TRUE(QueryReportText(report).starts_with("路径: /srv\n[错误] 路径不存在：/srv/a\n[错误] 无法访问路径（权限不足，错误 5）：/root/b\n"
                                                  "占用: 1 个进程（1 条记录）\n" + note + "\n[1] cat  (PID 9)\n"));
  // With no holders the note must follow "占用: 无", where the report could most easily be read as a
  // firm no.
  OwnerList none;
  report.owners = &none;
  EXPECT_TRUE(QueryReportText(report).ends_with("占用: 无\n" + note + "\n耗时: 总计 0 ms，文件视图 0 ms，句柄 0 ms\n"));
}

TEST(QueryReportText, LongFieldsAreWrittenWholeOrCutByTheirLine) {
  OwnerList owners;
  const std::string longFile = "/data/" + std::string(3000, 'f');
  AddOwner(owners, 5, longFile.c_str(),
           {.name = std::string(400, 'n'),  // stored as 259 characters
            .exe = "/bin/" + std::string(2000, 'e'),
            .handleType = std::string(40, 't'),  // stored as 31
            .access = std::string(200, 'a'),     // stored as 159
            .sources = kSourceHandleView,
            .handleCount = 2});
  // The values are positional: no paths, ok, no message, the owners, no statistics, a total of 0
  // and no descriptor counts. A field added among these in QueryReport would shift every such call
  // in this file.
  const std::string text = QueryReportText({nullptr, true, "", &owners, nullptr, 0, false});
  // The label before and the separators after each value make this an exact length check: a 32nd
  // "t" or a 160th "a" would break the match.
  EXPECT_NE(text.find("句柄: " + std::string(31, 't') + " / " + std::string(159, 'a') + " (2 个)\n"),
            std::string::npos);
  EXPECT_NE(text.find("    对象: " + longFile + "\n"), std::string::npos);  // separate pieces are whole
  EXPECT_NE(text.find("    路径: /bin/" + std::string(2000, 'e') + "\n"), std::string::npos);
  EXPECT_NE(text.find("\n[1] " + std::string(259, 'n') + "  (PID 5)\n"), std::string::npos);
}

// Every field that comes from outside shows its control characters as
// escapes; the report's own line ends stay real.
TEST(QueryReportText, ControlCharactersFromOutsideAreEscaped) {
  OwnerList owners;
  // Written raw, this file name would start a line that looks like a second record. When changing
  // these texts, note that a hex escape in C++ swallows every hex digit after it: \x1b can stand
  // before "m" but not before "a".
  AddOwner(owners, 9, "/f\n[2] fake  (PID 1)\n",
           {.name = "na\x1bme",
            .exe = "/bin/e\txe",
            .service = "svc\rx",
            .appType = kAppService,
            .sources = kSourceRestartManager});
  const std::vector<std::string> paths = {"/p\x7f"};
  QueryReport report{&paths, true, "", &owners, nullptr, 0, false};
  const std::string text = QueryReportText(report);
  EXPECT_TRUE(text.starts_with("路径: /p\\x7f\n占用: 1 个进程（1 条记录）\n\n[1] na\\x1bme  (PID 9)\n"
                               "    对象: /f\\n[2] fake  (PID 1)\\n\n"))
      << text;
  EXPECT_NE(text.find("    路径: /bin/e\\txe\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    服务: svc\\rx\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);

  // Error messages can carry a path, so they go through the same escaping as the records.
  report.ok = false;
  report.message = "路径不存在：/a\nb";
  EXPECT_NE(QueryReportText(report).find("[错误] 路径不存在：/a\\nb\n"), std::string::npos);
}

TEST(QueryReportText, LargeReportComesInPiecesThatAddUp) {
  OwnerList owners;
  for (uint32_t pid = 1; pid <= 3000; ++pid) FindOrAdd(owners, pid, std::string_view("/mnt/data/file.bin"));
  const QueryReport report{nullptr, true, "", &owners, nullptr, 0, false};
  std::string joined;
  int pieces = 0;
  // Each piece is copied while the callback runs, so nothing here relies on the view staying valid
  // afterwards.
  EmitQueryReport(report, [&](std::string_view piece) {
    joined += piece;
    ++pieces;
  });
  EXPECT_GT(pieces, 1);
  // Every record once, in order, and the closing lines once at the end.
  std::size_t at = 0;
  for (int number = 1; number <= 3000; ++number) {
    const std::string head = "\n[" + std::to_string(number) + "] (未知进程)  (PID " + std::to_string(number) + ")\n";
    // Each search starts at the previous match, so a record out of order is not found and the test
    // stops at its number.
    at = joined.find(head, at);
    ASSERT_NE(at, std::string::npos) << number;
  }
  // The first and the last occurrence are the same place when the closing line is written once.
  EXPECT_EQ(joined.find("耗时"), joined.rfind("耗时"));
  EXPECT_TRUE(joined.ends_with("句柄 0 ms\n"));
}

// A report long enough to be formatted in slices on several threads says
// each record exactly as a report of that record alone does, numbered in
// list order: empty slots (also at the edges of a slice) take no number,
// and names and paths from outside keep their escapes and full length in
// any slice.
TEST(QueryReportText, SlicedReportSaysEachRecordAsAloneInListOrder) {
  constexpr uint64_t kSecond = 10000000;
  // File times count steps of 100 nanoseconds, so this lies 1700000000 seconds after the Unix
  // epoch. kSecond is 64 bits wide, which keeps the product from overflowing.
  const uint64_t epoch = platform::kUnixEpochAsFileTime + 1700000000 * kSecond;
  const std::string longPath = "/" + std::string(4095, 'p');
  OwnerList owners;
  for (uint32_t i = 0; i < 4500; ++i) {
    // Record 3001 carries a path of 4096 characters; records 5, 705, 1405 and so on carry a line
    // break and a control byte. The differing divisors here and below keep neighbouring records
    // from repeating one pattern.
    const std::string file = i == 3001 ? longPath : "/srv/" + std::to_string(i % 97) + (i % 700 == 5 ? "\n\x01" : "");
    LockOwner& owner = AddOwner(owners, 100 + i % 211, file.c_str(),
                                {.name = i % 3 == 0 ? "w\x7f" + std::to_string(i) : "",
                                 .startTime = i % 5 == 0 ? 0 : epoch + (i % 211) * kSecond,
                                 .appType = static_cast<int32_t>(i % 4),
                                 .handleType = "File",
                                 .access = i % 2 == 0 ? "读" : "读|写",
                                 .sources = kSourceHandleView,
                                 .handleCount = 1});
    owner.ways = kHeldByDescriptor | (i % 9 == 0 ? kHeldByMapping : 0u);
    AddHeldDescriptor(owner, static_cast<int32_t>(3 + i % 13), i % 2 == 0 ? DescriptorMode::kRead : DescriptorMode::kReadWrite);
  }
  // Leaves null slots at both ends of the list and around multiples of 256, so 4495 records
  // remain. Numbers close the gaps: slot 254 is record 254 and slot 257 is record 255.
  for (const std::size_t empty : {0u, 255u, 256u, 1023u, 4499u}) owners.items()[empty].reset();

  // Formats a list of one and cuts out its block, then puts the wanted number in front. The 5 is
  // the length of "\n[1] ". The cut ends at the blank line before the times, so the block keeps
  // its own last line end and blocks can be joined directly.
  const auto blockAlone = [](const LockOwner& owner, int32_t number) {
    OwnerList one;
    // The list owns its records, so it gets a copy and the original stays in place.
    one.items().push_back(std::make_unique<LockOwner>(owner));
    const std::string text = QueryReportText({nullptr, true, "", &one, nullptr, 0, false});
    const std::size_t from = text.find("\n[1] ");
    const std::size_t to = text.rfind("\n耗时");
    return "\n[" + std::to_string(number) + "] " + text.substr(from + 5, to - from - 5);
  };
  std::string expected;
  int32_t number = 0;
  for (const auto& owner : owners.items())
    if (owner) expected += blockAlone(*owner, ++number);

  const std::string text = QueryReportText({nullptr, true, "", &owners, nullptr, 0, false});
  const std::size_t from = text.find("\n[1] ");
  ASSERT_NE(from, std::string::npos);
  // EXPECT_EQ would print both texts on a failure, thousands of records each.
  EXPECT_TRUE(text.substr(from, text.rfind("\n耗时") - from) == expected);
  EXPECT_NE(text.find("    对象: " + longPath + "\n"), std::string::npos);
  EXPECT_EQ(text.find('\x01'), std::string::npos);
}

// Records of one process are usually adjacent but need not be; each record
// prints its own start time even when neighbours share or differ in it.
TEST(QueryReportText, CountsProcessesAndPrintsEachStartTime) {
  constexpr uint64_t kSecond = 10000000;
  const uint64_t t1 = platform::kUnixEpochAsFileTime + 1700000000 * kSecond;
  const uint64_t t2 = t1 + 3600 * kSecond;
  const struct {
    uint32_t pid;
    const char* file;
    uint64_t start;
  } rows[] = {{10, "/a", t1}, {20, "/a", t2}, {10, "/b", t1}, {30, "/b", 0}, {20, "/c", t2}, {10, "/c", t1}};
  OwnerList owners;
  for (const auto& row : rows) FindOrAdd(owners, row.pid, std::string_view(row.file))->startTime = row.start;

  EXPECT_EQ(DistinctPidCount(owners), 3);
  const std::string text = QueryReportText({nullptr, true, "", &owners, nullptr, 0, false});
  EXPECT_NE(text.find("占用: 3 个进程（6 条记录）\n"), std::string::npos);
  std::vector<std::string> printed;
  for (std::size_t at = text.find("启动: "); at != std::string::npos; at = text.find("启动: ", at + 1)) {
    // The size is in bytes, as find and substr count them: the label is 4 characters but 8 bytes
    // in UTF-8.
    const std::size_t from = at + std::string("启动: ").size();
    printed.push_back(text.substr(from, text.find('\n', from) - from));
  }
  const std::string first = FormatLocalTime(t1), second = FormatLocalTime(t2);
  // If both times gave the same text, the comparison below could not show a mix-up between them.
  ASSERT_NE(first, second);
  EXPECT_EQ(printed, (std::vector<std::string>{first, second, first, "未知", second, first}));
}

// Processes are counted however many there are, the PIDs 0 and 4294967295
// included, and times within one second print that second's text while
// each second keeps its own.
TEST(QueryReportText, CountsManyProcessesAndSharesEachSecondsText) {
  constexpr uint64_t kSecond = 10000000;
  const uint64_t t1 = platform::kUnixEpochAsFileTime + 1700000000 * kSecond;
  OwnerList owners;
  std::vector<uint32_t> pids{0, UINT32_MAX};
  // The multiples run from 7919 to 5543300, so they are distinct and miss both special PIDs: 702
  // processes in all.
  for (uint32_t pid = 1; pid <= 700; ++pid) pids.push_back(pid * 7919);
  // With the files in the outer loop, the two records of a process lie 702 places apart and not
  // side by side.
  for (const char* file : {"/a", "/b"}) {
    // The offsets are 0, half a second or a whole second, plus at most 4 steps of 100 nanoseconds.
    // Times that differ by less than a second must therefore still print alike.
    for (std::size_t i = 0; i < pids.size(); ++i)
      FindOrAdd(owners, pids[i], std::string_view(file))->startTime = t1 + (i % 3) * kSecond / 2 + (i % 5);
  }
  const std::string text = QueryReportText({nullptr, true, "", &owners, nullptr, 0, false});
  EXPECT_NE(text.find("占用: 702 个进程（1404 条记录）\n"), std::string::npos);
  const std::string first = FormatLocalTime(t1), second = FormatLocalTime(t1 + kSecond);
  ASSERT_NE(first, second);
  std::size_t seen[2] = {0, 0};
  for (std::size_t at = text.find("启动: "); at != std::string::npos; at = text.find("启动: ", at + 1)) {
    const std::size_t from = at + std::string("启动: ").size();
    const std::string printed = text.substr(from, text.find('\n', from) - from);
    ASSERT_TRUE(printed == first || printed == second) << printed;
    ++seen[printed == first ? 0 : 1];
  }
  // The 702 processes split into three groups of 234; two groups fall in the first second, for
  // each of the two files.
  EXPECT_EQ(seen[0], 2u * 468);  // i % 3 of 0 or 1: within the first second
  EXPECT_EQ(seen[1], 2u * 234);  // i % 3 == 2: one second on
}

// Every kind of holder and every mix of views is named as the labels say,
// in either language (the report looks them up once, not per record).
TEST(QueryReportText, EveryKindAndSourceIsNamedByItsLabel) {
  // Includes values such as 6, 1003 and -1 that have no constant in this list, since the report
  // must match AppTypeLabel for them as well.
  const int32_t kinds[] = {kAppUnknown, kAppMainWindow,   kAppOtherWindow,         kAppService, kAppExplorer, kAppConsole,
                           6,           kAppCritical,     kAppTypeOrdinary,        kAppTypeSystemOrService, 1003, -1};
  OwnerList owners;
  uint32_t pid = 1;
  for (const int32_t kind : kinds) {
    // The two views use the bits 1 and 2, so 4 to 7 add a bit beyond them. Twelve kinds with 8
    // mixes each make 96 records.
    for (uint32_t sources = 0; sources < 8; ++sources) AddOwner(owners, pid++, "/srv/a", {.appType = kind, .sources = sources});
  }
  for (const Language language : {Language::Chinese, Language::English}) {
    messages::SetLanguage(language);
    // Labels are kept in Chinese, so the English run has to translate them before comparing.
    const auto shown = [&](std::string_view label) {
      return language == Language::Chinese ? std::string(label) : messages::Translated(label);
    };
    const std::string text = QueryReportText({nullptr, true, "", &owners, nullptr, 0, false});
    int32_t number = 1;
    for (const int32_t kind : kinds) {
      // Nested as in the loop that added the records, so the number follows the pair: the third
      // kind with sources 5 is record 2 * 8 + 5 + 1 = 22.
      for (uint32_t sources = 0; sources < 8; ++sources, ++number) {
        const std::size_t from = text.find("\n[" + std::to_string(number) + "] ");
        ASSERT_NE(from, std::string::npos);
        // For the last record the inner find returns npos; the count is then huge and substr stops
        // at the end of the text.
        const std::string block = text.substr(from, text.find("\n[", from + 1) - from);
        const std::string type = messages::ReportTypeLabel() + shown(Label(kind)) + "    ";
        const std::string source = messages::ReportSourceLabel() + shown(Source(sources));
        EXPECT_NE(block.find("    " + type), std::string::npos) << block;
        const std::size_t at = block.find("    " + source);
        ASSERT_NE(at, std::string::npos) << block;
        // Something must end the label here, a line end or the gap before the next field;
        // otherwise a longer label that begins with the expected one would pass. The 4 skips the
        // indent.
        EXPECT_TRUE(block.compare(at + 4 + source.size(), 1, "\n") == 0 ||
                    block.compare(at + 4 + source.size(), 4, "    ") == 0)
            << block;
      }
    }
  }
  // The language is shared by the whole process, and the other tests in this file compare Chinese
  // text.
  messages::SetLanguage(Language::Chinese);
}

}  // namespace
}  // namespace quarrow::cli
