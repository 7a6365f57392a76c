// The files of a key folder besides its subkeys (see platform/typed_store.h),
// and the care that keeps leftovers among them from blocking writes.
#pragma once

#include <string>

namespace quarrow::platform::detail {

inline constexpr char kValuesFile[] = ".values";
inline constexpr char kLockFile[] = ".lock";
inline constexpr char kCorruptFile[] = ".values.corrupt";

// errno to an error code of the store: a symbolic link met inside the
// store is "access denied".
int ErrorFromErrno(int err);

// Creates a new temporary value file ".values.tmp.<unique>" exclusively
// (never through a link, never reusing an existing entry). Returns the
// descriptor and its name, or -1 with errno set.
int CreateTemporaryValueFile(int dirFd, std::string& name);

// Removes temporaries that writers which died left behind: ".values.tmp"
// and ".values.tmp.*", whatever they are (links included; folders only when
// empty). Only with the key's write lock held: no live writer has one then.
void RemoveStaleTemporaries(int dirFd);

// Clears the place of an unusable ".values" so a fresh one can be written:
// an empty folder is removed; anything else becomes ".values.corrupt",
// replacing an older one, or ".values.corrupt.<unique>" when the entry
// there cannot be replaced by it (a file against a folder, a folder with
// content). Returns 0 or an error code.
int MoveValueFileAside(int dirFd);

}  // namespace quarrow::platform::detail
