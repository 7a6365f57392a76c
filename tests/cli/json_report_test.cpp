// The two JSON documents of the command line: exact text, escaping, and
// parsing by a real JSON parser.
#include "cli/json_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "engine/owner_model.h"
#include "support/owner_fixtures.h"
#include "support/process_runner.h"

namespace quarrow::cli {
namespace {

using quarrow::testsupport::AddOwner;
using quarrow::testsupport::RunProcess;

constexpr uint64_t k20240305_010702Utc = 133540744220000000ULL;

// Start times are shown in local time: pin the zone for these tests.
class JsonReport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Runs python3's json module on the document; prints the values asked for
// by `script` (which sees the parsed document as d).
std::string PythonReads(const std::string& document, const std::string& script) {
  const auto result = RunProcess(
      {"/usr/bin/env", "python3", "-c",
       "import json,sys\nraw=sys.stdin.buffer.read()\nd=json.loads(raw.decode('utf-8'))\n" + script},
      {.stdinText = document});
  EXPECT_EQ(result.exitCode, 0) << "python3 could not read:\n" << document;
  return result.out;
}

TEST_F(JsonReport, QueryDocumentExactText) {
  OwnerList owners;
  AddOwner(owners, 4242, "/srv/data\\a \"b\".txt",
           {.name = "tab\there",
            .exe = "/usr/bin/editor",
            .startTime = k20240305_010702Utc,
            .appType = 1,
            .restartable = true,
            .handleType = "File",
            .access = "读|写",
            .sources = kSourceRestartManager | kSourceHandleView,
            .handleCount = 2});
  LockOwner& editor = *OwnerAt(owners, 0);
  editor.ways = kHeldByDescriptor | kHeldByMapping | kHeldDeleted;
  editor.mapKinds = kMappedData;
  AddHeldDescriptor(editor, 4, DescriptorMode::kAppend);
  AddHeldDescriptor(editor, 3, DescriptorMode::kReadWrite);
  AddHeldLock(editor, {LockKind::kPosix, true, 0, 99});
  AddHeldLock(editor, {LockKind::kOfd, false, 100, std::nullopt});
  // Seen only by the per-file view, process could not be read.
  AddOwner(owners, 4294967295u, "/srv/😀\x1b\r\n\x7f/",
           {.service = "cups", .appType = 3, .sources = kSourceRestartManager});
  // A record without a file.
  AddOwner(owners, 7, nullptr);

  QueryStats stats;
  stats.rmMs = 4000000000u;
  stats.handleMs = 12;
  stats.handlesTotal = 3000;
  stats.fileHandles = 900;
  stats.probed = 2;
  stats.matched = 3;
  stats.accessDenied = -1;
  stats.timedOut = true;
  stats.unavailable = false;

  const std::string doc =
      QueryDocument(1, {"/srv/data\\a \"b\".txt", "/srv"}, owners, stats, 4294967295u, "");
  const std::string expected =
      R"({"tool":"Orvanta","exitCode":1,"paths":["/srv/data\\a \"b\".txt","/srv"],"ownerCount":3,"owners":[)"
      R"({"file":"/srv/data\\a \"b\".txt","pid":4242,"name":"tab\there","exe":"/usr/bin/editor","appType":"窗口应用",)"
      R"("restartable":true,"startTime":"2024-03-05 09:07:02","source":"RM+句柄","handleType":"File","access":"读|写",)"
      R"("handles":2,"service":"","how":["fd","mmap","deleted"],"fds":[3,4],"fdModes":["read-write","append"],)"
      R"("mmap":["data"],"locks":[{"type":"POSIX","mode":"write","start":0,"end":99},)"
      R"({"type":"OFD","mode":"read","start":100,"end":null}],"unit":""},)"
      R"({"file":"/srv/😀\u001b\r\n)"
      "\x7f"
      R"(/","pid":4294967295,"name":"","exe":"","appType":"系统服务","restartable":false,"startTime":"",)"
      R"("source":"Restart Manager","handleType":"","access":"","handles":0,"service":"cups",)"
      R"("how":[],"fds":[],"fdModes":[],"mmap":[],"locks":[],"unit":"cups.service"},)"
      R"({"file":"","pid":7,"name":"","exe":"","appType":"未知应用","restartable":false,"startTime":"","source":"未知",)"
      R"("handleType":"","access":"","handles":0,"service":"",)"
      R"("how":[],"fds":[],"fdModes":[],"mmap":[],"locks":[],"unit":""}],)"
      R"("stats":{"rmMs":4000000000,"handleMs":12,"handlesTotal":3000,"fileHandles":900,"probed":2,"matched":3,)"
      R"("accessDenied":-1,"timedOut":true,"unavailable":false,"totalMs":4294967295,"uninspected":0,"road":"proc"},"error":"","failures":[]})"
      "\n";
  EXPECT_EQ(doc, expected);

  // The emoji is written as its four UTF-8 bytes, not as an escape pair.
  EXPECT_NE(doc.find("\xF0\x9F\x98\x80"), std::string::npos);

  EXPECT_EQ(PythonReads(doc, "print(d['owners'][0]['file']);print(d['owners'][1]['file']==\"/srv/\\U0001F600\\x1b\\r\\n\\x7f/\")"),
            "/srv/data\\a \"b\".txt\nTrue\n");
}

TEST_F(JsonReport, EveryControlCharacterIsEscaped) {
  std::string all;
  for (char c = 1; c < 0x20; ++c) all += c;
  const std::string doc = TerminationDocument(1, false, all);
  EXPECT_EQ(doc,
            R"({"tool":"Orvanta","action":"kill","pid":1,"ok":false,"exitCode":3,"error":")"
            R"(\u0001\u0002\u0003\u0004\u0005\u0006\u0007\u0008\t\n\u000b\u000c\r\u000e\u000f)"
            R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f"})"
            "\n");
  EXPECT_EQ(PythonReads(doc, "print(d['error']==''.join(chr(c) for c in range(1,32)))"), "True\n");
}

TEST_F(JsonReport, EmptyResultAndFailedQuery) {
  OwnerList none;
  const QueryStats zero;
  EXPECT_EQ(QueryDocument(0, {"/tmp"}, none, zero, 3, ""),
            R"({"tool":"Orvanta","exitCode":0,"paths":["/tmp"],"ownerCount":0,"owners":[],"stats":{"rmMs":0,)"
            R"("handleMs":0,"handlesTotal":0,"fileHandles":0,"probed":0,"matched":0,"accessDenied":0,)"
            R"("timedOut":false,"unavailable":false,"totalMs":3,"uninspected":0,"road":"proc"},"error":"","failures":[]})"
            "\n");
  const std::string failed = QueryDocument(3, {}, none, zero, 0, "拒绝访问");
  EXPECT_NE(failed.find(R"("exitCode":3,"paths":[],"ownerCount":0,"owners":[],)"), std::string::npos);
  EXPECT_NE(failed.find(R"(,"error":"拒绝访问","failures":[]})"), std::string::npos);
  EXPECT_EQ(PythonReads(failed, "print(d['error'], d['owners'], d['stats']['timedOut'])"), "拒绝访问 [] False\n");
}

TEST_F(JsonReport, TerminationDocuments) {
  EXPECT_EQ(TerminationDocument(1234, true, ""),
            "{\"tool\":\"Orvanta\",\"action\":\"kill\",\"pid\":1234,\"ok\":true,\"exitCode\":0,\"error\":\"\"}\n");
  EXPECT_EQ(TerminationDocument(1, false, "拒绝结束系统关键进程（PID 0/4）"),
            "{\"tool\":\"Orvanta\",\"action\":\"kill\",\"pid\":1,\"ok\":false,\"exitCode\":3,"
            "\"error\":\"拒绝结束系统关键进程（PID 0/4）\"}\n");
}

TEST_F(JsonReport, BytesThatAreNotUtf8StayValidAndRecoverable) {
  // A Linux file name is bytes: a Latin-1 é (0xE9), a lone continuation
  // byte and a cut-off three-byte sequence.
  const std::string path = "/tmp/caf\xE9-\x80-\xE4\xB8.txt";
  OwnerList owners;
  AddOwner(owners, 10, path.c_str());
  const std::string doc = QueryDocument(1, {path}, owners, QueryStats{}, 0, "");
  EXPECT_NE(doc.find(R"("/tmp/caf\udce9-\udc80-\udce4\udcb8.txt")"), std::string::npos) << doc;
  // The document is valid UTF-8 and JSON, and the escapes give back the
  // original bytes.
  EXPECT_EQ(PythonReads(doc,
                        "b=d['paths'][0].encode('utf-8','surrogateescape')\n"
                        "print(b==b'/tmp/caf\\xe9-\\x80-\\xe4\\xb8.txt', d['owners'][0]['file']==d['paths'][0])"),
            "True True\n");
}

// A document long enough to be written in slices on several threads says
// each record exactly as a document of that record alone does, in list
// order, with one comma between neighbours: empty slots (also at the edges
// of a slice) are skipped, and texts that need escapes are escaped alike
// in any slice, as are the values a long document looks up once.
TEST_F(JsonReport, SlicedDocumentSaysEachRecordAsAloneInListOrder) {
  OwnerList owners;
  for (uint32_t i = 0; i < 1300; ++i) {
    const std::string file = "/srv/" + std::to_string(i % 97) + (i % 127 == 0 ? "\"q\\\n\x01\xE9" : "");
    LockOwner& owner = AddOwner(owners, 100 + i % 211, file.c_str(),
                                {.name = i % 3 == 0 ? "w\t" + std::to_string(i) : "",
                                 .startTime = i % 5 == 0 ? 0 : k20240305_010702Utc + (i % 211) * 10000000ULL,
                                 .handleType = "File",
                                 .access = i % 2 == 0 ? "读" : "读|写",
                                 .sources = kSourceHandleView,
                                 .handleCount = 1});
    AddHeldDescriptor(owner, static_cast<int32_t>(3 + i % 13), DescriptorMode::kRead);
    // Every kind, source, way and kind of mapping, and values beyond them.
    constexpr int32_t kKinds[] = {kAppUnknown, kAppMainWindow, kAppOtherWindow, kAppService, kAppExplorer, kAppConsole,
                                  kAppCritical, kAppTypeOrdinary, kAppTypeSystemOrService, 77};
    owner.appType = kKinds[i % 10];
    owner.sources = i % 5;
    owner.ways = i % 131;
    owner.mapKinds = i % 5;
  }
  for (const std::size_t empty : {0u, 127u, 128u, 256u, 1299u}) owners.items()[empty].reset();

  const auto ownersPart = [](const std::string& doc) {
    const std::size_t from = doc.find("\"owners\":[") + 10;
    return doc.substr(from, doc.find("],\"stats\":") - from);
  };
  std::string expected;
  for (const auto& owner : owners.items()) {
    if (!owner) continue;
    OwnerList one;
    one.items().push_back(std::make_unique<LockOwner>(*owner));
    expected += (expected.empty() ? "" : ",") + ownersPart(QueryDocument(1, {"/srv"}, one, QueryStats{}, 7, ""));
  }

  std::string doc;
  int pieces = 0;
  EmitQueryDocument(1, {"/srv"}, owners, QueryStats{}, 7, "", nullptr, [&](std::string_view piece) {
    doc += piece;
    ++pieces;
  });
  EXPECT_GT(pieces, 2);
  EXPECT_TRUE(ownersPart(doc) == expected);
  EXPECT_TRUE(doc.starts_with("{\"tool\":\"Orvanta\",\"exitCode\":1,\"paths\":[\"/srv\"],\"ownerCount\":1300,\"owners\":[{"));
  EXPECT_EQ(PythonReads(doc, "print(len(d['owners']), d['ownerCount'])"), "1295 1300\n");
}

}  // namespace
}  // namespace quarrow::cli
