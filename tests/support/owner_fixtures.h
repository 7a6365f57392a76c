// Owner records for the tests of the reports, replies and sorting, built
// in one statement:
//
//   OwnerList owners;
//   AddOwner(owners, 4242, "/srv/a.db", {.name = "db", .appType = kAppService,
//                                        .sources = kSourceRestartManager});
//
// The fields follow LockOwner's order, as named initialisers must; a
// field left at its default leaves the record's value as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/owner_model.h"

namespace quarrow::testsupport {

struct OwnerFields {
  std::string name{};
  std::optional<std::string> exe{};
  std::string service{};
  uint64_t startTime = 0;
  int32_t appType = 0;
  bool restartable = false;
  std::string handleType{};
  std::string access{};
  uint32_t sources = 0;
  int32_t handleCount = 0;
};

// The record of pid holding file (nullptr: a record without a file), added
// to the list or found there, with the given fields set.
LockOwner& AddOwner(OwnerList& list, uint32_t pid, const char* file, const OwnerFields& fields = {});

}  // namespace quarrow::testsupport
