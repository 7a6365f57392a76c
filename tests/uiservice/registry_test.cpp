/*
 * Exercises CRegistry, which offers registry-style keys and typed values on top of a store kept in
 * files. The tests run against a temporary configuration folder and plant unusual values through
 * platform::StoreKey, since SetDword can write only one type. They check the round trip of
 * numbers, the size and error rules of QueryValue, the release of descriptors when a key is
 * replaced, and the read-only machine root that a fresh object starts from.
 */
#include <dirent.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/typed_store.h"
#include "platform/typed_store_test_env.h"
#include "uiservice/registry.h"

namespace quarrow {
namespace {

using namespace quarrow::ui;

constexpr std::string_view kKey = "Software\\Tamsel\\quarrow";

// Counts the directory entries, which include "." and ".." and the descriptor opendir itself uses.
// These extras are the same on each call, so only the difference between two results has a
// meaning.
int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// Store creates the key if needed and writes the bytes as given, without checking that they suit
// the type. A failed ASSERT inside it leaves only Store, not the test that called it.
class RegistryTest : public testing_env::TempConfigHome {
 protected:
  // Stores a value of any type and size straight into the store.
  void Store(std::string_view name, uint32_t type, std::string_view data) {
    platform::StoreKey key;
    ASSERT_EQ(platform::StoreKey::Open(platform::StoreRoot::CurrentUser, kKey, true, key), 0);
    ASSERT_EQ(key.WriteValue(name, type, data), 0);
  }
};

TEST_F(RegistryTest, OpenCreateAndDwordRoundTrip) {
  CRegistry reg;
  EXPECT_FALSE(reg.OpenKey(RegistryRoot::CurrentUser, kKey));  // not there yet
  // The failed OpenKey leaves the object at its starting root, so this write is aimed at the
  // machine store.
  EXPECT_FALSE(reg.SetDword("WinX", 1));                          // the machine root is read only
  ASSERT_TRUE(reg.CreateKey(RegistryRoot::CurrentUser, kKey));
  ASSERT_TRUE(reg.SetDword("WinX", static_cast<uint32_t>(-40)));  // negative positions stay intact
  ASSERT_TRUE(reg.SetDword("ZoomPermille", 1250));

  CRegistry other;
  ASSERT_TRUE(other.OpenKey(RegistryRoot::CurrentUser, kKey));
  uint32_t value = 0;
  // The size works both ways: it brings in the room in the buffer and takes back the number of
  // bytes of the value.
  uint32_t size = sizeof value;
  uint32_t type = 0;
  ASSERT_EQ(other.QueryValue("WinX", &value, size, type), 0);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(static_cast<int32_t>(value), -40);
  EXPECT_EQ(other.QueryValue("Missing", &value, size, type), 2);
  EXPECT_FALSE(other.CreateKey(RegistryRoot::LocalMachine, kKey));
  // A ".." part is refused, and so is a name that is not valid UTF-8.
  EXPECT_FALSE(other.OpenKey(RegistryRoot::CurrentUser, "Software\\..\\x"));
  EXPECT_FALSE(other.CreateKey(RegistryRoot::CurrentUser, "Software\\bad\xff"));
}

TEST_F(RegistryTest, QueryValueFollowsTheTypeAndSizeRules) {
  Store("Text", REG_SZ, "héllo");                    // 6 bytes + NUL
  Store("Cut", REG_EXPAND_SZ, std::string("ab\0cd", 5));
  Store("Bad", REG_SZ, "a\xff");
  Store("Wide", REG_DWORD, std::string(8, '\x01'));
  Store("Short", REG_BINARY, "xy");
  Store("Nothing", REG_SZ, "");

  CRegistry reg;
  ASSERT_TRUE(reg.OpenKey(RegistryRoot::CurrentUser, kKey));
  // Strings are returned with a closing NUL that counts in the size: "héllo" has 6 bytes, so it
  // needs 7, and a buffer of 6 gives 234 with the needed size 7. Text ends at its first NUL ("ab"
  // plus one byte is 3), and invalid UTF-8 gives 13 with size 0. Numbers and binary data come back
  // as stored, even an 8-byte REG_DWORD, so callers must check the size themselves.
  const struct {
    const char* name;
    uint32_t bufferSize;
    int32_t rc;
    uint32_t size;
    uint32_t type;
    std::string data;
  } cases[] = {
      {"Text", 7, 0, 7, REG_SZ, std::string("h\xc3\xa9llo\0", 7)},
      {"Text", 6, 234, 7, REG_SZ, ""},
      {"Text", 0, 234, 7, REG_SZ, ""},
      {"Cut", 16, 0, 3, REG_EXPAND_SZ, std::string("ab\0", 3)},
      {"Bad", 16, 13, 0, REG_SZ, ""},
      {"Nothing", 1, 0, 1, REG_SZ, std::string("\0", 1)},
      {"Nothing", 0, 234, 1, REG_SZ, ""},
      {"Wide", 4, 234, 8, REG_DWORD, ""},
      {"Wide", 8, 0, 8, REG_DWORD, std::string(8, '\x01')},
      {"Short", 4, 0, 2, REG_BINARY, "xy"},
  };
  for (const auto& c : cases) {
    char buffer[32];
    // The filler makes it visible whether a failing call wrote into the buffer.
    std::memset(buffer, '#', sizeof buffer);
    uint32_t size = c.bufferSize;
    uint32_t type = 0;
    EXPECT_EQ(reg.QueryValue(c.name, buffer, size, type), c.rc) << c.name << " in " << c.bufferSize;
    EXPECT_EQ(size, c.size) << c.name << " in " << c.bufferSize;
    EXPECT_EQ(type, c.type) << c.name;
    if (c.rc == 0) {
      EXPECT_EQ(std::string(buffer, c.size), c.data) << c.name;
    } else {
      EXPECT_EQ(buffer[0], '#') << c.name << ": nothing written on failure";
    }
  }
}

TEST_F(RegistryTest, ReopeningClosesThePreviousKey) {
  CRegistry reg;
  ASSERT_TRUE(reg.CreateKey(RegistryRoot::CurrentUser, kKey));
  // Taken while reg holds one open key. Each of the 100 calls below replaces that key, so a single
  // missed close would raise the count.
  const int before = OpenDescriptors();
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(reg.OpenKey(RegistryRoot::CurrentUser, kKey));
    ASSERT_TRUE(reg.CreateKey(RegistryRoot::CurrentUser, "Software"));
  }
  EXPECT_EQ(OpenDescriptors(), before);
  {
    CRegistry scoped;
    ASSERT_TRUE(scoped.OpenKey(RegistryRoot::CurrentUser, kKey));
    // An open key costs exactly one descriptor, and the destructor gives it back at the end of
    // this block.
    EXPECT_EQ(OpenDescriptors(), before + 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(RegistryTest, ThePredefinedRootReadsTheMachineStore) {
  std::filesystem::create_directories(MachineStore());
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the query reads it.
  std::ofstream(MachineStore() / ".values") << "quarrow-typed-store 1\ndword Policy 2\nend 1\n";
  CRegistry reg;  // starts at the machine root
  uint32_t value = 0;
  uint32_t size = sizeof value;
  uint32_t type = 0;
  ASSERT_EQ(reg.QueryValue("Policy", &value, size, type), 0);
  EXPECT_EQ(value, 2u);
  EXPECT_FALSE(reg.SetDword("Policy", 3));
}

}  // namespace
}  // namespace quarrow
