#include "uiservice/query_reply.h"

#include "engine/hold_text.h"
#include "engine/process_facts.h"
#include "uiservice/json_out.h"

namespace quarrow::ui {

namespace {

bool IsPathSeparator(char c) { return c == ';' || c == '\r' || c == '\n'; }
bool IsTrimmed(char c) { return c == ' ' || c == '\t'; }

const char* Bool(bool value) { return value ? "true" : "false"; }

// How the owner holds the object, after the older members (the page reads
// them by name, scripts by position): machine words and numbers for
// scripts, texts for the window's column.
void AddHowMembers(std::string& members, const LockOwner& owner) {
  std::vector<std::string> words;
  for (const std::string_view word : HowWords(owner.ways)) words.emplace_back(word);
  std::string fds = "[";
  for (const HeldDescriptor& held : owner.descriptors) {
    if (fds.size() > 1) fds += ',';
    fds += ReplyNumber(held.fd);
  }
  fds += ']';
  AddMember(members, "how", ReplyStringArray(words));
  AddMember(members, "fds", fds);
  AddMember(members, "howText", QuoteReplyText(HowShortText(owner)));
  AddMember(members, "howDetail", QuoteReplyText(HowDetailText(owner)));
  AddMember(members, "lockText", QuoteReplyText(LockText(owner)));
  AddMember(members, "unit", QuoteReplyText(ServiceUnit(owner)));
}

}  // namespace

void SplitPathList(std::string_view text, std::vector<std::string>& list) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !IsPathSeparator(text[end])) ++end;
    std::string_view piece = text.substr(start, end - start);
    while (!piece.empty() && IsTrimmed(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && IsTrimmed(piece.back())) piece.remove_suffix(1);
    if (!piece.empty()) {
      bool seen = false;
      for (const auto& entry : list) {
        if (SamePath(entry, piece)) {
          seen = true;
          break;
        }
      }
      if (!seen && list.size() < kMaxPathEntries) list.emplace_back(piece);
    }
    start = end + 1;
  }
}

std::string OwnerJson(const LockOwner& owner) {
  LocalTimeTexts startTimes;
  return OwnerJson(owner, startTimes);
}

std::string OwnerJson(const LockOwner& owner, LocalTimeTexts& startTimes) {
  std::string members;
  AddMember(members, "file", QuoteReplyText(owner.file ? std::string_view(*owner.file) : std::string_view()));
  AddMember(members, "pid", ReplyNumber(owner.pid));
  AddMember(members, "name", QuoteReplyText(owner.name.str()));
  AddMember(members, "exe", QuoteReplyText(owner.exe ? std::string_view(*owner.exe) : std::string_view()));
  AddMember(members, "appType", QuoteReplyText(AppTypeLabel(owner.appType)));
  AddMember(members, "restartable", Bool(owner.restartable));
  AddMember(members, "startTime", QuoteReplyText(startTimes.For(owner.startTime)));
  AddMember(members, "source", QuoteReplyText(SourceLabel(owner.sources)));
  AddMember(members, "handleType", QuoteReplyText(owner.handleType.str()));
  AddMember(members, "access", QuoteReplyText(owner.access.str()));
  AddMember(members, "handles", ReplyNumber(owner.handleCount));
  AddMember(members, "service", QuoteReplyText(owner.service.str()));
  AddHowMembers(members, owner);
  return "{" + members + "}";
}

std::string StatsJson(const QueryStats& stats, uint32_t totalMs) {
  std::string members;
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
    if (list.size() > 1) list += ',';
    list += "{" + members + "}";
  }
  return list + "]";
}

std::string ResultPayload(bool has, std::string_view error, const std::vector<std::string>& paths,
                          const OwnerList& owners, const QueryStats& stats, uint32_t totalMs) {
  // Each owner on a line of its own (the only line breaks in the reply):
  // the page reads the first lines and shows them before it reads the rest.
  std::string ownersJson = "[";
  LocalTimeTexts startTimes;
  bool first = true;
  for (int32_t i = 0; i < owners.count(); ++i) {
    const LockOwner* owner = OwnerAt(owners, i);
    if (owner == nullptr) continue;  // empty slots are skipped without a comma
    ownersJson += first ? "\n" : ",\n";
    ownersJson += OwnerJson(*owner, startTimes);
    first = false;
  }
  ownersJson += first ? "]" : "\n]";

  std::string payload;
  AddMember(payload, "has", Bool(has));
  AddMember(payload, "error", QuoteReplyText(error));
  AddMember(payload, "paths", ReplyStringArray(paths));
  AddMember(payload, "owners", ownersJson);
  AddMember(payload, "stats", StatsJson(stats, totalMs));
  AddMember(payload, "ownerCount", ReplyNumber(owners.count()));
  return payload;
}

std::string RefusedPayload(std::string_view error) {
  std::string payload;
  AddMember(payload, "error", QuoteReplyText(error));
  AddMember(payload, "paths", "[]");
  AddMember(payload, "owners", "[]");
  AddMember(payload, "stats", StatsJson(QueryStats{}, 0));
  AddMember(payload, "ownerCount", "0");
  AddMember(payload, "has", "false");
  return payload;
}

}  // namespace quarrow::ui
