#include "cli/json_report.h"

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

void AppendWords(std::string& out, const std::vector<std::string_view>& words) {
  out += '[';
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ',';
    AppendString(out, words[i]);
  }
  out += ']';
}

// How the owner holds the object and its locks. Appended after every older
// member, so scripts that read members by position keep working.
void AppendHowMembers(std::string& out, const LockOwner& owner) {
  out += ",\"how\":";
  AppendWords(out, HowWords(owner.ways));
  std::vector<std::string_view> modes;
  out += ",\"fds\":[";
  for (std::size_t i = 0; i < owner.descriptors.size(); ++i) {
    if (i > 0) out += ',';
    AppendSigned(out, owner.descriptors[i].fd);
    modes.push_back(DescriptorModeWord(owner.descriptors[i].mode));
  }
  out += "],\"fdModes\":";
  AppendWords(out, modes);
  out += ",\"mmap\":";
  AppendWords(out, MapKindWords(owner));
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
    out += lock.end ? std::to_string(*lock.end) : std::string("null");
    out += '}';
  }
  out += "],\"unit\":";
  AppendString(out, ServiceUnit(owner));
}

void AppendOwner(std::string& out, const LockOwner& owner, const LocalTimeTexts& startTimes) {
  out += "{\"file\":";
  AppendString(out, owner.file ? std::string_view(*owner.file) : std::string_view());
  out += ",\"pid\":";
  AppendUnsigned(out, owner.pid);
  out += ",\"name\":";
  AppendString(out, owner.name);
  out += ",\"exe\":";
  AppendString(out, owner.exe ? std::string_view(*owner.exe) : std::string_view());
  out += ",\"appType\":";
  AppendString(out, AppTypeLabel(owner.appType));
  out += ",\"restartable\":";
  AppendBool(out, owner.restartable);
  out += ",\"startTime\":";
  AppendString(out, startTimes.Converted(owner.startTime));
  out += ",\"source\":";
  AppendString(out, SourceJsonValue(owner.sources));
  out += ",\"handleType\":";
  AppendString(out, owner.handleType);
  out += ",\"access\":";
  AppendString(out, owner.access);
  out += ",\"handles\":";
  AppendSigned(out, owner.handleCount);
  out += ",\"service\":";
  AppendString(out, owner.service);
  AppendHowMembers(out, owner);
  out += '}';
}

// The records [from, to) of the owners array, each after a comma but the
// array's first (number 1).
void AppendOwners(std::string& out, const OwnerList& owners, int32_t from, int32_t to, int32_t firstNumber,
                  const LocalTimeTexts& startTimes) {
  constexpr int32_t kAhead = 8;
  int32_t number = firstNumber;
  for (int32_t i = from; i < to; ++i) {
    if (i + kAhead < to) PrefetchOwner(owners, i + kAhead);
    const LockOwner* owner = OwnerAt(owners, i);
    if (owner == nullptr) continue;
    if (number++ > 1) out += ',';
    AppendOwner(out, *owner, startTimes);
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
  if (owners.count() <= kRecordsPerSlice) {
    AppendOwners(out, owners, 0, owners.count(), 1, startTimes);
  } else {
    emit(out);
    out.clear();
    EmitOwnersInSlices(
        owners, kOwnerBytes,
        [&](int32_t from, int32_t to, int32_t firstNumber, std::string& text) {
          AppendOwners(text, owners, from, to, firstNumber, startTimes);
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
  AppendSigned(out, ok ? 0 : 3);
  out += ",\"error\":";
  AppendString(out, error);
  out += "}\n";
  return out;
}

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
