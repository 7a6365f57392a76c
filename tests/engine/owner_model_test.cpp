#include "engine/owner_model.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quarrow {
namespace {

TEST(OwnerModel, FindOrAddMatchesPidAndExactPath) {
  OwnerList list;
  LockOwner* a = FindOrAdd(list, 10, std::string_view("/tmp/a"));
  EXPECT_EQ(a, FindOrAdd(list, 10, std::string_view("/tmp/a")));
  // Linux paths are case-sensitive: another letter case is another file.
  EXPECT_NE(a, FindOrAdd(list, 10, std::string_view("/tmp/A")));
  EXPECT_NE(a, FindOrAdd(list, 11, std::string_view("/tmp/a")));
  EXPECT_EQ(list.count(), 3);
}

TEST(OwnerModel, NoOrEmptyFileAlwaysAppends) {
  OwnerList list;
  LockOwner* a = FindOrAdd(list, 1, nullptr);
  LockOwner* b = FindOrAdd(list, 1, nullptr);
  LockOwner* c = FindOrAdd(list, 1, std::string_view(""));
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_FALSE(c->file.has_value());
  EXPECT_EQ(list.count(), 3);
}

TEST(OwnerModel, CapacityGrowsByDoubling) {
  OwnerList list;
  EXPECT_EQ(list.capacity(), 0);
  int expected[] = {8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
  for (int i = 0; i < 17; ++i) {
    ASSERT_NE(FindOrAdd(list, static_cast<uint32_t>(i), nullptr), nullptr);
    EXPECT_EQ(list.capacity(), expected[i]) << "after record " << i + 1;
  }
  ClearOwners(list);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 32);
  ReleaseOwners(list);
  EXPECT_EQ(list.capacity(), 0);
}

TEST(OwnerModel, FixedFieldsCutInUtf16Units) {
  LockOwner o;
  o.name = std::string(300, 'x');
  EXPECT_EQ(o.name.str().size(), 259u);
  // U+1F600 takes two UTF-16 units: 129 of them need 258 units, the 130th
  // would need 260 and is dropped whole rather than split.
  std::string emoji;
  for (int i = 0; i < 130; ++i) emoji += "\xF0\x9F\x98\x80";
  o.name = emoji;
  EXPECT_EQ(text::Utf16Length(o.name.str()), 258u);
}

TEST(OwnerModel, OwnerAtBounds) {
  OwnerList list;
  FindOrAdd(list, 1, nullptr);
  EXPECT_EQ(OwnerAt(list, -1), nullptr);
  EXPECT_EQ(OwnerAt(list, 1), nullptr);
  EXPECT_NE(OwnerAt(list, 0), nullptr);
}

TEST(OwnerModel, MergeKeepsDestinationValuesAndSumsHandles) {
  OwnerList rm;
  LockOwner* r = FindOrAdd(rm, 42, std::string_view("/srv/data.db"));
  r->sources = kSourceRestartManager;
  r->name = "postgres";
  r->restartable = true;
  r->appType = kAppService;
  OwnerList hv;
  LockOwner* h = FindOrAdd(hv, 42, std::string_view("/srv/data.db"));
  h->sources = kSourceHandleView;
  h->name = "other";
  h->appType = kAppTypeOrdinary;
  h->handleType = "File";
  h->access = "读/写";
  h->handleCount = 2;
  MergeOwners(rm, hv);
  MergeOwners(rm, hv);
  ASSERT_EQ(rm.count(), 1);
  const LockOwner& m = *OwnerAt(rm, 0);
  EXPECT_EQ(m.sources, 3u);
  EXPECT_EQ(m.handleCount, 4);
  EXPECT_EQ(m.name, "postgres");
  EXPECT_EQ(m.appType, kAppService);
  EXPECT_TRUE(m.restartable);
  EXPECT_EQ(m.handleType, "File");
  EXPECT_EQ(m.access, "读/写");
  EXPECT_EQ(hv.count(), 1);  // the source list is unchanged
}

// Records of one file share its path text, and records of one holder its
// facts, yet each says its own access, holder and ways, also once merged
// into another list.
TEST(OwnerModel, RecordsSharingTextsKeepTheirOwnValues) {
  const SharedText path("/srv/shared/data.db");
  const SharedText exe("/usr/bin/postgres");
  OwnerList found;
  LockOwner* reader = FindOrAddShared(found, 10, path);
  LockOwner* writer = FindOrAddShared(found, 11, path);
  LockOwner* other = FindOrAddShared(found, 10, SharedText("/srv/shared/other.db"));
  ASSERT_TRUE(reader && writer && other);
  EXPECT_EQ(reader, FindOrAdd(found, 10, std::string_view("/srv/shared/data.db")));
  reader->access = "读";
  reader->name = "reader";
  writer->access = "读|写";
  writer->name = "writer";
  writer->ways = kHeldByDescriptor;
  reader->exe = exe;
  other->exe = exe;
  other->name = reader->name;
  other->name = "renamed";  // a record's own text is replaced, the shared one stays

  OwnerList kept;
  MergeOwners(kept, found);
  ASSERT_EQ(kept.count(), 3);
  for (const OwnerList* list : {&found, &kept}) {
    const LockOwner& r = *OwnerAt(*list, 0);
    const LockOwner& w = *OwnerAt(*list, 1);
    EXPECT_EQ(&*r.file, &*path) << "one copy of the path";
    EXPECT_EQ(&*w.file, &*path);
    EXPECT_EQ(&*r.exe, &*exe);
    EXPECT_EQ(r.access, "读");
    EXPECT_EQ(w.access, "读|写");
    EXPECT_EQ(r.name, "reader");
    EXPECT_EQ(w.name, "writer");
    EXPECT_EQ(r.ways, 0u);
    EXPECT_EQ(w.ways, kHeldByDescriptor);
    EXPECT_FALSE(w.exe.has_value());
    EXPECT_EQ(OwnerAt(*list, 2)->name, "renamed");
    EXPECT_EQ(*OwnerAt(*list, 2)->file, "/srv/shared/other.db");
  }
}

// A shared text lives as long as its last holder, whichever thread drops
// it; none differs from an empty text, and a bounded one is cut.
TEST(OwnerModel, SharedTextsCountTheirHolders) {
  std::vector<LockOwner> records(64);
  {
    const SharedText path(std::string(300, 'p'));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
      threads.emplace_back([&records, &path, t] {
        for (std::size_t i = t; i < records.size(); i += 4) {
          records[i].file = path;
          SharedText copy = records[i].file;
          copy.reset();
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  for (const LockOwner& record : records) EXPECT_EQ(*record.file, std::string(300, 'p'));
  records.clear();

  LockOwner owner;
  EXPECT_FALSE(owner.file.has_value());
  owner.file = "";
  EXPECT_TRUE(owner.file.has_value());
  EXPECT_EQ(*owner.file, "");
  owner.name = std::string(300, 'n');
  EXPECT_EQ(owner.name.str(), std::string(259, 'n'));
  owner.name = "";
  EXPECT_TRUE(owner.name.empty());
}

// Copies handed out of runs taken ahead live on after the run's holder
// and the original are gone, on whichever thread they are dropped, and
// the text goes with the last of them (a miscount shows as a leak or a
// use after free under the sanitizers). A lasting text is never counted.
TEST(OwnerModel, PrepaidAndLastingCopiesKeepTheirText) {
  const std::string text(300, 'q');
  std::vector<std::vector<SharedText>> copies(4);
  {
    const SharedText original(text);
    std::vector<std::thread> threads;
    for (auto& mine : copies) {
      threads.emplace_back([&original, &mine] {
        PrepaidText prepaid(original);
        for (int i = 0; i < 600; ++i) mine.push_back(prepaid.Copy());  // more than one run
        mine.resize(300);
      });
    }
    for (auto& thread : threads) thread.join();
  }
  std::vector<std::thread> droppers;
  for (auto& mine : copies) {
    for (const SharedText& copy : mine) ASSERT_EQ(*copy, text);
    droppers.emplace_back([&mine] { mine.clear(); });
  }
  for (auto& dropper : droppers) dropper.join();

  static const SharedBoundedText<8> kFixed = SharedBoundedText<8>::Lasting("fixed text, cut");
  static const SharedText kEmpty = SharedText::Lasting("");
  PrepaidText fromLasting(kEmpty);
  EXPECT_EQ(*fromLasting.Copy(), "");
  std::vector<LockOwner> records(64);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&records, t] {
      for (std::size_t i = t; i < records.size(); i += 4) records[i].handleType = kFixed;
    });
  }
  for (auto& thread : threads) thread.join();
  for (const LockOwner& record : records) EXPECT_EQ(record.handleType.str(), "fixed t");
  EXPECT_FALSE(PrepaidText(SharedText()).Copy().has_value());
}

// Descriptors stay ascending and unique however they come, and a copied
// record's list is its own, whether it holds one descriptor or many.
TEST(OwnerModel, HeldDescriptorsAscendAndCopiesAreIndependent) {
  const auto numbers = [](const LockOwner& owner) {
    std::vector<int32_t> fds;
    for (const HeldDescriptor& held : owner.descriptors) fds.push_back(held.fd);
    return fds;
  };
  LockOwner one;
  AddHeldDescriptor(one, 7, DescriptorMode::kWrite);
  AddHeldDescriptor(one, 7, DescriptorMode::kRead);  // a repeat keeps the first mode
  LockOwner many = one;
  for (const int32_t fd : {12, 3, 9, 3, 40, 1}) AddHeldDescriptor(many, fd, DescriptorMode::kRead);
  EXPECT_EQ(numbers(one), (std::vector<int32_t>{7}));
  EXPECT_EQ(one.descriptors[0].mode, DescriptorMode::kWrite);
  EXPECT_EQ(numbers(many), (std::vector<int32_t>{1, 3, 7, 9, 12, 40}));

  LockOwner copy = many;
  AddHeldDescriptor(copy, 5, DescriptorMode::kAppend);
  EXPECT_EQ(numbers(many), (std::vector<int32_t>{1, 3, 7, 9, 12, 40}));
  EXPECT_EQ(numbers(copy), (std::vector<int32_t>{1, 3, 5, 7, 9, 12, 40}));
  LockOwner moved = std::move(copy);
  EXPECT_EQ(moved.descriptors.size(), 7u);
  EXPECT_EQ(moved.descriptors[2].mode, DescriptorMode::kAppend);
  copy = one;
  EXPECT_EQ(numbers(copy), (std::vector<int32_t>{7}));
  many = one;
  AddHeldDescriptor(one, 2, DescriptorMode::kRead);
  EXPECT_EQ(numbers(many), (std::vector<int32_t>{7}));
}

TEST(OwnerModel, SetOwnerExe) {
  LockOwner o;
  SetOwnerExe(o, "/usr/bin/vim");
  ASSERT_TRUE(o.exe);
  EXPECT_EQ(*o.exe, "/usr/bin/vim");
  SetOwnerExe(o, "");
  EXPECT_FALSE(o.exe);
}

TEST(TextUtf16, InvalidBytesSurviveRoundTrip) {
  const std::string raw = std::string("/tmp/a\xFF\xC3(b") + "\xE4\xB8\xAD";
  EXPECT_EQ(text::Utf16Length(raw), 11u);  // each stray byte is one unit
  EXPECT_EQ(text::FromUtf16(text::ToUtf16(raw)), raw);
}

TEST(TextUtf16, LengthAgreesWithTheUtf16Form) {
  // Three-byte forms at the edges of what is well formed: overlong (E0 80),
  // surrogates (ED A0), the last of the plane (EF BF BF), cut short.
  const std::string cases[] = {
      "\xE0\xA0\x80", "\xE0\x80\x80", "\xE1\x80\x80", "\xEC\xBF\xBF", "\xED\x9F\xBF",
      "\xED\xA0\x80", "\xEE\x80\x80", "\xEF\xBF\xBF", "\xE4\xB8",     "\xE4\xB8" "a",
      "\xE4" "ab",       "\xF0\x9F\x98\x80", "\xF4\x90\x80\x80", "a\xC3\xA9\xE4\xB8\xAD",
  };
  for (const auto& c : cases) EXPECT_EQ(text::Utf16Length(c), text::ToUtf16(c).size()) << c;
}

}  // namespace
}  // namespace quarrow
