// The record the task walk writes for every object a process uses; shared
// by the BPF program and the reader, so both see one layout. Fixed size,
// no padding, 8-byte aligned: the reader takes records straight out of its
// read buffer.
#pragma once

#ifndef __bpf__
#include <linux/types.h>
#endif

// What a record stands for (slot), besides a descriptor number (0 or more).
enum {
  ROAD_SLOT_CWD = -1,
  ROAD_SLOT_ROOT = -2,
  ROAD_SLOT_EXE = -3,
  ROAD_SLOT_MAP_EXEC = -4,
  ROAD_SLOT_MAP_DATA = -5,
  ROAD_SLOT_PROCESS = -16,  // one per process, before its other records
  // Marks of a descriptor pass that counts what it leaves out
  // (ROAD_PLACE_TALLY), with pid 0: the first object an iterator met; an
  // object of a task that is not reported (a thread with a table of its
  // own, a task outside the reader's PID namespace); and, last, how many
  // objects the iterator met, less one (ino), when it met any.
  ROAD_SLOT_FIRST_MET = -17,
  ROAD_SLOT_PASSED_OVER = -18,
  ROAD_SLOT_MET_LAST = -19,
};

// The inode numbers a query asks about are written into the descriptor
// and mapping programs before they are loaded: each of the ROAD_WANTED
// slots is a 64-bit load of ROAD_WANTED_MARK + slot that the loader
// replaces. As built, the first slot still holds its mark and the programs
// report every object.
#define ROAD_WANTED_SLOTS 4
#define ROAD_WANTED_MARK 0x51a770f11e7e0000ull

// Where the wanted objects lie, written the same way: ROAD_PLACE_SLOTS
// mount ids (descriptors) or devices in the kernel's encoding (mappings),
// and how they are compared (ROAD_PLACE_HOW, ROAD_PLACE_BY_*). On the mount
// ROAD_PLACE_DIR_MOUNT only objects below the directory whose inode is
// ROAD_PLACE_DIR_INODE are wanted. As built, the slots hold their marks,
// which no 32-bit mount id or device equals, and every place is wanted.
#define ROAD_PLACE_SLOTS 8
#define ROAD_PLACE_MARK 0x51a770f1b1ace000ull
#define ROAD_PLACE_HOW (ROAD_PLACE_MARK + 0x10)
#define ROAD_PLACE_DIR_MOUNT (ROAD_PLACE_MARK + 0x11)
#define ROAD_PLACE_DIR_INODE (ROAD_PLACE_MARK + 0x12)
enum {
  ROAD_PLACE_BY_MOUNT = 1,   // the slots hold mount ids
  ROAD_PLACE_BY_DEVICE = 2,  // the slots hold devices
  // The descriptor pass keeps, wherever they lie, the objects of the
  // kernel's internal file systems (pipes, sockets, anonymous inodes,
  // pidfds) and every descriptor of the reading process, and marks what it
  // met (ROAD_SLOT_FIRST_MET ...), so that the reader can count the
  // descriptors it left out.
  ROAD_PLACE_TALLY = 4,
  ROAD_PLACE_ANYWHERE = 8,  // every place is wanted (the slots are not read)
};
// How far up the directory tree the walk looks for the wanted directory;
// an object deeper than that is reported.
#define ROAD_PLACE_DEPTH 32

#ifndef __bpf__
constexpr bool IsTallyMark(int slot) { return slot <= ROAD_SLOT_FIRST_MET && slot >= ROAD_SLOT_MET_LAST; }
#endif

// File systems by their superblock's magic number (road_record.magic):
// those whose stat answers with another device or inode than the kernel's
// (their identities are read through /proc), and the kernel's internal
// ones (pipes, sockets, anonymous inodes, pidfds).
#define ROAD_BTRFS_MAGIC 0x9123683E
#define ROAD_BCACHEFS_MAGIC 0xCA451A4E
#define ROAD_OVERLAY_MAGIC 0x794C7630
#define ROAD_PIPEFS_MAGIC 0x50495045
#define ROAD_SOCKFS_MAGIC 0x534F434B
#define ROAD_ANON_INODE_FS_MAGIC 0x09041934
#define ROAD_PID_FS_MAGIC 0x50494446

// Process record flags (in obj.flags).
enum { ROAD_PROCESS_KERNEL_THREAD = 1 };

struct road_object {
  __u32 mode;
  __u32 rdev;    // kernel encoding
  __u32 flags;   // open flags (process records: ROAD_PROCESS_*)
  __u32 fmode;   // the kernel's FMODE_* bits
};

struct road_mapping {
  __u64 start;
  __u64 end;
};

struct road_record {
  __u64 ino;
  __u32 pid;     // thread-group id as the reader's PID namespace numbers it
  __s32 slot;
  __u32 dev;     // the kernel's encoding: major << 20 | minor
  __u32 mnt_id;  // mappings: the mount the name comes from, 0 for a backing file
  __u32 nlink;
  __u32 magic;   // the file system's magic number
  union {
    struct road_object obj;   // descriptors, cwd, root, exe, processes
    struct road_mapping map;  // mappings
  };
};

#ifndef __bpf__
static_assert(sizeof(road_record) == 48);
#endif
