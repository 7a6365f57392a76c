// What a path check learns, whether a child or this process looked: the
// raw facts, and how they become a PathCheck.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/fs.h"

namespace quarrow::platform::detail {

// errno (0 on success) and what statx told; the object's link text travels
// beside it.
struct CheckAnswer {
  int error = 0;
  uint32_t mode = 0;
  uint32_t nlink = 0;
  uint32_t hasMountId = 0;
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint64_t rdev = 0;
  uint64_t mountId = 0;
};

// Room for an object's name.
inline constexpr std::size_t kCheckLinkCapacity = 65536;

// Examines the object open at fd: statx into answer, then its
// /proc/self/fd link text into link (capacity bytes); returns the text's
// length, or 0 with answer.error set. Raw system calls only, no
// instrumentation: the check child runs it too.
std::size_t ExamineOpenedPath(int fd, CheckAnswer& answer, char* link, std::size_t capacity);

// The check that answer and link text (the object's /proc/self/fd link)
// stand for.
PathCheck PathCheckFromAnswer(const CheckAnswer& answer, std::string_view link);

}  // namespace quarrow::platform::detail
