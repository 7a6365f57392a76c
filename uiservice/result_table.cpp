/*
 * Lays the owners out as tab-separated text, one row for each filled slot. The cells are appended
 * in a fixed order that has to match the header texts, with the how column last in both. Names,
 * paths and other free text go through AppendCell, so their characters cannot break the grid.
 */
#include "uiservice/result_table.h"

#include "base/messages.h"
#include "engine/hold_text.h"
#include "engine/process_facts.h"
#include "uiservice/json_out.h"

namespace quarrow::ui {

namespace {

void AppendCell(std::string& table, std::string_view cell) {
  // A quote matters only at the front: a"b is written as it is, while "a" becomes """a""". Once a
  // cell is quoted for any reason, all its inner quotes are doubled.
  const bool needsQuotes =
      cell.find_first_of("\t\r\n") != std::string_view::npos || (!cell.empty() && cell.front() == '"');
  if (!needsQuotes) {
    table += cell;
    return;
  }
  table += '"';
  for (const char c : cell) {
    if (c == '"') table += '"';
    table += c;
  }
  table += '"';
}

// The window's "方式" column: the short text, then the locks.
std::string HowCell(const LockOwner& owner) {
  std::string cell = HowShortText(owner);
  const std::string locks = LockText(owner);
  // The dot is added only between two non-empty parts, so a lock without a short text stands
  // alone.
  if (!locks.empty()) cell += (cell.empty() ? "" : " · ") + locks;
  return cell;
}

}  // namespace

std::string ResultTableText(const OwnerList& owners) {
  std::string table(messages::ResultTableHeader());
  // Drops a line end that the header text may carry, so the how heading joins the same line.
  if (!table.empty() && table.back() == '\n') table.pop_back();
  table += '\t';
  table += messages::ResultTableHowHeader();
  table += '\n';
  LocalTimeTexts startTimes;
  for (int32_t i = 0; i < owners.count(); ++i) {
    const LockOwner* o = OwnerAt(owners, i);
    if (o == nullptr) continue;
    const std::string& startTime = startTimes.For(o->startTime);
    std::string handleCell;
    // Only owners seen through the handle view get this cell; for others it stays empty. If both
    // type and access are empty, the cell is "File / " and the unknown text.
    if ((o->sources & kSourceHandleView) != 0) {
      handleCell = o->handleType.empty() ? std::string("File") : o->handleType.str();
      handleCell += " / ";
      handleCell += o->access.empty() ? std::string(messages::Unknown()) : o->access.str();
    }
    AppendCell(table, o->file ? std::string_view(*o->file) : std::string_view());
    table += '\t';
    // A missing name gets a readable placeholder here, whereas the JSON reply sends it as an empty
    // string. A missing file or exe stays an empty cell.
    AppendCell(table,
               o->name.empty() ? std::string_view(messages::ResultTableUnknownName()) : std::string_view(o->name));
    table += '\t';
    table += ReplyNumber(o->pid);
    table += '\t';
    AppendCell(table, AppTypeLabel(o->appType));
    table += '\t';
    table += o->restartable ? messages::Yes() : messages::No();
    table += '\t';
    AppendCell(table, startTime.empty() ? std::string_view(messages::Unknown()) : std::string_view(startTime));
    table += '\t';
    AppendCell(table, handleCell);
    table += '\t';
    AppendCell(table, SourceLabel(o->sources));
    table += '\t';
    AppendCell(table, o->exe ? std::string_view(*o->exe) : std::string_view());
    table += '\t';
    AppendCell(table, HowCell(*o));
    table += '\n';
  }
  return table;
}

}  // namespace quarrow::ui
