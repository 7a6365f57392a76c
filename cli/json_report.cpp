/*
 * Builds the JSON documents for queries, kills and stepwise ends by appending to a string, with
 * keys as literal text and string values passing through one escaping helper. A query document is
 * made of a head, the owner records and a tail with statistics and failures. A short list goes out
 * as one piece; a longer one is emitted as head, record slices and tail, which together form a
 * single document. Start times and, for long lists, the repeated texts are prepared before the
 * first record, because the record writers only read them.
 */
#include "cli/json_report.h"

#include <algorithm>
#include <array>
#include <string>

#include "cli/owner_slices.h"
#include "engine/hold_text.h"
#include "engine/process_facts.h"
#include "base/json_escape.h"
#include "platform/scan_road.h"

namespace quarrow::cli {

namespace {

constexpr std::size_t kOwnerBytes = 400;  // room for a usual record

// A JSON string literal. A byte that is not valid UTF-8 is written as the
// escape of its surrogate (\udc80..\udcff): plain ASCII, accepted by JSON
// parsers, and the usual "surrogate escape" convention that maps back to
// the original byte.
void AppendString(std::string& out, std::string_view utf8) {
  out += '"';
  AppendJsonEscaped(out, utf8, {JsonControlRule::ShortOrLowerHex, JsonBeyondAsciiRule::EscapeStrayBytes});
  out += '"';
}

void AppendSigned(std::string& out, int64_t value) { out += std::to_string(value); }
void AppendUnsigned(std::string& out, uint32_t value) { out += std::to_string(value); }
void AppendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

// Writes an array of strings; an empty list becomes [], so the member is present with the same
// type in each record.
void AppendWords(std::string& out, const std::vector<std::string_view>& words) {
  out += '[';
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ',';
    AppendString(out, words[i]);
  }
  out += ']';
}

// The texts each record picks from a few, made once for a long document:
// kinds, sources, the ways of holding and the kinds of mapping, each
// already a JSON value. A short document, or a value that is none of
// these, is written as it comes.
class DocumentTexts {
 public:
  // Each table is filled by the same functions the untabled path calls, so a record reads the same
  // whether or not the tables are in use. Without tabling the strings stay empty and must not be
  // read, which is why each lookup tests tabled_ first.
  explicit DocumentTexts(bool tabled) : tabled_(tabled) {
    if (!tabled) return;
    for (std::size_t i = 0; i < kTypes.size(); ++i) AppendString(appTypes_[i], AppTypeLabel(kTypes[i]));
    for (uint32_t bits = 0; bits < sources_.size(); ++bits) AppendString(sources_[bits], SourceJsonValue(bits));
    for (uint32_t ways = 0; ways < how_.size(); ++ways) AppendWords(how_[ways], HowWords(ways));
    for (uint32_t kinds = 0; kinds < mapKinds_.size(); ++kinds) {
      // The index packs two facts: the lowest bit says whether the image is held, the bits above
      // it are mapKinds. Index 5 stands for mapKinds 2 with the image held. AppendMapKinds must
      // pack its index in the same way.
      LockOwner owner;
      owner.mapKinds = kinds >> 1;
      owner.ways = (kinds & 1) != 0 ? kHeldAsExe : 0;
      AppendWords(mapKinds_[kinds], MapKindWords(owner));
    }
  }

  void AppendAppType(std::string& out, int32_t appType) const {
    // The position in kTypes is also the position in appTypes_. A type that is not listed still
    // gets its label, made on the spot.
    const auto known = std::find(kTypes.begin(), kTypes.end(), appType);
    if (tabled_ && known != kTypes.end()) out += appTypes_[static_cast<std::size_t>(known - kTypes.begin())];
    else AppendString(out, AppTypeLabel(appType));
  }
  void AppendSource(std::string& out, uint32_t sources) const {
    if (tabled_ && sources < sources_.size()) out += sources_[sources];
    else AppendString(out, SourceJsonValue(sources));
  }
  void AppendHow(std::string& out, uint32_t ways) const {
    // The bound check keeps a value with a bit beyond the seven known ones out of the table; it is
    // then turned into words directly.
    if (tabled_ && ways < how_.size()) out += how_[ways];
    else AppendWords(out, HowWords(ways));
  }
  void AppendMapKinds(std::string& out, const LockOwner& owner) const {
    // Reverses the unpacking in the constructor: mapKinds 2 with the image held gives 2 * 2 + 1 =
    // 5. Other bits of ways do not matter here.
    const uint32_t kinds = owner.mapKinds << 1 | ((owner.ways & kHeldAsExe) != 0 ? 1 : 0);
    if (tabled_ && kinds < mapKinds_.size()) out += mapKinds_[kinds];
    else AppendWords(out, MapKindWords(owner));
  }

 private:
  // Its length must stay equal to that of appTypes_, since the constructor fills one entry there
  // for each type listed here.
  static constexpr std::array<int32_t, 9> kTypes{kAppUnknown, kAppMainWindow,   kAppOtherWindow,
                                                 kAppService, kAppExplorer,     kAppConsole,
                                                 kAppCritical, kAppTypeOrdinary, kAppTypeSystemOrService};
  bool tabled_;
  std::array<std::string, 9> appTypes_;
  std::array<std::string, 4> sources_;    // by the two view bits
  std::array<std::string, 128> how_;      // by every mix of the seven ways
  std::array<std::string, 8> mapKinds_;   // by the two mapping bits and whether the image is held
};

// How the owner holds the object and its locks. Appended after every older
// member, so scripts that read members by position keep working.
void AppendHowMembers(std::string& out, const LockOwner& owner, const DocumentTexts& texts) {
  out += ",\"how\":";
  texts.AppendHow(out, owner.ways);
  out += ",\"fds\":[";
  for (std::size_t i = 0; i < owner.descriptors.size(); ++i) {
    if (i > 0) out += ',';
    AppendSigned(out, owner.descriptors[i].fd);
  }
  // fds and fdModes run in parallel: both loops walk the descriptors in the same order, so entry i
  // of one belongs to entry i of the other.
  out += "],\"fdModes\":[";
  for (std::size_t i = 0; i < owner.descriptors.size(); ++i) {
    if (i > 0) out += ',';
    AppendString(out, DescriptorModeWord(owner.descriptors[i].mode));
  }
  out += "],\"mmap\":";
  texts.AppendMapKinds(out, owner);
  out += ",\"locks\":[";
  for (std::size_t i = 0; i < owner.locks.size(); ++i) {
    const HeldLock& lock = owner.locks[i];
    out += i > 0 ? ",{\"type\":" : "{\"type\":";
    AppendString(out, LockKindWord(lock.kind));
    out += ",\"mode\":";
    AppendString(out, lock.write ? "write" : "read");
    out += ",\"start\":";
    out += std::to_string(lock.start);
    out += ",\"end\":";
    // A lock without an end is written as null, not as a number a reader could take for an offset.
    // The explicit std::string gives both branches the same type.
    out += lock.end ? std::to_string(*lock.end) : std::string("null");
    out += '}';
  }
  out += "],\"unit\":";
  AppendString(out, ServiceUnit(owner));
}

// Writes one record without a comma around it; AppendOwners places those. A missing file or exe
// becomes an empty string, so the members are the same in every record. The start time must
// already have been converted, as it is only looked up here.
void AppendOwner(std::string& out, const LockOwner& owner, const LocalTimeTexts& startTimes,
                 const DocumentTexts& texts) {
  out += "{\"file\":";
  AppendString(out, owner.file ? std::string_view(*owner.file) : std::string_view());
  out += ",\"pid\":";
  AppendUnsigned(out, owner.pid);
  out += ",\"name\":";
  AppendString(out, owner.name);
  out += ",\"exe\":";
  AppendString(out, owner.exe ? std::string_view(*owner.exe) : std::string_view());
  out += ",\"appType\":";
  texts.AppendAppType(out, owner.appType);
  out += ",\"restartable\":";
  AppendBool(out, owner.restartable);
  out += ",\"startTime\":";
  AppendString(out, startTimes.Converted(owner.startTime));
  out += ",\"source\":";
  texts.AppendSource(out, owner.sources);
  out += ",\"handleType\":";
  AppendString(out, owner.handleType);
  out += ",\"access\":";
  AppendString(out, owner.access);
  out += ",\"handles\":";
  AppendSigned(out, owner.handleCount);
  out += ",\"service\":";
  AppendString(out, owner.service);
  AppendHowMembers(out, owner, texts);
  out += '}';
}

// The records [from, to) of the owners array, each after a comma but the
// array's first (number 1).
void AppendOwners(std::string& out, const OwnerList& owners, int32_t from, int32_t to, int32_t firstNumber,
                  const LocalTimeTexts& startTimes, const DocumentTexts& texts) {
  constexpr int32_t kAhead = 8;
  int32_t number = firstNumber;
  for (int32_t i = from; i < to; ++i) {
    // Asks for the record eight places ahead while this one is written; the bound keeps the
    // request inside the slice.
    if (i + kAhead < to) PrefetchOwner(owners, i + kAhead);
    const LockOwner* owner = OwnerAt(owners, i);
    // An empty slot is skipped before number is raised, so it leaves no stray comma behind.
    if (owner == nullptr) continue;
    // With firstNumber 1 the first record compares 1 > 1 and gets no comma, the next compares 2 >
    // 1 and does. A slice starting at number 5 opens with a comma, which joins it to the slice
    // before.
    if (number++ > 1) out += ',';
    AppendOwner(out, *owner, startTimes, texts);
  }
}

}  // namespace

void EmitQueryDocument(int exitCode, const std::vector<std::string>& paths, const OwnerList& owners,
                       const QueryStats& stats, uint32_t totalMs, std::string_view error,
                       const std::vector<PathFailure>* failures, const std::function<void(std::string_view)>& emit) {
  std::string out = "{\"tool\":\"Orvanta\",\"exitCode\":";
  AppendSigned(out, exitCode);
  out += ",\"paths\":[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += ',';
    AppendString(out, paths[i]);
  }
  out += "],\"ownerCount\":";
  AppendSigned(out, owners.count());
  out += ",\"owners\":[";
  // The time texts are converted first and only read while the records
  // are written, on several threads for a long list.
  LocalTimeTexts startTimes;
  for (const auto& owner : owners.items()) {
    if (owner) startTimes.For(owner->startTime);
  }
  // The tables are built under the same condition that selects slices below, so a short list does
  // not pay for filling some 150 strings.
  const DocumentTexts texts(owners.count() > kRecordsPerSlice);
  if (owners.count() <= kRecordsPerSlice) {
    AppendOwners(out, owners, 0, owners.count(), 1, startTimes, texts);
  } else {
    emit(out);
    // The head has been emitted, so the string must be emptied: it is used again for the tail and
    // would otherwise send the head twice.
    out.clear();
    EmitOwnersInSlices(
        owners, kOwnerBytes,
        [&](int32_t from, int32_t to, int32_t firstNumber, std::string& text) {
          AppendOwners(text, owners, from, to, firstNumber, startTimes, texts);
        },
        emit);
  }
  out += "],\"stats\":{\"rmMs\":";
  AppendUnsigned(out, stats.rmMs);
  out += ",\"handleMs\":";
  AppendUnsigned(out, stats.handleMs);
  out += ",\"handlesTotal\":";
  AppendSigned(out, stats.handlesTotal);
  out += ",\"fileHandles\":";
  AppendSigned(out, stats.fileHandles);
  out += ",\"probed\":";
  AppendSigned(out, stats.probed);
  out += ",\"matched\":";
  AppendSigned(out, stats.matched);
  out += ",\"accessDenied\":";
  AppendSigned(out, stats.accessDenied);
  out += ",\"timedOut\":";
  AppendBool(out, stats.timedOut);
  out += ",\"unavailable\":";
  AppendBool(out, stats.unavailable);
  out += ",\"totalMs\":";
  AppendUnsigned(out, totalMs);
  out += ",\"uninspected\":";
  AppendSigned(out, stats.uninspected);
  out += ",\"road\":";
  AppendString(out, platform::RoadTakenName());
  out += "},\"error\":";
  AppendString(out, error);
  out += ",\"failures\":[";
  // A null pointer and an empty list both give "failures":[].
  if (failures != nullptr) {
    for (std::size_t i = 0; i < failures->size(); ++i) {
      const PathFailure& failure = (*failures)[i];
      out += i > 0 ? ",{\"path\":" : "{\"path\":";
      AppendString(out, failure.path);
      out += ",\"code\":";
      AppendSigned(out, failure.error);
      out += ",\"message\":";
      AppendString(out, failure.message);
      out += '}';
    }
  }
  out += "]}\n";
  emit(out);
}

// Joins the pieces in the order they are emitted, for callers that want the document as one
// string.
std::string QueryDocument(int exitCode, const std::vector<std::string>& paths, const OwnerList& owners,
                          const QueryStats& stats, uint32_t totalMs, std::string_view error,
                          const std::vector<PathFailure>* failures) {
  std::string whole;
  EmitQueryDocument(exitCode, paths, owners, stats, totalMs, error, failures,
                    [&whole](std::string_view piece) { whole += piece; });
  return whole;
}

std::string TerminationDocument(uint32_t pid, bool ok, std::string_view error) {
  std::string out = "{\"tool\":\"Orvanta\",\"action\":\"kill\",\"pid\":";
  AppendUnsigned(out, pid);
  out += ",\"ok\":";
  AppendBool(out, ok);
  out += ",\"exitCode\":";
  // Derived from ok with the same values as kExitNone and kExitDenied; a change to those codes has
  // to be made here too.
  AppendSigned(out, ok ? 0 : 3);
  out += ",\"error\":";
  AppendString(out, error);
  out += "}\n";
  return out;
}

// The exit code comes from the caller while ok is worked out from the outcome. They agree because
// RunEndFlow derives its code from the same comparison with kEnded.
std::string EndDocument(uint32_t pid, const EndRequest& request, const EndOutcome& outcome, int exitCode) {
  std::string out = "{\"tool\":\"Orvanta\",\"action\":\"end\",\"pid\":";
  AppendUnsigned(out, pid);
  out += ",\"graceMs\":";
  AppendUnsigned(out, request.graceMs);
  out += ",\"force\":";
  AppendBool(out, request.force);
  out += ",\"steps\":[";
  for (std::size_t i = 0; i < outcome.steps.size(); ++i) {
    const EndStep& step = outcome.steps[i];
    if (i > 0) out += ',';
    out += "{\"step\":";
    AppendString(out, EndStepName(step.kind));
    out += ",\"windows\":";
    AppendSigned(out, step.windows);
    out += ",\"waitedMs\":";
    AppendUnsigned(out, step.waitedMs);
    out += ",\"exited\":";
    AppendBool(out, step.exited);
    out += '}';
  }
  out += "],\"outcome\":";
  AppendString(out, EndResultName(outcome.result));
  out += ",\"endedBy\":";
  const EndStep* endedBy = outcome.endedBy();
  // Without a step that ended the process the member is an empty string, not null. This covers
  // both a process that ended before the steps and one that did not end.
  AppendString(out, endedBy != nullptr ? EndStepName(endedBy->kind) : "");
  out += ",\"ok\":";
  AppendBool(out, outcome.result == EndResult::kEnded);
  out += ",\"exitCode\":";
  AppendSigned(out, exitCode);
  out += ",\"error\":";
  AppendString(out, outcome.message);
  out += "}\n";
  return out;
}

}  // namespace quarrow::cli
