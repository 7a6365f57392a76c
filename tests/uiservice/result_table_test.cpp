#include "uiservice/result_table.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrow::ui {
namespace {

constexpr const char* kHeader = "对象路径\t进程名\tPID\t应用类型\t可重启\t启动时间\t句柄/访问\t来源\t进程路径\n";

TEST(ResultTable, OneLinePerOwnerWithDesignedCells) {
  OwnerList owners;
  LockOwner* rm = FindOrAdd(owners, 10, std::string_view("/srv/a.db"));
  rm->name = "db";
  rm->exe = "/usr/bin/db";
  rm->appType = kAppService;
  rm->restartable = true;
  rm->handleType = "File";  // ignored: not found by the handle view
  rm->sources = kSourceRestartManager;
  LockOwner* both = FindOrAdd(owners, 11, std::string_view("/srv"));
  both->appType = kAppConsole;
  both->access = "读取|写入";
  both->sources = kSourceRestartManager | kSourceHandleView;
  LockOwner* bare = FindOrAdd(owners, 12, nullptr);
  bare->sources = kSourceHandleView;
  bare->handleType = "Directory";
  FindOrAdd(owners, 13, nullptr);
  owners.items()[3].reset();  // empty slots are skipped

  EXPECT_EQ(ResultTableText(owners), std::string(kHeader) +
                                         "/srv/a.db\tdb\t10\t系统服务\t是\t未知\t\tRestart Manager\t/usr/bin/db\n"
                                         "/srv\t(未知)\t11\t控制台应用\t否\t未知\tFile / 读取|写入\tRM+句柄\t\n"
                                         "\t(未知)\t12\t未知应用\t否\t未知\tDirectory / 未知\t句柄视图\t\n");
}

TEST(ResultTable, CellsWithLineBreaksOrTabsAreQuoted) {
  OwnerList owners;
  LockOwner* o = FindOrAdd(owners, 5, std::string_view("/tmp/new\nline\t\"x\""));
  o->name = "\"quoted\" name";
  o->exe = "/bin/plain \"mid\"";
  o->sources = kSourceRestartManager;
  EXPECT_EQ(ResultTableText(owners), std::string(kHeader) +
                                         "\"/tmp/new\nline\t\"\"x\"\"\"\t\"\"\"quoted\"\" name\"\t5\t未知应用\t否\t"
                                         "未知\t\tRestart Manager\t/bin/plain \"mid\"\n");
}

TEST(ResultTable, EmptyListGivesHeaderOnly) { EXPECT_EQ(ResultTableText(OwnerList{}), kHeader); }

}  // namespace
}  // namespace quarrow::ui
