// Content types of media files, chosen by file extension.
#pragma once

#include <string_view>

namespace quarrow::host {

// The type for a file path: the text from the last '.' to the end, with
// ASCII letters lowered, looked up in a fixed table. No '.' or an unknown
// extension gives "application/octet-stream".
std::string_view MediaContentType(std::string_view filePath);

}  // namespace quarrow::host
