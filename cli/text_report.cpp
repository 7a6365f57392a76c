#include "cli/text_report.h"

#include <array>
#include <charconv>
#include <unordered_set>
#include <vector>

#include "base/messages.h"
#include "cli/control_escape.h"
#include "cli/owner_slices.h"
#include "base/format_text.h"
#include "engine/hold_text.h"
#include "engine/process_facts.h"
#include "platform/usage_flavour.h"

namespace quarrow::cli {

namespace {

constexpr std::size_t kLineUnits = 512;
constexpr std::size_t kOwnersLineUnits = 128;
constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr std::size_t kBlockBytes = 320;  // room for a usual record's block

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
  const std::size_t start = out.size();
  const std::string_view separator = messages::LockSeparator();
  AppendHowDetailText(out, o, separator);
  if (out.size() == start) out += messages::Unknown();
  // The ways share the line; a line break inside a text would end it.
  for (std::size_t at = out.find('\n', start); at != std::string::npos; at = out.find('\n', at)) {
    out.replace(at, 1, separator);
  }
  if (!o.locks.empty()) {
    out += "    ";
    out += LockText(o);
  }
  out += "\n";
}

// A recorded text in the reader's language. The records hold Chinese, so
// a Chinese reader's text is appended as it is, with no copy made.
void AppendTranslated(std::string& out, std::string_view recorded, bool chinese) {
  if (chinese) out += recorded;
  else out += messages::Translated(recorded);
}

// The access labels of a record ("读|写") in the reader's language.
void AppendTranslatedAccess(std::string& out, std::string_view access, bool chinese) {
  while (true) {
    const auto bar = access.find('|');
    AppendTranslated(out, access.substr(0, bar), chinese);
    if (bar == std::string_view::npos) return;
    out += '|';
    access.remove_prefix(bar + 1);
  }
}

// The fixed texts of a holder's block in the reader's language, joined
// with the breaks and indents around them: looked up once per report
// rather than once per record.
struct BlockTexts {
  explicit BlockTexts(const platform::ReportFlavour& flavour);

  std::string_view AppType(int32_t appType) const {
    if (appType >= kAppMainWindow && appType <= kAppConsole) return appTypes[static_cast<std::size_t>(appType)];
    if (appType >= kAppCritical && appType <= kAppTypeSystemOrService)
      return appTypes[static_cast<std::size_t>(kAppConsole + 1 + appType - kAppCritical)];
    return appTypes[0];
  }

  bool chinese;
  bool howLine;
  std::string unknownProcess;
  std::string afterPid;  // ")\n    " and the object label
  std::string beforeType;
  std::string beforeRestartable;
  std::string yes;
  std::string no;
  std::string beforeStarted;
  std::string unknown;
  std::string beforePath;
  std::string unreadable;
  std::string beforeSource;
  std::string beforeHandle;
  std::string handleCountEnd;
  std::string beforeService;
  std::array<std::string, 4> sources;    // by the two view bits
  std::array<std::string, 9> appTypes;   // unknown, 1 to 5, then 1000 to 1002
};

BlockTexts::BlockTexts(const platform::ReportFlavour& flavour)
    : chinese(messages::CurrentLanguage() == Language::Chinese),
      howLine(flavour.howLine),
      unknownProcess(messages::ReportUnknownProcess()),
      afterPid(std::string(")\n    ") + messages::ReportObjectLabel()),
      beforeType(std::string("\n    ") + messages::ReportTypeLabel()),
      beforeRestartable(std::string("    ") + messages::ReportRestartableLabel()),
      yes(messages::Yes()),
      no(messages::No()),
      beforeStarted(std::string("\n    ") + messages::ReportStartedLabel()),
      unknown(messages::Unknown()),
      beforePath(std::string("\n    ") + messages::ReportPathLabel()),
      unreadable(messages::ReportUnreadable()),
      beforeSource(std::string("\n    ") + messages::ReportSourceLabel()),
      beforeHandle(std::string("    ") + messages::ReportHandleLabel()),
      handleCountEnd(messages::ReportHandleCountEnd()),
      beforeService(std::string("    ") + messages::ReportServiceLabel()) {
  for (uint32_t bits = 0; bits < sources.size(); ++bits) {
    AppendTranslated(sources[bits], flavour.documentSourceNames ? SourceJsonValue(bits) : SourceLabel(bits), chinese);
  }
  constexpr int32_t kTypes[] = {kAppUnknown, kAppMainWindow, kAppOtherWindow, kAppService, kAppExplorer,
                                kAppConsole, kAppCritical,   kAppTypeOrdinary, kAppTypeSystemOrService};
  for (std::size_t i = 0; i < appTypes.size(); ++i) AppendTranslated(appTypes[i], AppTypeLabel(kTypes[i]), chinese);
}

void AppendOwnerBlock(std::string& out, int32_t number, const LockOwner& o, const LocalTimeTexts& startTimes,
                      const BlockTexts& texts) {
  out += "\n[";
  AppendDecimal(out, number);
  out += "] ";
  AppendShown(out, o.name.empty() ? std::string_view(texts.unknownProcess) : std::string_view(o.name));
  out += "  (PID ";
  AppendDecimal(out, static_cast<int32_t>(o.pid));
  out += texts.afterPid;
  if (o.file) AppendShown(out, *o.file);
  out += texts.beforeType;
  out += texts.AppType(o.appType);
  out += texts.beforeRestartable;
  out += o.restartable ? texts.yes : texts.no;
  out += texts.beforeStarted;
  const std::string& started = startTimes.Converted(o.startTime);
  out += started.empty() ? texts.unknown : started;
  out += texts.beforePath;
  AppendShown(out, o.exe ? std::string_view(*o.exe) : std::string_view(texts.unreadable));
  out += texts.beforeSource;
  out += texts.sources[o.sources & (kSourceRestartManager | kSourceHandleView)];
  if ((o.sources & kSourceHandleView) != 0) {
    out += texts.beforeHandle;
    out += o.handleType.empty() ? std::string_view("File") : std::string_view(o.handleType);
    out += " / ";
    if (o.access.empty()) out += texts.unknown;
    else AppendTranslatedAccess(out, o.access, texts.chinese);
    out += " (";
    AppendDecimal(out, o.handleCount);
    out += texts.handleCountEnd;
  }
  if (!o.service.empty()) {
    out += texts.beforeService;
    AppendShown(out, o.service.str());
  }
  out += "\n";
  if (texts.howLine) AppendHowLine(out, o);
}

// The blocks of records [from, to), numbered from firstNumber on.
void AppendOwnerBlocks(std::string& out, const OwnerList& owners, int32_t from, int32_t to, int32_t firstNumber,
                       const LocalTimeTexts& startTimes, const BlockTexts& texts) {
  constexpr int32_t kAhead = 8;
  int32_t number = firstNumber;
  for (int32_t i = from; i < to; ++i) {
    if (i + kAhead < to) PrefetchOwner(owners, i + kAhead);
    const LockOwner* o = OwnerAt(owners, i);
    if (o != nullptr) AppendOwnerBlock(out, number++, *o, startTimes, texts);
  }
}

// What the report needs of every record before its first block: how many
// processes there are, and each start time as text. One pass serves both,
// since the records lie scattered in memory.
struct ListFacts {
  int32_t processes = 0;
  LocalTimeTexts startTimes;
};

// The distinct PIDs of a list, in an open-addressed table: a volume's tens
// of thousands of records name a few hundred processes.
class PidSet {
 public:
  PidSet() : slots_(512, kNone) {}
  void Insert(uint32_t pid) {
    if (pid == kNone) {
      noneSeen_ = true;
      return;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Slot(pid, mask);; at = (at + 1) & mask) {
      if (slots_[at] == pid) return;
      if (slots_[at] == kNone) {
        slots_[at] = pid;
        if (++count_ * 2 > slots_.size()) Grow();
        return;
      }
    }
  }
  std::size_t size() const { return count_ + (noneSeen_ ? 1 : 0); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;  // marks a free slot; counted aside
  static std::size_t Slot(uint32_t pid, std::size_t mask) { return (pid * 0x9E3779B1u >> 8) & mask; }
  void Grow() {
    std::vector<uint32_t> old(slots_.size() * 2, kNone);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const uint32_t pid : old) {
      if (pid == kNone) continue;
      std::size_t at = Slot(pid, mask);
      while (slots_[at] != kNone) at = (at + 1) & mask;
      slots_[at] = pid;
    }
  }
  std::vector<uint32_t> slots_;
  std::size_t count_ = 0;
  bool noneSeen_ = false;
};

void GatherListFacts(const OwnerList& owners, ListFacts& facts) {
  constexpr std::size_t kAhead = 16;  // records asked for early, to hide the wait for each
  PidSet seen;
  const auto& items = owners.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i + kAhead < items.size()) __builtin_prefetch(items[i + kAhead].get());
    const LockOwner* o = items[i].get();
    if (o == nullptr) continue;
    seen.Insert(o->pid);
    facts.startTimes.For(o->startTime);
  }
  facts.processes = static_cast<int32_t>(seen.size());
}

void EmitOwnerBlocks(std::string& out, const OwnerList& owners, const LocalTimeTexts& startTimes,
                     const platform::ReportFlavour& flavour, const std::function<void(std::string_view)>& emit) {
  const BlockTexts texts(flavour);
  if (owners.count() <= kRecordsPerSlice) {
    AppendOwnerBlocks(out, owners, 0, owners.count(), 1, startTimes, texts);
    return;
  }
  emit(out);
  out.clear();
  // The time texts are converted beforehand and only read here, since each
  // conversion takes the C library's time zone lock.
  EmitOwnersInSlices(
      owners, kBlockBytes,
      [&](int32_t from, int32_t to, int32_t firstNumber, std::string& text) {
        AppendOwnerBlocks(text, owners, from, to, firstNumber, startTimes, texts);
      },
      emit);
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
    ListFacts facts;
    GatherListFacts(owners, facts);
    AppendFormatText(out, kOwnersLineUnits, messages::ReportOwnersLine(), {facts.processes, owners.count()});
    AppendCoverageNote(out, stats);
    EmitOwnerBlocks(out, owners, facts.startTimes, flavour, emit);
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
