// A query reads the facts of each holder once, after both views, and every
// record of that holder shows them: the per-file view's, the descriptor
// scan's and those both found.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "engine/early_holder_facts.h"
#include "engine/query_run.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quarrow {
namespace {

using testsupport::HeldProcess;
using testsupport::TempDir;

TEST(FactsQuery, EveryRecordOfAHolderShowsItsProcess) {
  TempDir dir;
  const std::string file = dir.Write("held", "x");
  HeldProcess holder({std::string(QUARROW_HOLDER), "--open", file, "--open-dir", dir.path()});
  ASSERT_TRUE(holder.ready()) << holder.error();
  const std::string image = std::filesystem::canonical(QUARROW_HOLDER).string();

  for (const bool handles : {false, true}) {
    SCOPED_TRACE(handles ? "both views" : "per-file view and scan of the directory");
    QueryControl control;
    control.includeHandles = handles;
    const QueryOutcome out = RunPathQuery({file, dir.path()}, &control);
    ASSERT_TRUE(out.ok) << out.message;
    int records = 0;
    for (const auto& owner : out.owners.items()) {
      if (owner == nullptr || owner->pid != static_cast<uint32_t>(holder.pid())) continue;
      ++records;
      ASSERT_TRUE(owner->exe.has_value());
      EXPECT_EQ(*owner->exe, image);
      EXPECT_EQ(owner->name.str(), std::filesystem::path(image).filename().string());
      EXPECT_NE(owner->startTime, 0u);
    }
    EXPECT_EQ(records, 2);  // the file and the directory
  }
}

// A directory query with thousands of records gives every record its
// holder's facts (read while the scan runs, and on a long list given in
// parts on several threads), and the order is the sorted one.
TEST(FactsQuery, ManyRecordsAllShowTheirProcessInOrder) {
  const struct {
    int holders;
    int filesEach;  // below a holder's usual limit of 1024 descriptors
  } cases[] = {{3, 500}, {10, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.holders) + " holders of " + std::to_string(c.filesEach) + " files");
    TempDir dir;
    std::vector<std::unique_ptr<HeldProcess>> holders;
    for (int h = 0; h < c.holders; ++h) {
      std::vector<std::string> args{std::string(QUARROW_HOLDER)};
      for (int f = 0; f < c.filesEach; ++f) {
        args.push_back("--open");
        args.push_back(dir.Write("h" + std::to_string(h) + "-" + std::to_string(f), "x"));
      }
      holders.push_back(std::make_unique<HeldProcess>(args));
      ASSERT_TRUE(holders.back()->ready()) << holders.back()->error();
    }
    const std::string image = std::filesystem::canonical(QUARROW_HOLDER).string();
    std::set<uint32_t> pids;
    for (const auto& holder : holders) pids.insert(static_cast<uint32_t>(holder->pid()));

    const QueryOutcome out = RunPathQuery({dir.path()}, nullptr);
    ASSERT_TRUE(out.ok) << out.message;
    int records = 0;
    const LockOwner* previous = nullptr;
    for (const auto& owner : out.owners.items()) {
      ASSERT_NE(owner, nullptr);
      if (previous != nullptr && previous->file && owner->file) {
        EXPECT_TRUE(*previous->file < *owner->file || (*previous->file == *owner->file && previous->pid < owner->pid));
      }
      previous = owner.get();
      if (pids.count(owner->pid) == 0) continue;
      ++records;
      ASSERT_TRUE(owner->exe.has_value());
      EXPECT_EQ(*owner->exe, image);
      EXPECT_EQ(owner->name.str(), std::filesystem::path(image).filename().string());
      EXPECT_NE(owner->startTime, 0u);
    }
    EXPECT_EQ(records, c.holders * c.filesEach);
  }
}

// One holder found by the per-file view alone and one by the descriptor
// scan alone: the scan's holder has its facts read while the scan runs, the
// other after it, and each record shows its own holder's facts.
TEST(FactsQuery, HoldersOfEitherViewAloneShowTheirOwnProcess) {
  TempDir dir;
  const std::string file = dir.Write("alone/file", "x");
  const std::string below = dir.Write("tree/below", "x");
  HeldProcess fileHolder({std::string(QUARROW_HOLDER), "--open", file});
  HeldProcess treeHolder({std::string(QUARROW_HOLDER), "--open", below});
  ASSERT_TRUE(fileHolder.ready()) << fileHolder.error();
  ASSERT_TRUE(treeHolder.ready()) << treeHolder.error();
  const std::string image = std::filesystem::canonical(QUARROW_HOLDER).string();

  const QueryOutcome out = RunPathQuery({file, dir.path() + "/tree"}, nullptr);
  ASSERT_TRUE(out.ok) << out.message;
  std::set<std::pair<uint32_t, std::string>> seen;
  for (const auto& owner : out.owners.items()) {
    ASSERT_NE(owner, nullptr);
    if (owner->pid != static_cast<uint32_t>(fileHolder.pid()) && owner->pid != static_cast<uint32_t>(treeHolder.pid()))
      continue;
    ASSERT_TRUE(owner->exe.has_value());
    EXPECT_EQ(*owner->exe, image);
    EXPECT_NE(owner->startTime, 0u);
    seen.insert({owner->pid, *owner->file});
  }
  const std::set<std::pair<uint32_t, std::string>> expected{{static_cast<uint32_t>(fileHolder.pid()), file},
                                                            {static_cast<uint32_t>(treeHolder.pid()), below}};
  EXPECT_EQ(seen, expected);
}

// The facts read early are read once per process, a process that is gone
// is remembered as such, and one never asked about is not there at all.
TEST(EarlyHolderFacts, ReadsEachProcessOnceAndRemembersTheGone) {
  TempDir dir;
  HeldProcess holder({std::string(QUARROW_HOLDER), "--open", dir.Write("f", "x")});
  ASSERT_TRUE(holder.ready()) << holder.error();
  const auto pid = static_cast<uint32_t>(holder.pid());
  EarlyHolderFacts early;
  early.Read(pid);
  const EarlyHolderFacts::Reading* first = early.Find(pid);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->read);
  ASSERT_TRUE(first->facts.exe.has_value());
  EXPECT_EQ(*first->facts.exe, std::filesystem::canonical(QUARROW_HOLDER).string());

  holder.Stop();
  early.Read(pid);  // kept from the first reading, not read again
  EXPECT_EQ(early.Find(pid), first);
  EXPECT_TRUE(first->read);

  constexpr uint32_t kNeverGiven = 5000000;  // above the kernel's highest PID (2^22)
  early.Read(kNeverGiven);
  const EarlyHolderFacts::Reading* gone = early.Find(kNeverGiven);
  ASSERT_NE(gone, nullptr);
  EXPECT_FALSE(gone->read);
  EXPECT_EQ(early.Find(kNeverGiven + 1), nullptr);
}

}  // namespace
}  // namespace quarrow
