/*
 * Turns a printf-style format into a list of pieces and works on that list in both directions.
 * MatchFormat walks the pieces against a finished text and recovers the values by backtracking;
 * FillFormat walks them to put values into a format. SplitFormat serves both, and HasDirective
 * too, so they agree on what counts as a directive.
 */
#include "base/format_match.h"

namespace quarrow {

namespace {

enum class PieceKind { Literal, Number, String };

struct Piece {
  PieceKind kind;
  std::string literal;
};

// Splits a format into literals and directives; an unknown directive stays
// literal text.
std::vector<Piece> SplitFormat(std::string_view format) {
  std::vector<Piece> pieces;
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) pieces.push_back({PieceKind::Literal, std::move(literal)});
    // A moved-from string has an unspecified value, so it is cleared before collecting goes on.
    literal.clear();
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      literal += format[i];
      continue;
    }
    std::size_t at = i + 1;
    if (format[at] == '%') {
      literal += '%';
      i = at;
      continue;
    }
    // The length letter is stepped over and leaves no trace in the piece, so %ls gives the same
    // piece as %s.
    if (format[at] == 'l' && at + 1 < format.size()) ++at;
    const char conversion = format[at];
    if (conversion == 'd' || conversion == 'u') {
      flush();
      pieces.push_back({PieceKind::Number, {}});
      i = at;
    } else if (conversion == 's') {
      flush();
      pieces.push_back({PieceKind::String, {}});
      i = at;
    } else {
      // Only the percent sign is taken here; the loop then reads what follows as ordinary text, so
      // "%x" stays "%x".
      literal += format[i];
    }
  }
  flush();
  return pieces;
}

bool IsNumber(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Matches pieces[from..] against text, collecting the values; tries every
// end of a value, shortest first, so a literal that also occurs inside a
// value (a path holding "）") does not end it too early.
bool MatchFrom(const std::vector<Piece>& pieces, std::size_t from, std::string_view text,
               std::vector<std::string>& values) {
  if (from == pieces.size()) return text.empty();
  const Piece& piece = pieces[from];
  if (piece.kind == PieceKind::Literal) {
    if (text.substr(0, piece.literal.size()) != piece.literal) return false;
    return MatchFrom(pieces, from + 1, text.substr(piece.literal.size()), values);
  }
  for (std::size_t length = 0; length <= text.size(); ++length) {
    const std::string_view value = text.substr(0, length);
    if (piece.kind == PieceKind::Number && !IsNumber(value)) {
      // An empty prefix or a lone minus can still grow into a number. After any other mismatch the
      // search ends, since longer prefixes keep the same bad character, as the "a" in "12a".
      if (length == 0 || (length == 1 && value == "-")) continue;
      return false;
    }
    // The value is pushed before the rest is tried and popped when that fails, so values holds
    // just the current attempt. For "(%s)" and "(a)b)" the tries "", "a" and "a)" fail, then "a)b"
    // fits.
    values.emplace_back(value);
    if (MatchFrom(pieces, from + 1, text.substr(length), values)) return true;
    values.pop_back();
  }
  return false;
}

}  // namespace

std::optional<std::vector<std::string>> MatchFormat(std::string_view format, std::string_view text) {
  std::vector<std::string> values;
  if (!MatchFrom(SplitFormat(format), 0, text, values)) return std::nullopt;
  return values;
}

std::string FillFormat(std::string_view format, const std::vector<std::string>& values) {
  std::string out;
  std::size_t next = 0;
  for (const Piece& piece : SplitFormat(format)) {
    if (piece.kind == PieceKind::Literal) {
      out += piece.literal;
    } else if (next < values.size()) {
      out += values[next++];
    } else {
      ++next;
    }
  }
  return out;
}

bool HasDirective(std::string_view format) {
  for (const Piece& piece : SplitFormat(format)) {
    if (piece.kind != PieceKind::Literal) return true;
  }
  return false;
}

}  // namespace quarrow
