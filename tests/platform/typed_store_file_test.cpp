/*
 * Runs the typed store against real folders under a temporary config home and checks both what
 * StoreKey answers and what is left on disk. The fixture base redirects the environment before a
 * test body starts, so user keys land under UserStore and machine keys under MachineStore, where
 * the helpers read or plant files past the store. A typical test opens a key, writes or damages
 * its .values file and reads it again, in places from other processes. Results are numbers: 0 is
 * success, and the tests expect 2 for an absent key or value, 5 for a change to the machine store
 * and 87 for a bad key path.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/typed_store.h"
#include "platform/typed_store_test_env.h"
#include "support/scoped_env.h"

namespace quarrow::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKey = "Software\\Tamsel\\Orvanta";

// The bytes are in the machine's own order, the form in which the tests pass type 4 data to
// WriteValue and expect it back.
std::string Dword(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// A file that cannot be opened reads as an empty string, so a match with non-empty text also
// proves that the file exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes past the store to plant valid or damaged content. Missing parents are made, so a path
// below .values turns .values itself into a folder.
void WriteFile(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory order is unspecified; sorting lets a test compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

class TypedStoreFile : public testing_env::TempConfigHome {
 protected:
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return one. After a failed open the test goes on with the key as Open left it.
  StoreKey OpenOrFail(StoreRoot root, std::string_view path, bool create) {
    StoreKey key;
    EXPECT_EQ(StoreKey::Open(root, path, create, key), 0) << path;
    return key;
  }
  fs::path ValuesFile() const { return UserStore() / "Software" / "Tamsel" / "Orvanta" / ".values"; }
};

TEST_F(TypedStoreFile, KeysAreFoldersUnderTheUserConfigFolder) {
  EXPECT_EQ(StoreRootFolder(StoreRoot::CurrentUser), UserStore().string());
  StoreKey key;
  EXPECT_EQ(StoreKey::Open(StoreRoot::CurrentUser, kKey, false, key), 2);
  EXPECT_FALSE(key.isOpen());

  key = OpenOrFail(StoreRoot::CurrentUser, kKey, true);
  ASSERT_TRUE(key.isOpen());
  EXPECT_TRUE(key.writable());
  StoredValue value;
  EXPECT_EQ(key.ReadValue("IncludeHandles", value), 2);  // a new key has no values
  ASSERT_EQ(key.WriteValue("IncludeHandles", 4, Dword(1)), 0);
  // The whole file is compared: the header, one line per value, and a trailer with the number of
  // values, here 1.
  EXPECT_EQ(ReadFile(ValuesFile()), "quarrow-typed-store 1\ndword IncludeHandles 1\nend 1\n");

  // An existing key opens without create; its parent is a key too.
  StoreKey again = OpenOrFail(StoreRoot::CurrentUser, kKey, false);
  ASSERT_EQ(again.ReadValue("IncludeHandles", value), 0);
  EXPECT_EQ(value.type, 4u);
  EXPECT_EQ(value.data, Dword(1));
  EXPECT_TRUE(OpenOrFail(StoreRoot::CurrentUser, "Software\\Tamsel", false).isOpen());
  EXPECT_TRUE(OpenOrFail(StoreRoot::CurrentUser, "", false).isOpen());
}

TEST_F(TypedStoreFile, WritesKeepTheOtherValuesAndReplaceTheirOwn) {
  StoreKey key = OpenOrFail(StoreRoot::CurrentUser, kKey, true);
  ASSERT_EQ(key.WriteValue("A", 4, Dword(1)), 0);
  ASSERT_EQ(key.WriteValue("B", 1, "text value"), 0);
  // Both the type and the length of A change, from 4 bytes to 100000, while B, written in between,
  // has to stay as it was.
  ASSERT_EQ(key.WriteValue("A", 3, std::string(100000, '\x7f')), 0);  // new type and size
  StoredValue a;
  StoredValue b;
  ASSERT_EQ(key.ReadValue("A", a), 0);
  ASSERT_EQ(key.ReadValue("B", b), 0);
  EXPECT_EQ(a.type, 3u);
  EXPECT_EQ(a.data, std::string(100000, '\x7f'));
  EXPECT_EQ(b.data, "text value");
  EXPECT_EQ(key.ReadValue("a", a), 2);  // names are case-sensitive
  // No temporary is left behind.
  EXPECT_EQ(Entries(ValuesFile().parent_path()), (std::vector<std::string>{".lock", ".values"}));
}

TEST_F(TypedStoreFile, KeyNamesCannotLeaveTheStore) {
  // The store folder exists beforehand, so a path with .. would have a real place to climb out of.
  fs::create_directories(UserStore());
  using namespace std::string_view_literals;
  // Parts are separated by backslashes; dot names, slashes, empty parts and NUL bytes are refused.
  // The sv suffix on the last entry keeps the bytes after its NUL, where a plain literal would
  // shrink to the ordinary name Soft.
  const std::string_view bad[] = {"..",          "Software\\..\\..", "Software\\.", ".hidden",
                                  "a/b",         "..\\escape",       "Software\\",  "\\Software",
                                  "a\\\\b",      "Soft\0ware"sv};
  for (const std::string_view path : bad) {
    StoreKey key;
    EXPECT_EQ(StoreKey::Open(StoreRoot::CurrentUser, path, true, key), 87) << path;
    EXPECT_FALSE(IsValidKeyPath(path)) << path;
  }
  StoreKey key;
  // The limit is per name: 255 characters, the usual maximum for a file name on Linux, still pass
  // and 256 do not.
  EXPECT_EQ(StoreKey::Open(StoreRoot::CurrentUser, std::string(256, 'k'), true, key), 87);
  EXPECT_EQ(StoreKey::Open(StoreRoot::CurrentUser, std::string(255, 'k'), true, key), 0);
  // Nothing was made beside the store folder.
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(base_ / "user")) top.push_back(entry.path().filename());
  EXPECT_EQ(top, std::vector<std::string>{"quarrow"});
}

TEST_F(TypedStoreFile, SymbolicLinksInsideTheStoreAreNotFollowed) {
  const fs::path elsewhere = base_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(UserStore());
  // The link stands at the first part of kKey, so an open that followed it would create the
  // remaining folders in elsewhere.
  fs::create_directory_symlink(elsewhere, UserStore() / "Software");
  StoreKey key;
  EXPECT_NE(StoreKey::Open(StoreRoot::CurrentUser, kKey, true, key), 0);
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // A link in place of the value file is not read through either.
  fs::remove(UserStore() / "Software");
  key = OpenOrFail(StoreRoot::CurrentUser, kKey, true);
  // The target is a complete file that does hold A, so the 2 below comes from refusing the link
  // and not from text that fails to parse.
  WriteFile(elsewhere / "target", "quarrow-typed-store 1\ndword A 1\nend 1\n");
  // Nothing has been written through this key yet, so the name .values is still free for the link.
  fs::create_symlink(elsewhere / "target", ValuesFile());
  StoredValue value;
  EXPECT_EQ(key.ReadValue("A", value), 2);
}

TEST_F(TypedStoreFile, TheMachineStoreIsReadOnly) {
  // Planted directly, because the store refuses to write under this root.
  WriteFile(MachineStore() / "Software" / "Vendor" / ".values", "quarrow-typed-store 1\ndword Level 3\nend 1\n");
  EXPECT_EQ(StoreRootFolder(StoreRoot::LocalMachine), MachineStore().string());

  StoreKey key;
  EXPECT_EQ(StoreKey::Open(StoreRoot::LocalMachine, "Software\\New", true, key), 5);
  key = OpenOrFail(StoreRoot::LocalMachine, "Software\\Vendor", false);
  EXPECT_FALSE(key.writable());
  StoredValue value;
  ASSERT_EQ(key.ReadValue("Level", value), 0);
  EXPECT_EQ(value.data, Dword(3));
  EXPECT_EQ(key.WriteValue("Level", 4, Dword(4)), 5);
  EXPECT_EQ(ReadFile(MachineStore() / "Software" / "Vendor" / ".values"),
            "quarrow-typed-store 1\ndword Level 3\nend 1\n");
}

TEST_F(TypedStoreFile, ADamagedFileReadsEmptyAndIsKeptAsideOnTheNextWrite) {
  StoreKey key = OpenOrFail(StoreRoot::CurrentUser, kKey, true);
  ASSERT_EQ(key.WriteValue("A", 4, Dword(1)), 0);
  ASSERT_EQ(key.WriteValue("B", 4, Dword(2)), 0);
  const std::string whole = ReadFile(ValuesFile());

  // The first text loses its last 6 bytes, exactly the trailer "end 2\n", so its value lines are
  // intact and only the missing trailer gives the damage away. The second literal is split because
  // the E would otherwise be read as another digit of the \x7f escape.
  const std::string damaged[] = {whole.substr(0, whole.size() - 6), "\x7f" "ELF\x02\x01\x01 garbage\n",
                                 std::string(5000, '\0')};
  for (const std::string& text : damaged) {
    WriteFile(ValuesFile(), text);
    StoredValue value;
    // Even values whose lines are intact, as in the first text, must not be returned: a damaged
    // file yields nothing rather than a part.
    EXPECT_EQ(key.ReadValue("A", value), 2);
    EXPECT_EQ(key.ReadValue("B", value), 2);

    // The write starts from an empty set, so only C is in the new file. From the second pass on,
    // .values.corrupt holds the text of the pass before, and the newer damaged file has to take
    // its place.
    ASSERT_EQ(key.WriteValue("C", 4, Dword(3)), 0);
    EXPECT_EQ(ReadFile(ValuesFile().parent_path() / ".values.corrupt"), text);
    EXPECT_EQ(ReadFile(ValuesFile()), "quarrow-typed-store 1\ndword C 3\nend 1\n");
  }

  // A folder where the value file belongs: no values, and writing moves it aside.
  fs::remove(ValuesFile().parent_path() / ".values.corrupt");
  // With both names free, .values can become a folder and later move to the plain name
  // .values.corrupt. A kept file still in the way would call for a suffixed name.
  fs::remove(ValuesFile());
  WriteFile(ValuesFile() / "inside", "kept");
  StoredValue value;
  EXPECT_EQ(key.ReadValue("C", value), 2);
  ASSERT_EQ(key.WriteValue("D", 4, Dword(4)), 0);
  EXPECT_EQ(ReadFile(ValuesFile().parent_path() / ".values.corrupt" / "inside"), "kept");
  ASSERT_EQ(key.ReadValue("D", value), 0);
}

// Leftovers of crashes or of other programs in a key folder: none of them may
// block writing for good, and nothing but a stale temporary or an empty
// folder is destroyed.
TEST_F(TypedStoreFile, NoLeftoverBlocksWriting) {
  const fs::path outside = base_ / "outside";
  const std::string damaged = "quarrow-typed-store 1\ndword Old";
  // leave plants the leftover in a fresh key folder and two writes follow; then entriesAfter is
  // compared with the sorted folder, and check looks at content that had to survive.
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> leave;
    std::vector<std::string> entriesAfter;  // "*" matches one unique suffix
    std::function<void(const fs::path& folder)> check;
  };
  const auto keep = [](const fs::path&) {};
  const Case cases[] = {
      {"a temporary that is a link",
       [&](const fs::path& folder) { fs::create_symlink(outside, folder / ".values.tmp"); }, {".lock", ".values"},
       [&](const fs::path&) { EXPECT_EQ(ReadFile(outside), "outside"); }},
      {"a temporary that is a folder", [](const fs::path& folder) { fs::create_directory(folder / ".values.tmp"); },
       {".lock", ".values"}, keep},
      {"a temporary of a writer that died",
       [](const fs::path& folder) { WriteFile(folder / ".values.tmp.0123456789abcdef", "half"); },
       {".lock", ".values"}, keep},
      {"an empty folder as the value file beside a kept file",
       [&](const fs::path& folder) {
         // An empty folder holds nothing to keep, so it may go. The file kept earlier retains its
         // name and content, and no suffixed entry appears.
         fs::create_directory(folder / ".values");
         WriteFile(folder / ".values.corrupt", damaged);
       },
       {".lock", ".values", ".values.corrupt"},
       [&](const fs::path& folder) { EXPECT_EQ(ReadFile(folder / ".values.corrupt"), damaged); }},
      {"a folder with content as the value file beside a kept file",
       [&](const fs::path& folder) {
         // Here neither side may be lost: the folder has content and .values.corrupt is taken, so
         // the folder has to move to a name with a unique suffix.
         WriteFile(folder / ".values" / "inside", "mine");
         WriteFile(folder / ".values.corrupt", damaged);
       },
       {".lock", ".values", ".values.corrupt", ".values.corrupt.*"},
       [&](const fs::path& folder) {
         EXPECT_EQ(ReadFile(folder / ".values.corrupt"), damaged);
         for (const std::string& name : Entries(folder)) {
           // The suffix is not known ahead, so the moved folder is found by its prefix, which is
           // 16 characters long with its last dot.
           if (name.size() > 16 && name.starts_with(".values.corrupt.")) {
             EXPECT_EQ(ReadFile(folder / name / "inside"), "mine");
           }
         }
       }},
      {"a damaged file beside a kept folder",
       [&](const fs::path& folder) {
         // A file cannot be renamed over a folder, so the damaged file has to take the suffixed
         // name and the kept folder stays untouched.
         WriteFile(folder / ".values", damaged);
         WriteFile(folder / ".values.corrupt" / "inside", "mine");
       },
       {".lock", ".values", ".values.corrupt", ".values.corrupt.*"},
       [&](const fs::path& folder) { EXPECT_EQ(ReadFile(folder / ".values.corrupt" / "inside"), "mine"); }},
      {"a socket as the value file",
       [](const fs::path& folder) {
         // Binding makes a socket entry in the folder that remains after close. It cannot be
         // opened like a regular file, so it has to be moved aside unread.
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = (folder / ".values").string();
         // Strictly less, to leave room for the terminating NUL that is copied too.
         ASSERT_LT(path.size(), sizeof address.sun_path);
         std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
         EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       {".lock", ".values", ".values.corrupt"}, keep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restored for each case, so a write that went through the planted link would show as changed
    // text.
    WriteFile(outside, "outside");
    const std::string keyPath = "Software\\Leftover";
    fs::remove_all(UserStore() / "Software" / "Leftover");
    StoreKey key = OpenOrFail(StoreRoot::CurrentUser, keyPath, true);
    const fs::path folder = UserStore() / "Software" / "Leftover";
    c.leave(folder);

    EXPECT_EQ(key.WriteValue("A", 4, Dword(7)), 0);
    // The second write shows that the leftover is dealt with for good and not just stepped around
    // once.
    EXPECT_EQ(key.WriteValue("B", 4, Dword(8)), 0) << "and every write after it";
    StoredValue value;
    EXPECT_EQ(key.ReadValue("A", value), 0);
    EXPECT_EQ(value.data, Dword(7));
    std::vector<std::string> entries = Entries(folder);
    for (std::string& name : entries) {
      // The suffix cannot be predicted, so the 16-character prefix followed by exactly 16 more is
      // folded into the pattern used in entriesAfter. A name of another length stays as it is and
      // fails the comparison.
      if (name.starts_with(".values.corrupt.") && name.size() == 16 + 16) name = ".values.corrupt.*";
    }
    EXPECT_EQ(entries, c.entriesAfter);
    c.check(folder);
  }
}

TEST_F(TypedStoreFile, AnOpenKeyKeepsNamingItsFolder) {
  StoreKey key = OpenOrFail(StoreRoot::CurrentUser, "Software\\Old", true);
  // After the rename the write has to follow the folder to New; a key that remembered only its
  // path would look for Old.
  fs::rename(UserStore() / "Software" / "Old", UserStore() / "Software" / "New");
  ASSERT_EQ(key.WriteValue("A", 4, Dword(9)), 0);
  EXPECT_TRUE(fs::exists(UserStore() / "Software" / "New" / ".values"));
}

TEST_F(TypedStoreFile, ValuesSurviveTheWritingProcess) {
  // This process does not open the key itself, so the reader forked later inherits no open key and
  // has to get the values from disk.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    StoreKey key;
    // A gtest failure recorded in a child would not reach the parent, so the outcome travels as
    // the exit status. _exit ends the child without running the rest of the test or the fixture's
    // destructors.
    const bool ok = StoreKey::Open(StoreRoot::CurrentUser, kKey, true, key) == 0 &&
                    key.WriteValue("Saved", 4, Dword(4242)) == 0 && key.WriteValue("Name", 1, "名字") == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  // WIFEXITED comes first, because a child killed by a signal has no exit status to read and must
  // count as failed.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    StoreKey key;
    StoredValue saved;
    StoredValue name;
    const bool ok = StoreKey::Open(StoreRoot::CurrentUser, kKey, false, key) == 0 &&
                    key.ReadValue("Saved", saved) == 0 && saved.data == Dword(4242) &&
                    key.ReadValue("Name", name) == 0 && name.type == 1 && name.data == "名字";
    _exit(ok ? 0 : 1);
  }
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Several processes, each with several threads, each thread writing its own
// values into one key: every value must be there at the end.
TEST_F(TypedStoreFile, ConcurrentWritersLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kThreads = 4;
  constexpr int kValuesPerThread = 15;
  // Counts failures instead of asserting, because it also runs in the children, where only the
  // exit status gets back.
  const auto writeMany = [](int process) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
      // t is copied because the loop changes it while threads run. References to the rest hold,
      // since the threads are joined before writeMany returns.
      threads.emplace_back([&, t] {
        // Each thread opens a key of its own, so writers meet only at the folder on disk and have
        // to be kept apart there, even within one process.
        StoreKey key;
        if (StoreKey::Open(StoreRoot::CurrentUser, kKey, true, key) != 0) {
          ++failures;
          return;
        }
        for (int i = 0; i < kValuesPerThread; ++i) {
          const std::string name = "p" + std::to_string(process) + "t" + std::to_string(t) + "v" + std::to_string(i);
          if (key.WriteValue(name, 4, Dword(static_cast<uint32_t>(i))) != 0) ++failures;
        }
      });
    }
    for (auto& thread : threads) thread.join();
    return failures.load();
  };

  std::vector<pid_t> children;
  // The children are forked before writeMany starts threads in this process, since a forked child
  // keeps only the calling thread but inherits locks others may hold. The parent acts as process
  // 0, so numbering starts at 1.
  for (int p = 1; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(writeMany(p) == 0 ? 0 : 1);
    children.push_back(child);
  }
  EXPECT_EQ(writeMany(0), 0);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  ValueMap values;
  // Parsing the raw file first catches a torn result, before the values are counted.
  ASSERT_TRUE(ParseValues(ReadFile(ValuesFile()), values));
  // 4 * 4 * 15 gives 240 distinct names. A writer that saved over a set read before another's
  // write would leave fewer.
  EXPECT_EQ(values.size(), static_cast<std::size_t>(kProcesses * kThreads * kValuesPerThread));
  StoreKey key = OpenOrFail(StoreRoot::CurrentUser, kKey, false);
  StoredValue value;
  ASSERT_EQ(key.ReadValue("p3t3v14", value), 0);
  EXPECT_EQ(value.data, Dword(14));
}

TEST_F(TypedStoreFile, NoUsableConfigFolderFailsCleanly) {
  WriteFile(base_ / "plain-file", "x");
  // Replaces the fixture's setting for this test. No folder can be made below a plain file, so
  // creating the key has to fail.
  testsupport::ScopedEnv env("XDG_CONFIG_HOME", (base_ / "plain-file").string());
  StoreKey key;
  EXPECT_NE(StoreKey::Open(StoreRoot::CurrentUser, kKey, true, key), 0);
  EXPECT_FALSE(key.isOpen());
  StoredValue value;
  EXPECT_NE(key.ReadValue("A", value), 0);
  EXPECT_NE(key.WriteValue("A", 4, Dword(1)), 0);
}

TEST_F(TypedStoreFile, ARelativeConfigHomeIsIgnored) {
  // A relative path would depend on the current directory, so it has to be dropped in favour of
  // .config under HOME. HOME is set too, which keeps the result independent of the user running
  // the test.
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", "relative/dir");
  testsupport::ScopedEnv home("HOME", (base_ / "home").string());
  EXPECT_EQ(StoreRootFolder(StoreRoot::CurrentUser), (base_ / "home" / ".config" / "quarrow" / "registry").string());
}

}  // namespace
}  // namespace quarrow::platform
