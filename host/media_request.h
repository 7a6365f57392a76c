// How a media request's URL path names a file below a mapped folder.
//
// Every media URL has the form /<token>/<key>/<relative path>, where the
// token is the per-run secret of the media host, the key names a mapped
// folder and the relative path is percent-encoded UTF-8 built by the page.
#pragma once

#include <string>
#include <string_view>

namespace quarrow::host {

struct MediaRequestTarget {
  bool valid = false;        // false: answer 404
  std::string key;           // mapping key, still to be looked up
  std::string relativePath;  // decoded bytes, '/' between folder levels
};

// Splits and decodes a request path (with "?" and the query appended when
// the request has one: a '?' in a file name stays part of it). The token is
// compared in constant time. The relative path must pass
// IsAcceptableRelativePath.
MediaRequestTarget ParseMediaRequestPath(std::string_view pathAndQuery, std::string_view token);

// Percent-decoding of a URL part: '%' and two hexadecimal digits (either
// case) become that byte; a '%' without them stays; '+' stays '+'.
std::string PercentDecode(std::string_view encoded);

// The path rules: not empty, no ':' anywhere, no NUL byte, and no ".."
// that is a whole segment. Names that merely contain dots ("a..b", "...")
// are fine.
bool IsAcceptableRelativePath(std::string_view relativePath);

// folder + '/' (unless the folder ends with one) + relative path.
std::string JoinMediaPath(std::string_view folder, std::string_view relativePath);

// True when path is folder itself or lies below it (whole segments only:
// /media/ab is not below /media/a).
bool IsWithinFolder(std::string_view path, std::string_view folder);

}  // namespace quarrow::host
