// A query reads the facts of each holder once, after both views, and every
// record of that holder shows them: the per-file view's, the descriptor
// scan's and those both found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace quarrow
