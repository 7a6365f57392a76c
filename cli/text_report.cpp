#include "cli/text_report.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/messages.h"
#include "cli/control_escape.h"
#include "base/format_text.h"
#include "engine/hold_text.h"
#include "engine/process_facts.h"
#include "platform/usage_flavour.h"

namespace quarrow::cli {

namespace {

constexpr std::size_t kLineUnits = 512;
constexpr std::size_t kOwnersLineUnits = 128;
constexpr std::size_t kPieceBytes = 64 * 1024;

void AppendDecimal(std::string& out, int32_t value) {
  char digits[16];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Every field of a record is already cut to its own capacity, so no line
// of the block can reach the line limit: the block is appended as it is,
// which keeps reports of thousands of records cheap. The fields that come
// from outside (names, paths, the service) go through AppendShown.

// Said whenever some process could not be looked into, so that neither
// "无" nor a list reads as complete when it may not be.
void AppendCoverageNote(std::string& out, const QueryStats& stats) {
  if (stats.uninspected <= 0) return;
  AppendFormatText(out, kLineUnits, messages::ReportCoverageNote(), {stats.uninspected});
}

// After the lines of a holder that scripts already parse: how it holds, and
// its locks.
void AppendHowLine(std::string& out, const LockOwner& o) {
  out += "    ";
  out += messages::ReportHowLabel();
  std::string how = HowDetailText(o);
  if (how.empty()) how = messages::Unknown();
  for (std::size_t at = how.find('\n'); at != std::string::npos; at = how.find('\n', at)) {
    how.replace(at, 1, messages::LockSeparator());
  }
  out += how;
  if (!o.locks.empty()) {
    out += "    ";
    out += LockText(o);
  }
  out += "\n";
}

// The access labels of a record ("读|写") in the reader's language.
std::string TranslatedAccess(std::string_view access) {
  std::string out;
  while (true) {
    const auto bar = access.find('|');
    out += messages::Translated(access.substr(0, bar));
    if (bar == std::string_view::npos) return out;
    out += '|';
    access.remove_prefix(bar + 1);
  }
}

void AppendOwnerBlock(std::string& out, int32_t number, const LockOwner& o, const LocalTimeTexts& startTimes,
                      const platform::ReportFlavour& flavour) {
  out += "\n[";
  AppendDecimal(out, number);
  out += "] ";
  AppendShown(out, o.name.empty() ? std::string_view(messages::ReportUnknownProcess()) : std::string_view(o.name));
  out += "  (PID ";
  AppendDecimal(out, static_cast<int32_t>(o.pid));
  out += ")\n    ";
  out += messages::ReportObjectLabel();
  if (o.file) AppendShown(out, *o.file);
  out += "\n    ";
  out += messages::ReportTypeLabel();
  out += messages::Translated(AppTypeLabel(o.appType));
  out += "    ";
  out += messages::ReportRestartableLabel();
  out += o.restartable ? messages::Yes() : messages::No();
  out += "\n    ";
  out += messages::ReportStartedLabel();
  const std::string& started = startTimes.Converted(o.startTime);
  out += started.empty() ? std::string_view(messages::Unknown()) : std::string_view(started);
  out += "\n    ";
  out += messages::ReportPathLabel();
  AppendShown(out, o.exe ? std::string_view(*o.exe) : std::string_view(messages::ReportUnreadable()));
  out += "\n    ";
  out += messages::ReportSourceLabel();
  out += messages::Translated(flavour.documentSourceNames ? SourceJsonValue(o.sources) : SourceLabel(o.sources));
  if ((o.sources & kSourceHandleView) != 0) {
    out += "    ";
    out += messages::ReportHandleLabel();
    out += o.handleType.empty() ? std::string_view("File") : std::string_view(o.handleType);
    out += " / ";
    out += o.access.empty() ? std::string(messages::Unknown()) : TranslatedAccess(o.access);
    out += " (";
    AppendDecimal(out, o.handleCount);
    out += messages::ReportHandleCountEnd();
  }
  if (!o.service.empty()) {
    out += "    ";
    out += messages::ReportServiceLabel();
    AppendShown(out, o.service.str());
  }
  out += "\n";
  if (flavour.howLine) AppendHowLine(out, o);
}

// The blocks of records [from, to), numbered from firstNumber on.
void AppendOwnerBlocks(std::string& out, const OwnerList& owners, int32_t from, int32_t to, int32_t firstNumber,
                       const LocalTimeTexts& startTimes, const platform::ReportFlavour& flavour) {
  int32_t number = firstNumber;
  for (int32_t i = from; i < to; ++i) {
    const LockOwner* o = OwnerAt(owners, i);
    if (o != nullptr) AppendOwnerBlock(out, number++, *o, startTimes, flavour);
  }
}

// A report of thousands of records is formatted in slices on a few threads
// at a time; each round's slices are handed on in order before the next
// round starts, so only a round's text is held at once.
constexpr int32_t kRecordsPerSlice = 512;
constexpr std::size_t kSlicesPerRound = 8;

struct Slice {
  int32_t from = 0;
  int32_t to = 0;
  int32_t firstNumber = 0;
  std::string text;
  bool done = false;
};

// Reads only: the time texts are converted before the slices start, since
// each conversion takes the C library's time zone lock.
void FormatSlice(Slice& slice, const OwnerList& owners, const LocalTimeTexts& startTimes,
                 const platform::ReportFlavour& flavour) noexcept {
  try {
    slice.text.reserve(static_cast<std::size_t>(slice.to - slice.from) * 512);
    AppendOwnerBlocks(slice.text, owners, slice.from, slice.to, slice.firstNumber, startTimes, flavour);
    slice.done = true;
  } catch (...) {
    slice.text.clear();  // formatted again on the calling thread
  }
}

void EmitOwnerBlocks(std::string& out, const OwnerList& owners, const platform::ReportFlavour& flavour,
                     const std::function<void(std::string_view)>& emit) {
  const int32_t count = owners.count();
  LocalTimeTexts startTimes;
  for (int32_t i = 0; i < count; ++i) {
    if (const LockOwner* o = OwnerAt(owners, i)) startTimes.For(o->startTime);
  }
  if (count <= kRecordsPerSlice) {
    AppendOwnerBlocks(out, owners, 0, count, 1, startTimes, flavour);
    return;
  }
  emit(out);
  out.clear();
  int32_t number = 1;
  for (int32_t roundFrom = 0; roundFrom < count;) {
    std::vector<Slice> slices;
    for (int32_t from = roundFrom; from < count && slices.size() < kSlicesPerRound; from += kRecordsPerSlice) {
      Slice& slice = slices.emplace_back();
      slice.from = from;
      slice.to = std::min(count, from + kRecordsPerSlice);
      slice.firstNumber = number;
      for (int32_t i = slice.from; i < slice.to; ++i) number += OwnerAt(owners, i) != nullptr ? 1 : 0;
    }
    roundFrom = slices.back().to;
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < slices.size(); ++i) {
      try {
        helpers.emplace_back(FormatSlice, std::ref(slices[i]), std::cref(owners), std::cref(startTimes),
                             std::cref(flavour));
      } catch (const std::system_error&) {
        break;  // the slices without a thread are formatted below
      }
    }
    FormatSlice(slices[0], owners, startTimes, flavour);
    for (auto& helper : helpers) helper.join();
    for (Slice& slice : slices) {
      if (!slice.done)
        AppendOwnerBlocks(slice.text, owners, slice.from, slice.to, slice.firstNumber, startTimes, flavour);
      emit(slice.text);
    }
  }
}

}  // namespace

int32_t DistinctPidCount(const OwnerList& owners) {
  std::unordered_set<uint32_t> seen;
  for (int32_t i = 0; i < owners.count(); ++i) {
    const LockOwner* o = OwnerAt(owners, i);
    if (o != nullptr) seen.insert(o->pid);
  }
  return static_cast<int32_t>(seen.size());
}

std::string QueryReportText(const QueryReport& r) {
  std::string whole;
  EmitQueryReport(r, [&whole](std::string_view piece) { whole += piece; });
  return whole;
}

void EmitQueryReport(const QueryReport& r, const std::function<void(std::string_view)>& emit) {
  static const OwnerList kNoOwners;
  static const QueryStats kNoStats;
  const OwnerList& owners = r.owners ? *r.owners : kNoOwners;
  const QueryStats& stats = r.stats ? *r.stats : kNoStats;
  const platform::ReportFlavour flavour = platform::QueryReportFlavour();
  std::string out;
  out.reserve(kPieceBytes + 4096);
  if (r.targetPaths) {
    for (const auto& path : *r.targetPaths) {
      out += messages::ReportPathLabel();
      AppendShown(out, path);
      out += "\n";
    }
  }
  if (r.failureMessages) {
    for (const auto& failure : *r.failureMessages) {
      out += messages::ErrorPrefix();
      AppendShown(out, messages::Translated(failure));
      out += "\n";
    }
  }
  if (!r.ok) {
    out += messages::ErrorPrefix();
    AppendShown(out, messages::Translated(r.message));
    out += "\n";
  } else if (owners.count() > 0) {
    AppendFormatText(out, kOwnersLineUnits, messages::ReportOwnersLine(), {DistinctPidCount(owners), owners.count()});
    AppendCoverageNote(out, stats);
    EmitOwnerBlocks(out, owners, flavour, emit);
  } else {
    out += messages::ReportNoOwners();
    AppendCoverageNote(out, stats);
  }
  AppendFormatText(out, kLineUnits, flavour.timingLine, {r.totalMs, stats.rmMs, stats.handleMs});
  if (r.includeHandles) {
    AppendFormatText(out, kLineUnits, messages::ReportHandleStatsLine(),
                      {stats.handlesTotal, stats.fileHandles, stats.probed, stats.matched, stats.accessDenied,
                       stats.timedOut ? messages::ReportHandleScanTimedOut() : ""});
    if (stats.unavailable) out += flavour.viewsUnavailableLine;
  }
  emit(out);
}

}  // namespace quarrow::cli
