// The Chinese labels every face shows, the access text of a mask and the
// local start-time text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "engine/owner_model.h"
#include "engine/process_facts.h"

namespace quarrow {
namespace {

TEST(FactsLabels, AppTypeLabels) {
  const struct {
    int32_t appType;
    const char* label;
  } cases[] = {
      {1, "窗口应用"},     {2, "后台窗口应用"},  {3, "系统服务"},      {4, "资源管理器"},
      {5, "控制台应用"},   {1000, "系统关键进程"}, {1001, "普通进程"}, {1002, "系统/服务进程"},
      {0, "未知应用"},     {7, "未知应用"},      {-1, "未知应用"},    {999, "未知应用"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppTypeLabel(c.appType), c.label) << c.appType;
}

TEST(FactsLabels, SourceLabels) {
  EXPECT_EQ(SourceLabel(0), "未知");
  EXPECT_EQ(SourceLabel(kSourceRestartManager), "文件视图");
  EXPECT_EQ(SourceLabel(kSourceHandleView), "句柄视图");
  EXPECT_EQ(SourceLabel(kSourceRestartManager | kSourceHandleView), "文件+句柄");
  // Unknown bits do not change the answer.
  EXPECT_EQ(SourceLabel(4), "未知");
  EXPECT_EQ(SourceLabel(7), "文件+句柄");
}

TEST(FactsLabels, AccessMaskTextFollowsTheFixedOrder) {
  const struct {
    uint32_t mask;
    const char* text;
  } cases[] = {
      {0x120089, "读|同步"},
      {0x12019F, "读|写|追加|改属性|同步"},
      {0x80, "未知"},
      {0, "未知"},
      {0x10000001, "通用全部|读"},
      {0xFFFFFFFF, "通用读|通用写|通用全部|读|写|追加|执行|改属性|删除|同步"},
      {0x20000000, "未知"},  // GENERIC_EXECUTE has no label
      // Masks the handle view derives from open flags.
      {0x1, "读"},
      {0x2, "写"},
      {0x3, "读|写"},
      {0x5, "读|追加"},
      {0x6, "写|追加"},
      {0x7, "读|写|追加"},
  };
  for (const auto& c : cases) EXPECT_EQ(AccessMaskText(c.mask), c.text) << std::hex << c.mask;
}

TEST(FactsLabels, AccessMaskTextStaysWithinCapacity) {
  // Capacity counts UTF-16 units including the terminator; a separator is
  // written only when part of another label fits after it.
  const struct {
    uint32_t mask;
    std::size_t capacity;
    const char* text;
  } cases[] = {
      {0x3, 0, ""},     {0x3, 1, ""},       {0x3, 2, "读"},         {0x3, 3, "读"},
      {0x3, 4, "读|写"}, {0x80000000, 3, "通用"}, {0x80000001, 6, "通用读|读"},
      {0x80, 2, "未"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccessMaskText(c.mask, c.capacity), c.text) << std::hex << c.mask << " cap " << std::dec << c.capacity;
  }
}

// Sets TZ for one test and puts the previous value back.
class FormatLocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // No tzset here on purpose: the routine must notice the change itself.
  static void UseZone(const char* tz) { setenv("TZ", tz, 1); }

 private:
  std::optional<std::string> saved_;
};

constexpr uint64_t k20240305_010702Utc = 133540744220000000ULL;

TEST_F(FormatLocalTimeTest, WritesTheLocalTimeOfTheZoneInForce) {
  UseZone("UTC0");
  EXPECT_EQ(FormatLocalTime(k20240305_010702Utc), "2024-03-05 01:07:02");
  UseZone("CST-8");
  EXPECT_EQ(FormatLocalTime(k20240305_010702Utc), "2024-03-05 09:07:02");
  UseZone("EST5");  // the day before, across midnight
  EXPECT_EQ(FormatLocalTime(k20240305_010702Utc), "2024-03-04 20:07:02");
}

TEST_F(FormatLocalTimeTest, HonoursDaylightSavingRules) {
  // Central European rules: summer time (UTC+2) in July.
  UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(FormatLocalTime(133643088000000000ULL), "2024-07-01 14:00:00");
}

TEST_F(FormatLocalTimeTest, DropsFractionsAndHandlesEdges) {
  UseZone("UTC0");
  EXPECT_EQ(FormatLocalTime(k20240305_010702Utc + 9999999), "2024-03-05 01:07:02");
  // Half a second before 1970 belongs to the last second of 1969.
  EXPECT_EQ(FormatLocalTime(116444735995000000ULL), "1969-12-31 23:59:59");
  EXPECT_EQ(FormatLocalTime(0), "");
  EXPECT_EQ(FormatLocalTime(0x8000000000000000ULL), "");
  EXPECT_EQ(FormatLocalTime(k20240305_010702Utc, 0), "");
  EXPECT_EQ(FormatLocalTime(k20240305_010702Utc, 11), "2024-03-05");
}

// A list's time texts are those FormatLocalTime gives, however many times
// there are and whichever share a second; a time never converted reads "".
TEST_F(FormatLocalTimeTest, ListTextsAreThoseOfEachTime) {
  UseZone("CST-8");
  constexpr uint64_t kTick = 1, kSecond = 10000000;
  std::vector<uint64_t> times{0, 0x8000000000000000ULL, 116444735995000000ULL};
  for (uint64_t i = 0; i < 600; ++i) times.push_back(k20240305_010702Utc + (i % 7) * kSecond + i * 37 * kTick);
  LocalTimeTexts texts;
  for (const uint64_t time : times) EXPECT_EQ(texts.For(time), FormatLocalTime(time)) << time;
  for (const uint64_t time : times) EXPECT_EQ(texts.Converted(time), FormatLocalTime(time)) << time;
  EXPECT_EQ(texts.Converted(k20240305_010702Utc + 1), "");
}

}  // namespace
}  // namespace quarrow
