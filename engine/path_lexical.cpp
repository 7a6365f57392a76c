/*
 * Trims typed or pasted paths and makes relative ones absolute by text work alone. TrimQueryInput
 * returns a view into its input, which must outlive the result; JoinToDirectory returns a string
 * of its own.
 */
#include "engine/path_lexical.h"

namespace quarrow {

namespace {

bool IsTrimmed(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

std::string_view TrimQueryInput(std::string_view input) {
  while (!input.empty() && IsTrimmed(input.front())) input.remove_prefix(1);
  while (!input.empty() && IsTrimmed(input.back())) input.remove_suffix(1);
  // The size test keeps a lone quote, which is both front and back. Blanks inside the quotes are
  // kept.
  if (input.size() >= 2 && input.front() == '"' && input.back() == '"') {
    input.remove_prefix(1);
    input.remove_suffix(1);
  }
  return input;
}

std::string JoinToDirectory(std::string_view cwd, std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string out(cwd);
  // A cwd of "/" gets no second slash: "a" becomes "/a".
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(path);
  return out;
}

}  // namespace quarrow
