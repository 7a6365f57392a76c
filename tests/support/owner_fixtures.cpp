/*
 * Finds or adds a lock owner's record and overwrites just the fields that the test gave a value.
 */
#include "support/owner_fixtures.h"

#include <string_view>

namespace quarrow::testsupport {

LockOwner& AddOwner(OwnerList& list, uint32_t pid, const char* file, const OwnerFields& fields) {
  // A string_view must not be built from a null pointer, so a record without a file takes the
  // other overload.
  LockOwner& owner = *(file ? FindOrAdd(list, pid, std::string_view(file)) : FindOrAdd(list, pid, nullptr));
  if (!fields.name.empty()) owner.name = fields.name;
  // Tested for presence, not content: unlike name, exe can be set to an empty string.
  if (fields.exe) owner.exe = fields.exe;
  if (!fields.service.empty()) owner.service = fields.service;
  if (fields.startTime != 0) owner.startTime = fields.startTime;
  if (fields.appType != 0) owner.appType = fields.appType;
  if (fields.restartable) owner.restartable = true;
  if (!fields.handleType.empty()) owner.handleType = fields.handleType;
  if (!fields.access.empty()) owner.access = fields.access;
  if (fields.sources != 0) owner.sources = fields.sources;
  if (fields.handleCount != 0) owner.handleCount = fields.handleCount;
  return owner;
}

}  // namespace quarrow::testsupport
