/*
 * Checks the two ends of a query: cutting the path text into a list, and turning the owners and
 * statistics into the JSON payload of the reply. OwnerJson renders one owner, ResultPayload places
 * those objects between the paths and the statistics, and RefusedPayload gives a refused query the
 * same fields with empty values. Expected texts are compared whole in most cases, so a changed
 * field order fails here as much as a changed value does.
 */
#include "uiservice/query_reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/owner_fixtures.h"

namespace quarrow::ui {
namespace {

using List = std::vector<std::string>;

TEST(SplitPathList, CutsTrimsAndSkipsRepeats) {
  struct Case {
    std::string text;
    List expected;
  };
  // Semicolons and both line break characters separate entries, and blanks are trimmed only at the
  // ends of an entry, so "/inner blank" stays whole. Bytes that are not valid UTF-8 are kept and
  // compared like others.
  const Case cases[] = {
      {"", {}},
      {" ;; \t;\r\n ", {}},
      // Paths are case-sensitive on Linux: another letter case is another entry.
      {"/tmp/a.txt; /tmp/A.txt ;;\t/tmp/a.txt\n/tmp/b", {"/tmp/a.txt", "/tmp/A.txt", "/tmp/b"}},
      {"/a\r\n/b\r/c", {"/a", "/b", "/c"}},
      {"  /inner blank  ", {"/inner blank"}},
      {"/x\xFF;/x\xFF", {"/x\xFF"}},
  };
  for (const auto& c : cases) {
    List list;
    SplitPathList(c.text, list);
    EXPECT_EQ(list, c.expected) << c.text;
  }
}

TEST(SplitPathList, KeepsTheFirst64Entries) {
  std::string text;
  for (int i = 0; i < 70; ++i) text += "/p" + std::to_string(i) + ";";
  // The limit counts entries that were in the list before the call. "/p0" to "/p2" take places 1
  // to 3, "/p3" is skipped, and from "/p4" on each number equals its index, so place 63 holds
  // "/p63" and the last six are dropped.
  List list = {"/p3"};  // already present: a repeat, not a new entry
  SplitPathList(text, list);
  ASSERT_EQ(list.size(), 64u);
  EXPECT_EQ(list[1], "/p0");
  EXPECT_EQ(list[63], "/p63");
}

// Gives two opposite owners: a service with file, program path and unit, and a console program
// known only from the handle view, with null for its file. Fields not named here keep their
// defaults, which the expected texts show as empty strings or zeros.
OwnerList TwoOwners() {
  OwnerList owners;
  testsupport::AddOwner(owners, 4242, "/srv/data \"x\".db",
                        {.name = "postgres",
                         .exe = "/usr/lib/postgresql/bin/postgres",
                         .service = "postgresql",
                         .appType = kAppService,
                         .restartable = true,
                         .sources = kSourceRestartManager});
  testsupport::AddOwner(owners, 7, nullptr,  // no file, no exe
                        {.name = "tab\there",
                         .appType = kAppConsole,
                         .handleType = "Directory",
                         .access = "读取",
                         .sources = kSourceHandleView,
                         .handleCount = 3});
  return owners;
}

TEST(QueryReply, OwnerObjectsInFixedOrder) {
  OwnerList owners = TwoOwners();
  LockOwner& console = *OwnerAt(owners, 1);
  // The reply lists these ways in fixed order as "fd", "mmap" and "root". The mapping kind appears
  // only in howDetail, while howText just says that there is a mapping.
  console.ways = kHeldByDescriptor | kHeldByMapping | kHeldAsRoot;
  console.mapKinds = kMappedExecutable;
  AddHeldDescriptor(console, 9, DescriptorMode::kPathOnly);
  // A shared lock on bytes 0 to 99, the end included: the lock text reads "0–99".
  AddHeldLock(console, {LockKind::kPosix, false, 0, 99});
  // The first owner has no recorded ways, so how and fds are empty arrays rather than left out.
  // Its unit is the service name with ".service" added.
  EXPECT_EQ(OwnerJson(*OwnerAt(owners, 0)),
            "{\"file\":\"/srv/data \\\"x\\\".db\",\"pid\":4242,\"name\":\"postgres\","
            "\"exe\":\"/usr/lib/postgresql/bin/postgres\",\"appType\":\"系统服务\",\"restartable\":true,"
            "\"startTime\":\"\",\"source\":\"文件视图\",\"handleType\":\"\",\"access\":\"\","
            "\"handles\":0,\"service\":\"postgresql\",\"how\":[],\"fds\":[],\"howText\":\"\",\"howDetail\":\"\","
            "\"lockText\":\"\",\"unit\":\"postgresql.service\"}");
  EXPECT_EQ(OwnerJson(*OwnerAt(owners, 1)),
            "{\"file\":\"\",\"pid\":7,\"name\":\"tab\\there\",\"exe\":\"\",\"appType\":\"控制台应用\","
            "\"restartable\":false,\"startTime\":\"\",\"source\":\"句柄视图\",\"handleType\":\"Directory\","
            "\"access\":\"读取\",\"handles\":3,\"service\":\"\",\"how\":[\"fd\",\"mmap\",\"root\"],\"fds\":[9],"
            "\"howText\":\"仅路径 (fd 9)、映射、根目录\",\"howDetail\":\"打开的描述符: 仅路径 (fd 9)\\n内存映射: 共享库\\n根目录\","
            "\"lockText\":\"锁: 读, 字节 0–99\",\"unit\":\"\"}");
}

TEST(QueryReply, PayloadSkipsEmptySlotsAndWidensUnsigned) {
  OwnerList owners = TwoOwners();
  // Only the object of this owner disappears from the array. ownerCount still says 2, because it
  // counts slots, so a reader must not take it for the length of owners.
  owners.items()[0].reset();  // an empty slot
  QueryStats stats;
  // The largest unsigned 32-bit value; passed through a signed 32-bit type it would come out as
  // -1.
  stats.rmMs = 4294967295u;
  stats.handleMs = 12;
  stats.handlesTotal = 900;
  stats.fileHandles = 300;
  stats.probed = 5;
  stats.matched = 1;
  stats.accessDenied = 2;
  stats.timedOut = true;
  EXPECT_EQ(ResultPayload(true, "", {"/srv", "/tmp/a\\b"}, owners, stats, 77),
            "\"has\":true,\"error\":\"\",\"paths\":[\"/srv\",\"/tmp/a\\\\b\"],\"owners\":[\n" + OwnerJson(*OwnerAt(owners, 1)) +
                "\n],\"stats\":{\"rmMs\":4294967295,\"handleMs\":12,\"handlesTotal\":900,\"fileHandles\":300,"
                "\"probed\":5,\"matched\":1,\"accessDenied\":2,\"timedOut\":true,\"unavailable\":false,"
                "\"totalMs\":77,\"uninspected\":0},\"ownerCount\":2");
}

// The page reads the owners a line at a time: each owner alone on its
// line, the head and the tail on lines of their own, no other line break.
TEST(QueryReply, OwnersStandOneALine) {
  const OwnerList owners = TwoOwners();
  // The path holds a real line break, which must be escaped in the reply or it would split the
  // line that the page reads.
  const std::string payload = ResultPayload(true, "", {"/a\nb"}, owners, QueryStats{}, 1);
  const std::string lines =
      "\"owners\":[\n" + OwnerJson(*OwnerAt(owners, 0)) + ",\n" + OwnerJson(*OwnerAt(owners, 1)) + "\n]";
  EXPECT_NE(payload.find(lines), std::string::npos) << payload;
  // The three breaks are the one after the opening bracket, the one between the two owners and the
  // one before the closing bracket. An empty list is written as "[]" and has none.
  EXPECT_EQ(std::count(payload.begin(), payload.end(), '\n'), 3) << payload;
  EXPECT_NE(ResultPayload(true, "", {}, OwnerList{}, QueryStats{}, 1).find("\"owners\":[],"), std::string::npos);
}

// The refusal puts has last and false, where a result payload starts with it. The other fields are
// present with empty or zero values, so a reader can use the same names for both.
TEST(QueryReply, RefusedShapeEndsWithHas) {
  EXPECT_EQ(RefusedPayload("没有有效的查询路径"),
            "\"error\":\"没有有效的查询路径\",\"paths\":[],\"owners\":[],\"stats\":{\"rmMs\":0,\"handleMs\":0,"
            "\"handlesTotal\":0,\"fileHandles\":0,\"probed\":0,\"matched\":0,\"accessDenied\":0,"
            "\"timedOut\":false,\"unavailable\":false,\"totalMs\":0,\"uninspected\":0},\"ownerCount\":0,\"has\":false");
}

}  // namespace
}  // namespace quarrow::ui
