#include "engine/error_codes.h"
#include "engine/format_text.h"
#include "engine/path_lexical.h"
#include "engine/query_run.h"
#include "engine/text_utf16.h"
#include "platform/fs.h"

namespace quarrow {

namespace {

ResolvedPath Fail(int error, std::string message, std::size_t messageCapacity) {
  ResolvedPath r;
  r.error = error;
  r.message = text::CutUtf16(message, messageCapacity == 0 ? 0 : messageCapacity - 1);
  return r;
}

}  // namespace

ResolvedPath ResolveQueryPath(std::string_view input, std::size_t fullPathCapacity, std::size_t messageCapacity) {
  if (fullPathCapacity < 8) return Fail(kErrorInvalidParameter, "路径为空", messageCapacity);
  const std::string_view trimmed = TrimQueryInput(input);
  const std::size_t units = text::Utf16Length(trimmed);
  if (units < 1 || units > 32767) return Fail(kErrorInvalidParameter, "路径为空或过长", messageCapacity);
  // A NUL would silently cut the path the system sees: refuse it.
  if (trimmed.find('\0') != std::string_view::npos) {
    return Fail(kErrorInvalidParameter, FormatText(messageCapacity, "无法解析路径（错误 %d）", {kErrorInvalidParameter}),
                messageCapacity);
  }

  std::string cwd;
  int error = 0;
  if (trimmed.front() != '/' && !platform::CurrentDirectory(cwd, error)) {
    return Fail(error, FormatText(messageCapacity, "无法解析路径（错误 %d）", {error}), messageCapacity);
  }
  const std::string full = LexicalAbsolutePath(cwd, trimmed);
  if (text::Utf16Length(full) >= fullPathCapacity) return Fail(kErrorNameTooLong, "路径过长", messageCapacity);

  const platform::PathAttributes attrs = platform::ReadPathAttributes(full);
  error = attrs.error;
  std::string canonical;
  if (error == 0) platform::CanonicalPath(full, canonical, error);
  if (error == kErrorFileNotFound || error == kErrorPathNotFound) {
    return Fail(error, FormatText(messageCapacity, "路径不存在：%ls", {full}), messageCapacity);
  }
  if (error != 0) {
    return Fail(error, FormatText(messageCapacity, "无法访问路径（错误 %d）：%ls", {error, full}), messageCapacity);
  }
  if (text::Utf16Length(canonical) >= fullPathCapacity) return Fail(kErrorNameTooLong, "路径过长", messageCapacity);

  ResolvedPath r;
  r.fullPath = std::move(canonical);
  if (!attrs.isDirectory) {
    r.kind = kTargetFile;
  } else {
    r.kind = platform::IsMountPoint(r.fullPath) ? kTargetVolume : kTargetDirectory;
  }
  return r;
}

}  // namespace quarrow
