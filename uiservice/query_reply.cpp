/*
 * Reads the page's path text into a list and writes query results as JSON text. Owner objects are
 * appended straight into the one output string, because a reply may hold many of them. The smaller
 * parts, stats and failures, are built as separate strings and handed to AddMember as finished
 * values. The payload functions give bare members without outer braces, so the caller has to wrap
 * them. One LocalTimeTexts cache is passed down through all the owners of a reply.
 */
#include "uiservice/query_reply.h"

#include "engine/hold_text.h"
#include "engine/process_facts.h"
#include "uiservice/json_out.h"

namespace quarrow::ui {

namespace {

// A blank is not a separator, so a path with inner spaces stays in one piece. CR and LF each
// separate, so a CRLF leaves an empty piece between them, which SplitPathList drops.
bool IsPathSeparator(char c) { return c == ';' || c == '\r' || c == '\n'; }
bool IsTrimmed(char c) { return c == ' ' || c == '\t'; }

const char* Bool(bool value) { return value ? "true" : "false"; }

// Multiplied by the slot count to grow the payload once up front: 3 owners reserve 1680 more
// bytes. It is only a hint, and longer objects still fit because the string grows as usual.
constexpr std::size_t kOwnerJsonBytes = 560;  // room for a usual owner's object

// A member written straight into out: ,"key": and then the value.
void AppendKey(std::string& out, std::string_view key) {
  // The comma is unconditional, so this can only follow a member already written in the same
  // object. The key is not escaped and must be plain text.
  out += ",\"";
  out += key;
  out += "\":";
}

void AppendTextMember(std::string& out, std::string_view key, std::string_view text) {
  AppendKey(out, key);
  out += '"';
  AppendEscapedReplyText(out, text);
  out += '"';
}

void AppendNumberMember(std::string& out, std::string_view key, int64_t value) {
  AppendKey(out, key);
  AppendReplyNumber(out, value);
}

// The view borrows the shared string, so it is valid only while the owner keeps that text. A null
// pointer is written as an empty JSON string, and the member is still present.
std::string_view TextOrEmpty(const SharedText& text) { return text ? std::string_view(*text) : std::string_view(); }

// How the owner holds the object, after the older members (the page reads
// them by name, scripts by position): machine words and numbers for
// scripts, texts for the window's column.
void AppendHowMembers(std::string& out, const LockOwner& owner) {
  AppendKey(out, "how");
  out += '[';
  // The words are walked without an index, so a flag decides on the comma. With no words the
  // member is still written, as an empty array.
  bool first = true;
  for (const std::string_view word : HowWords(owner.ways)) {
    if (!first) out += ',';
    first = false;
    out += '"';
    AppendEscapedReplyText(out, word);
    out += '"';
  }
  out += ']';
  AppendKey(out, "fds");
  out += '[';
  // Descriptors 3 and 7 give [3,7]; an owner without descriptors gives [].
  for (std::size_t i = 0; i < owner.descriptors.size(); ++i) {
    if (i > 0) out += ',';
    AppendReplyNumber(out, owner.descriptors[i].fd);
  }
  out += ']';
  AppendTextMember(out, "howText", HowShortText(owner));
  AppendTextMember(out, "howDetail", HowDetailText(owner));
  AppendTextMember(out, "lockText", LockText(owner));
  AppendTextMember(out, "unit", ServiceUnit(owner));
}

void AppendOwnerJson(std::string& out, const LockOwner& owner, LocalTimeTexts& startTimes) {
  // The first member is written by hand because AppendKey would put a comma right after the brace.
  out += "{\"file\":\"";
  AppendEscapedReplyText(out, TextOrEmpty(owner.file));
  out += '"';
  AppendNumberMember(out, "pid", owner.pid);
  AppendTextMember(out, "name", owner.name);
  AppendTextMember(out, "exe", TextOrEmpty(owner.exe));
  AppendTextMember(out, "appType", AppTypeLabel(owner.appType));
  AppendKey(out, "restartable");
  out += Bool(owner.restartable);
  AppendTextMember(out, "startTime", startTimes.For(owner.startTime));
  AppendTextMember(out, "source", SourceLabel(owner.sources));
  AppendTextMember(out, "handleType", owner.handleType);
  AppendTextMember(out, "access", owner.access);
  AppendNumberMember(out, "handles", owner.handleCount);
  AppendTextMember(out, "service", owner.service);
  AppendHowMembers(out, owner);
  out += '}';
}

}  // namespace

void SplitPathList(std::string_view text, std::vector<std::string>& list) {
  std::size_t start = 0;
  // The bound includes text.size(), where substr is still legal and gives an empty piece. For "a;
  // b\r\n" (6 characters) the pieces start at 0, 2, 5 and 6: "a", "b" after trimming, and two
  // empty ones. Then start becomes 7 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !IsPathSeparator(text[end])) ++end;
    std::string_view piece = text.substr(start, end - start);
    while (!piece.empty() && IsTrimmed(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && IsTrimmed(piece.back())) piece.remove_suffix(1);
    if (!piece.empty()) {
      bool seen = false;
      // The search covers entries that were in the list before this call too, so several texts can
      // be merged into one list without repeats.
      for (const auto& entry : list) {
        if (SamePath(entry, piece)) {
          seen = true;
          break;
        }
      }
      // The limit counts the whole list, not just this call's entries. The piece is copied into a
      // string of its own, so text need not outlive the call.
      if (!seen && list.size() < kMaxPathEntries) list.emplace_back(piece);
    }
    start = end + 1;
  }
}

std::string OwnerJson(const LockOwner& owner) {
  // A cache for this one object only; a caller writing several owners should pass its own to the
  // other overload.
  LocalTimeTexts startTimes;
  return OwnerJson(owner, startTimes);
}

std::string OwnerJson(const LockOwner& owner, LocalTimeTexts& startTimes) {
  std::string out;
  AppendOwnerJson(out, owner, startTimes);
  return out;
}

std::string StatsJson(const QueryStats& stats, uint32_t totalMs) {
  std::string members;
  // AddMember takes the value as finished JSON, so numbers and the words from Bool go in bare,
  // while text must pass through QuoteReplyText first.
  AddMember(members, "rmMs", ReplyNumber(stats.rmMs));
  AddMember(members, "handleMs", ReplyNumber(stats.handleMs));
  AddMember(members, "handlesTotal", ReplyNumber(stats.handlesTotal));
  AddMember(members, "fileHandles", ReplyNumber(stats.fileHandles));
  AddMember(members, "probed", ReplyNumber(stats.probed));
  AddMember(members, "matched", ReplyNumber(stats.matched));
  AddMember(members, "accessDenied", ReplyNumber(stats.accessDenied));
  AddMember(members, "timedOut", Bool(stats.timedOut));
  AddMember(members, "unavailable", Bool(stats.unavailable));
  AddMember(members, "totalMs", ReplyNumber(totalMs));
  AddMember(members, "uninspected", ReplyNumber(stats.uninspected));
  return "{" + members + "}";
}

std::string FailuresJson(const std::vector<PathFailure>& failures) {
  std::string list = "[";
  for (const auto& failure : failures) {
    std::string members;
    AddMember(members, "path", QuoteReplyText(failure.path));
    AddMember(members, "code", ReplyNumber(failure.error));
    AddMember(members, "message", QuoteReplyText(failure.message));
    // The list starts as a single "[", so a size above 1 means an entry is already there. No
    // failures give "[]".
    if (list.size() > 1) list += ',';
    list += "{" + members + "}";
  }
  return list + "]";
}

void AppendResultPayload(std::string& payload, bool has, std::string_view error,
                         const std::vector<std::string>& paths, const OwnerList& owners, const QueryStats& stats,
                         uint32_t totalMs) {
  AddMember(payload, "has", Bool(has));
  AddMember(payload, "error", QuoteReplyText(error));
  AddMember(payload, "paths", ReplyStringArray(paths));
  // This leaves the array open. Until the bracket is closed below, only owner objects may be
  // appended, since another AddMember would land inside the array.
  AddMember(payload, "owners", "[");
  // Each owner on a line of its own (the only line breaks in the reply):
  // the page reads the first lines and shows them before it reads the rest.
  payload.reserve(payload.size() + static_cast<std::size_t>(owners.count()) * kOwnerJsonBytes);
  LocalTimeTexts startTimes;
  // Cleared only after an owner was written, so empty slots at the front cause no leading comma.
  bool first = true;
  for (int32_t i = 0; i < owners.count(); ++i) {
    const LockOwner* owner = OwnerAt(owners, i);
    if (owner == nullptr) continue;  // empty slots are skipped without a comma
    // The comma ends the previous owner's line and the object starts the next one.
    payload += first ? "\n" : ",\n";
    AppendOwnerJson(payload, *owner, startTimes);
    first = false;
  }
  // With no owner written the array stays "[]" on one line; otherwise the closing bracket gets its
  // own line.
  payload += first ? "]" : "\n]";
  AddMember(payload, "stats", StatsJson(stats, totalMs));
  AddMember(payload, "ownerCount", ReplyNumber(owners.count()));
}

std::string ResultPayload(bool has, std::string_view error, const std::vector<std::string>& paths,
                          const OwnerList& owners, const QueryStats& stats, uint32_t totalMs) {
  std::string payload;
  AppendResultPayload(payload, has, error, paths, owners, stats, totalMs);
  return payload;
}

std::string RefusedPayload(std::string_view error) {
  std::string payload;
  // Uses the same member names and value kinds as a normal result, so a reader needs no special
  // case for a refusal.
  AddMember(payload, "error", QuoteReplyText(error));
  AddMember(payload, "paths", "[]");
  AddMember(payload, "owners", "[]");
  AddMember(payload, "stats", StatsJson(QueryStats{}, 0));
  AddMember(payload, "ownerCount", "0");
  AddMember(payload, "has", "false");
  return payload;
}

}  // namespace quarrow::ui
