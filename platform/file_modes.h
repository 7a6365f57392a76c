// The POSIX names of file types and open flags, in which the platform
// layer reports an object's mode (FileIdentity::mode) and a descriptor's
// flags (FdDirectory::ReadFlags).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
// Windows' C library names the common types and flags; sockets in the file
// system and path-only descriptors do not exist there, so their names only
// need a value that no reported object carries.
#ifndef S_IFSOCK
#define S_IFSOCK 0140000
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(m) (((m) & S_IFMT) == S_IFSOCK)
#endif
#ifndef O_PATH
#define O_PATH 010000000
#endif
#ifndef O_ACCMODE
#define O_ACCMODE (O_RDONLY | O_WRONLY | O_RDWR)
#endif
#endif
