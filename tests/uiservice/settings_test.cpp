/*
 * Verifies how the two query settings, the handle option and its time-out, are saved to and loaded
 * from the per-user store. SaveSetting writes one value at a time and LoadSettings fills both
 * outputs, falling back to off and 8000 ms for whatever is missing or unusable. The fixture adds a
 * way to write raw values and the path of the file behind them, so tests can plant wrong types and
 * damaged content. The last test uses separate processes to show that the values really come from
 * disk.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/typed_store.h"
#include "platform/typed_store_test_env.h"
#include "uiservice/registry.h"
#include "uiservice/settings.h"
#include "support/scoped_env.h"

namespace quarrow {
namespace {

using namespace quarrow::ui;

namespace fs = std::filesystem;

// The four bytes of the number in the machine's own order, as a REG_DWORD holds them.
std::string Dword(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

class SettingsStore : public testing_env::TempConfigHome {
 protected:
  // Bypasses SaveSetting to plant types and sizes that it would not write.
  void Store(std::string_view name, uint32_t type, std::string_view data) {
    platform::StoreKey key;
    ASSERT_EQ(platform::StoreKey::Open(platform::StoreRoot::CurrentUser, kSettingsKey, true, key), 0);
    ASSERT_EQ(key.WriteValue(name, type, data), 0);
  }
  fs::path ValuesFile() const { return UserStore() / "Software" / "Tamsel" / "Orvanta" / ".values"; }

  // Loads with both outputs set to values LoadSettings must overwrite.
  static std::pair<bool, uint32_t> Load() {
    bool include = true;
    uint32_t timeout = 1;
    EXPECT_TRUE(LoadSettings(include, timeout));
    return {include, timeout};
  }
};

TEST_F(SettingsStore, DefaultsWithoutAStore) {
  EXPECT_EQ(Load(), std::make_pair(false, 8000u));
  EXPECT_FALSE(fs::exists(UserStore()));  // reading creates nothing
}

TEST_F(SettingsStore, StoredValuesAreReadAndTheTimeOutClamped) {
  // The time-out comes back within 500 to 120000: 499 is raised to 500, 120001 lowered to 120000,
  // and the limits themselves pass unchanged. Zero is raised as well and does not mean "no limit".
  const struct {
    uint32_t stored;
    uint32_t read;
  } timeouts[] = {{0, 500},       {100, 500},       {499, 500},       {500, 500},
                  {8001, 8001},   {120000, 120000}, {120001, 120000}, {0xFFFFFFFFu, 120000}};
  for (const auto& t : timeouts) {
    ASSERT_TRUE(SaveSetting(kSettingHandleTimeoutMs, t.stored));
    EXPECT_EQ(Load().second, t.read) << t.stored;
  }
  // Any value other than zero counts as on.
  const struct {
    uint32_t stored;
    bool read;
  } flags[] = {{0, false}, {1, true}, {7, true}};
  for (const auto& f : flags) {
    ASSERT_TRUE(SaveSetting(kSettingIncludeHandles, f.stored));
    EXPECT_EQ(Load().first, f.read) << f.stored;
  }
}

TEST_F(SettingsStore, ValuesOfTheWrongTypeOrSizeAreIgnored) {
  // Each entry would yield 15000 to a reader that skipped the type or size check: the text says
  // so, the long value starts with those four bytes, and 0x3A98 is 15000 in little-endian order.
  // Getting the default 8000 proves that both are checked.
  const struct {
    const char* why;
    uint32_t type;
    std::string data;
  } cases[] = {
      {"string", REG_SZ, "15000"},
      {"expandable string", REG_EXPAND_SZ, "15000"},
      {"binary of four bytes", REG_BINARY, Dword(15000)},
      {"8-byte DWORD", REG_DWORD, Dword(15000) + Dword(0)},
      {"2-byte DWORD", REG_DWORD, std::string("\x98\x3a", 2)},
  };
  for (const auto& c : cases) {
    Store(kSettingHandleTimeoutMs, c.type, c.data);
    Store(kSettingIncludeHandles, c.type, c.data);
    EXPECT_EQ(Load(), std::make_pair(false, 8000u)) << c.why;
  }
}

TEST_F(SettingsStore, SavingOneSettingKeepsTheOther) {
  ASSERT_TRUE(SaveSetting(kSettingIncludeHandles, 1));
  ASSERT_TRUE(SaveSetting(kSettingHandleTimeoutMs, 15000));
  ASSERT_TRUE(SaveSetting(kSettingIncludeHandles, 0));
  EXPECT_EQ(Load(), std::make_pair(false, 15000u));
  ASSERT_TRUE(SaveSetting(kSettingIncludeHandles, 1));
  EXPECT_EQ(Load(), std::make_pair(true, 15000u));
}

TEST_F(SettingsStore, ADamagedStoreGivesDefaultsAndIsNotLostByTheNextSave) {
  ASSERT_TRUE(SaveSetting(kSettingHandleTimeoutMs, 15000));
  std::string whole;
  {
    std::ifstream in(ValuesFile());
    // With NUL as the delimiter, getline takes the whole text file at once, line breaks included.
    std::getline(in, whole, '\0');
  }
  // Three kinds of damage: a file cut in half, bytes that are no text, and readable lines in a
  // form the store does not use.
  const std::string damaged[] = {whole.substr(0, whole.size() / 2), "\xff\xfe garbage \x01\x02",
                                 "IncludeHandles=1\nHandleTimeoutMs=900\n"};
  for (const std::string& text : damaged) {
    std::ofstream(ValuesFile(), std::ios::trunc) << text;
    EXPECT_EQ(Load(), std::make_pair(false, 8000u)) << text;
    // The save succeeds on a fresh store that holds just this value, which is why the time-out is
    // 8000 afterwards and not the 15000 saved at the start. The damaged file is kept beside it
    // under another name.
    ASSERT_TRUE(SaveSetting(kSettingIncludeHandles, 1));
    EXPECT_EQ(Load(), std::make_pair(true, 8000u));
    EXPECT_TRUE(fs::exists(ValuesFile().parent_path() / ".values.corrupt"));
  }
}

TEST_F(SettingsStore, SaveFailsWhenTheStoreCannotBeMade) {
  // A regular file where the configuration folder should be: no folder can be created below it,
  // not even by root. Loading still succeeds with the defaults.
  std::ofstream(base_ / "plain-file") << "x";
  testsupport::ScopedEnv env("XDG_CONFIG_HOME", (base_ / "plain-file").string());
  EXPECT_FALSE(SaveSetting(kSettingIncludeHandles, 1));
  EXPECT_EQ(Load(), std::make_pair(false, 8000u));
}

TEST_F(SettingsStore, SettingsSurviveARestart) {
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // _exit ends the child at once, without running the test program's own exit handlers a second
    // time. The exit status is the only thing it reports to the parent.
    _exit(SaveSetting(kSettingIncludeHandles, 1) && SaveSetting(kSettingHandleTimeoutMs, 30000) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Forked from the parent, which has neither saved nor loaded anything in this test, so the
  // reader cannot inherit the writer's values from memory.
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // Both start at values that fail the check below, so a load that sets nothing is noticed.
    bool include = false;
    uint32_t timeout = 0;
    LoadSettings(include, timeout);
    _exit(include && timeout == 30000 ? 0 : 1);
  }
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace quarrow
