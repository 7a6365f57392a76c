/*
 * Turns a request path into a mapping key and a relative path, and provides text-only helpers for
 * joining and comparing file paths. ParseMediaRequestPath checks the token first, then splits off
 * the key, decodes the rest once and hands the decoded bytes to IsAcceptableRelativePath. The
 * functions share no state and never touch the file system, so links in a path are not resolved
 * here.
 */
#include "host/media_request.h"

#include "base/hex_digit.h"

namespace quarrow::host {
namespace {

// Compares without an early exit, so the time taken does not tell how much
// of a guessed token was right.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Gathers the differing bits of each pair, so one unequal byte leaves diff nonzero to the end.
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
  }
  return diff == 0;
}

}  // namespace

std::string PercentDecode(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // Both digits must lie inside the text: in "%41" i + 2 is 2 and the size 3, which passes,
    // while a final "%4" is copied as it stands.
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      const int high = HexDigitValue(encoded[i + 1]);
      const int low = HexDigitValue(encoded[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += encoded[i];
  }
  return out;
}

bool IsAcceptableRelativePath(std::string_view relativePath) {
  if (relativePath.empty()) return false;
  if (relativePath.find(':') != std::string_view::npos) return false;
  if (relativePath.find('\0') != std::string_view::npos) return false;
  std::size_t segmentStart = 0;
  // The <= lets the empty segment after a trailing '/' be looked at too; the last step sets
  // segmentStart to size + 1, which ends the loop.
  while (segmentStart <= relativePath.size()) {
    std::size_t segmentEnd = relativePath.find('/', segmentStart);
    if (segmentEnd == std::string_view::npos) segmentEnd = relativePath.size();
    if (relativePath.substr(segmentStart, segmentEnd - segmentStart) == "..") return false;
    segmentStart = segmentEnd + 1;
  }
  return true;
}

MediaRequestTarget ParseMediaRequestPath(std::string_view pathAndQuery, std::string_view token) {
  MediaRequestTarget target;
  if (token.empty() || pathAndQuery.empty() || pathAndQuery.front() != '/') return target;
  const std::string_view rest = pathAndQuery.substr(1);
  const std::size_t tokenEnd = rest.find('/');
  if (tokenEnd == std::string_view::npos || !SameSecret(rest.substr(0, tokenEnd), token)) return target;
  const std::string_view afterToken = rest.substr(tokenEnd + 1);
  const std::size_t keyEnd = afterToken.find('/');
  if (keyEnd == std::string_view::npos) return target;
  target.key = std::string(afterToken.substr(0, keyEnd));
  // Decoding has to come before the path check, because "%2e%2e" shows as ".." only afterwards. It
  // happens once: "%252e" yields "%2e".
  target.relativePath = PercentDecode(afterToken.substr(keyEnd + 1));
  // key and relativePath stay filled when this turns out false, so callers must test valid first.
  target.valid = !target.key.empty() && IsAcceptableRelativePath(target.relativePath);
  return target;
}

std::string JoinMediaPath(std::string_view folder, std::string_view relativePath) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += relativePath;
  return path;
}

bool IsWithinFolder(std::string_view path, std::string_view folder) {
  if (folder.empty()) return false;
  if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
  if (path.size() == folder.size() || folder.back() == '/') return true;
  // With folder /media/a, the path /media/ab has 'b' at index 8 and fails. Equal lengths returned
  // above, so the index is in range.
  return path[folder.size()] == '/';
}

}  // namespace quarrow::host
