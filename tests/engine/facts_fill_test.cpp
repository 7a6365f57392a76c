// FillProcessFacts: what a holder record takes from its process's facts;
// only empty fields are filled.
#include <gtest/gtest.h>

#include <string>

#include "engine/owner_model.h"
#include "engine/process_facts.h"

namespace quarrow {
namespace {

platform::ProcessFacts Facts(std::optional<std::string> exe, uint64_t startTime) {
  platform::ProcessFacts facts;
  facts.exe = std::move(exe);
  facts.startTime = startTime;
  return facts;
}

TEST(FactsFill, EmptyRecordGetsImageNameAndStartTime) {
  LockOwner owner;
  FillProcessFacts(Facts("/usr/sbin/cupsd", 99), owner);
  ASSERT_TRUE(owner.exe.has_value());
  EXPECT_EQ(*owner.exe, "/usr/sbin/cupsd");
  EXPECT_EQ(owner.name.str(), "cupsd");
  EXPECT_EQ(owner.startTime, 99u);

  // A backslash is an ordinary character of a Linux file name.
  LockOwner odd;
  FillProcessFacts(Facts("/opt/a\\b", 1), odd);
  EXPECT_EQ(odd.name.str(), "a\\b");
}

TEST(FactsFill, FieldsAlreadySetAreKept) {
  LockOwner named;
  named.name = "cups";  // a name from the per-file view wins
  named.startTime = 42;
  FillProcessFacts(Facts("/usr/sbin/cupsd", 99), named);
  EXPECT_EQ(named.name.str(), "cups");
  EXPECT_EQ(named.startTime, 42u);
  EXPECT_EQ(named.exe, "/usr/sbin/cupsd");

  LockOwner withExe;
  withExe.exe = "/opt/other";
  FillProcessFacts(Facts("/usr/sbin/cupsd", 99), withExe);
  EXPECT_EQ(*withExe.exe, "/opt/other");
  EXPECT_TRUE(withExe.name.empty());  // the name comes only with a freshly read image path
  EXPECT_EQ(withExe.startTime, 99u);
}

TEST(FactsFill, MissingImageLeavesExeAndName) {
  for (const auto& exe : {std::optional<std::string>(), std::optional<std::string>("")}) {
    LockOwner owner;
    FillProcessFacts(Facts(exe, 0), owner);
    EXPECT_FALSE(owner.exe.has_value());
    EXPECT_TRUE(owner.name.empty());
    EXPECT_EQ(owner.startTime, 0u);
  }
}

}  // namespace
}  // namespace quarrow
