/*
 * Checks the tab-separated text that is copied from the result list: a header, then one line for
 * each owner still in the list. The tests build owners with different sources, access details,
 * descriptors and locks, and compare the full text, so column order, fallback words and quoting
 * are all fixed here.
 */
#include "uiservice/result_table.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/process_facts.h"
#include "support/owner_fixtures.h"

namespace quarrow::ui {
namespace {

using testsupport::AddOwner;

// Ten columns; a line keeps its tabs even when cells are empty, so that the cells stay under their
// headings.
constexpr const char* kHeader = "对象路径\t进程名\tPID\t应用类型\t可重启\t启动时间\t句柄/访问\t来源\t进程路径\t方式\n";

TEST(ResultTable, OneLinePerOwnerWithTheColumnsTheWindowCopies) {
  OwnerList owners;
  AddOwner(owners, 10, "/srv/a.db",
           {.name = "db",
            .exe = "/usr/bin/db",
            .appType = kAppService,
            .restartable = true,
            .handleType = "File",  // ignored: not found by the handle view
            .sources = kSourceRestartManager});
  AddOwner(owners, 11, "/srv",
           {.appType = kAppConsole, .access = "读取|写入", .sources = kSourceRestartManager | kSourceHandleView});
  AddOwner(owners, 12, nullptr, {.handleType = "Directory", .sources = kSourceHandleView});
  LockOwner& console = *OwnerAt(owners, 1);
  console.ways = kHeldByDescriptor | kHeldAsCwd;
  AddHeldDescriptor(console, 3, DescriptorMode::kReadWrite);
  AddHeldLock(console, {LockKind::kFlock, true, 0, std::nullopt});
  // A lock without an end runs to the end of the file. From 0 that reads as the whole file, as for
  // the owner above; from 5 it reads as "byte 5 to the end".
  OwnerAt(owners, 2)->locks.push_back({LockKind::kOfd, false, 5, std::nullopt});
  AddOwner(owners, 13, nullptr);
  owners.items()[3].reset();  // empty slots are skipped

  // A service is labelled by the system's own word for it.
  const std::string service(AppTypeLabel(kAppService));
  // The handle cell is filled only for owners found by the handle view. There a missing type
  // becomes "File" and a missing access the word for unknown, as lines two and three show.
  EXPECT_EQ(ResultTableText(owners), std::string(kHeader) + "/srv/a.db\tdb\t10\t" + service +
                                         "\t是\t未知\t\t文件视图\t/usr/bin/db\t\n"
                                         "/srv\t(未知)\t11\t控制台应用\t否\t未知\tFile / 读取|写入\t文件+句柄\t\t"
                                         "读写 (fd 3)、工作目录 · 锁: 写, 整个文件\n"
                                         "\t(未知)\t12\t未知应用\t否\t未知\tDirectory / 未知\t句柄视图\t\t"
                                         "锁: 读, 字节 5 起至末尾\n");
}

// A quoted cell has its inner quotes doubled. A cell that starts with a quote is quoted too, while
// quotes in the middle of the program path change nothing.
TEST(ResultTable, CellsWithLineBreaksOrTabsAreQuoted) {
  OwnerList owners;
  AddOwner(owners, 5, "/tmp/new\nline\t\"x\"",
           {.name = "\"quoted\" name", .exe = "/bin/plain \"mid\"", .sources = kSourceRestartManager});
  EXPECT_EQ(ResultTableText(owners), std::string(kHeader) +
                                         "\"/tmp/new\nline\t\"\"x\"\"\"\t\"\"\"quoted\"\" name\"\t5\t未知应用\t否\t"
                                         "未知\t\t文件视图\t/bin/plain \"mid\"\t\n");
}

TEST(ResultTable, EmptyListGivesHeaderOnly) { EXPECT_EQ(ResultTableText(OwnerList{}), kHeader); }

}  // namespace
}  // namespace quarrow::ui
