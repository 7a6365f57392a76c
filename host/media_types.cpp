/*
 * Maps a file path to a content type by its extension alone; the file is never opened. The lookup
 * lowers the extension and scans a constant table, falling back to a generic binary type.
 */
#include "host/media_types.h"

#include <string>

namespace quarrow::host {
namespace {

struct TypeEntry {
  std::string_view extension;
  std::string_view type;
};

// Extensions need the leading dot and lower case, because the lookup compares them with already
// lowered text.
constexpr TypeEntry kTypes[] = {
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".bmp", "image/bmp"},
    {".webp", "image/webp"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".ico", "image/x-icon"},
    {".svg", "image/svg+xml"},
    {".mp4", "video/mp4"},
    {".m4v", "video/mp4"},
    {".mov", "video/quicktime"},
    {".webm", "video/webm"},
    {".mkv", "video/x-matroska"},
    {".avi", "video/x-msvideo"},
    {".wmv", "video/x-ms-wmv"},
    {".flv", "video/x-flv"},
    {".ts", "video/mp2t"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".flac", "audio/flac"},
    {".aac", "audio/aac"},
    {".m4a", "audio/aac"},
    {".ogg", "audio/ogg"},
    {".wma", "audio/x-ms-wma"},
};

}  // namespace

// The last dot is sought in the whole path, so "dir.v2/readme" yields ".v2/readme" and gets the
// default. "Clip.MP4" becomes ".mp4" and gives "video/mp4". Returned views refer to string
// literals and stay valid throughout the program.
std::string_view MediaContentType(std::string_view filePath) {
  constexpr std::string_view kDefault = "application/octet-stream";
  const std::size_t dot = filePath.rfind('.');
  if (dot == std::string_view::npos) return kDefault;
  std::string ext(filePath.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const TypeEntry& entry : kTypes) {
    if (entry.extension == ext) return entry.type;
  }
  return kDefault;
}

}  // namespace quarrow::host
