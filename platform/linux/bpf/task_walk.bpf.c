// The task walk: three iterator programs that write, for every process,
// one record per object it uses (road_record.h). The reader runs them one
// after the other and reads the records with read() on the iterator.
//
// Only thread-group leaders are reported: /proc lists processes, and its
// descriptor table, working directory and mappings are the leader's.
#include "road_kernel_types.h"

#include <bpf/bpf_core_read.h>
#include <bpf/bpf_helpers.h>

#include "road_record.h"

char LICENSE[] SEC("license") = "GPL";

#define PF_KTHREAD 0x00200000
#define VM_EXEC 0x4
// Set on a file a stacked file system (overlayfs) opened on its lower or
// upper layer; /proc/PID/maps names such a mapping by the file the process
// opened, kept in the backing_file around it. The bit as kernels since 6.12
// define it.
#define FMODE_BACKING (1u << 24)

// The task's thread-group id as the reader's PID namespace numbers it;
// 0 when the task is not visible there.
static __always_inline __u32 visible_tgid(struct task_struct *task) {
  struct task_struct *self = bpf_get_current_task_btf();
  unsigned int level = self->thread_pid->level;
  if (level == 0) return (__u32)task->tgid;
  struct pid *pid = task->thread_pid;
  if (!pid || pid->level < level) return 0;
  struct upid upid = {};
  unsigned long where = (unsigned long)pid + bpf_core_field_offset(struct pid, numbers) +
                        (unsigned long)(level & 63) * sizeof(struct upid);
  if (bpf_probe_read_kernel(&upid, sizeof upid, (void *)where) != 0) return 0;
  return (__u32)upid.nr;
}

// Whether a descriptor or mapping of the inode ino, on a file system with
// this magic, is to be reported. The wanted inodes are 64-bit loads the
// loader patches (road_record.h); the compiler must neither fold nor merge
// them, hence the assembly. "As built" is put together from two 32-bit
// halves, so that the loader never mistakes it for a slot. A file system
// whose stat answers with another inode than the kernel's passes always:
// its identity is read through /proc.
#define ROAD_WANTED_LOAD(k) \
  ({ \
    __u64 v; \
    asm volatile("%0 = " #k " ll" : "=r"(v)); \
    v; \
  })
static __always_inline bool stat_differs(unsigned long magic) {
  return magic == ROAD_BTRFS_MAGIC || magic == ROAD_BCACHEFS_MAGIC || magic == ROAD_OVERLAY_MAGIC;
}

static __always_inline bool wanted(__u64 ino, unsigned long magic) {
  const __u64 first = ROAD_WANTED_LOAD(0x51a770f11e7e0000);
  __u64 built;
  asm volatile("%0 = 0x51a770f1; %0 <<= 32; %0 |= 0x1e7e0000" : "=r"(built));
  if (first == built || ino == first) return 1;
  if (ino == ROAD_WANTED_LOAD(0x51a770f11e7e0001) || ino == ROAD_WANTED_LOAD(0x51a770f11e7e0002) ||
      ino == ROAD_WANTED_LOAD(0x51a770f11e7e0003))
    return 1;
  return stat_differs(magic);
}

static __always_inline bool in_place_slots(__u64 key) {
  return key == ROAD_WANTED_LOAD(0x51a770f1b1ace000) || key == ROAD_WANTED_LOAD(0x51a770f1b1ace001) ||
         key == ROAD_WANTED_LOAD(0x51a770f1b1ace002) || key == ROAD_WANTED_LOAD(0x51a770f1b1ace003) ||
         key == ROAD_WANTED_LOAD(0x51a770f1b1ace004) || key == ROAD_WANTED_LOAD(0x51a770f1b1ace005) ||
         key == ROAD_WANTED_LOAD(0x51a770f1b1ace006) || key == ROAD_WANTED_LOAD(0x51a770f1b1ace007);
}

// Whether an object reached through mnt may lie below the wanted
// directory (inode dir on the same file system): walks up from its dentry
// towards the mount's root. Below the mount's root nothing is decided here,
// nor past ROAD_PLACE_DEPTH levels, nor at a root that is not the mount's:
// such objects are reported, and the paths decide. The reads go through
// the read helper: a typed load in the loop would be checked by the
// verifier once per level, each check a search of the kernel's types.
static __always_inline bool below_directory(struct dentry *dentry, struct vfsmount *mnt, __u64 dir) {
  const unsigned long root = (unsigned long)BPF_CORE_READ(mnt, mnt_root);
  struct dentry *d = dentry;
  for (int depth = 0; depth < ROAD_PLACE_DEPTH; ++depth) {
    if (BPF_CORE_READ(d, d_inode, i_ino) == dir) return 1;
    if ((unsigned long)d == root) return 0;
    struct dentry *parent = BPF_CORE_READ(d, d_parent);
    if (!parent || parent == d) return 1;
    d = parent;
  }
  return 1;
}

// Whether an object on mount mnt_id and device dev (kernel encoding) lies
// where the walk wants objects (road_record.h); dentry 0 leaves the
// directory unchecked. Objects whose identity is read through /proc are
// always reported.
static __always_inline bool wanted_place(__u32 mnt_id, __u32 dev, unsigned long magic, struct dentry *dentry,
                                         struct vfsmount *mnt) {
  const __u64 how = ROAD_WANTED_LOAD(0x51a770f1b1ace010);
  if ((how >> 32) || (how & ROAD_PLACE_ANYWHERE)) return 1;  // as built, or anywhere
  if (stat_differs(magic)) return 1;
  if (!in_place_slots((how & ROAD_PLACE_BY_DEVICE) ? dev : mnt_id)) return 0;
  if (!dentry || mnt_id != ROAD_WANTED_LOAD(0x51a770f1b1ace011)) return 1;
  return below_directory(dentry, mnt, ROAD_WANTED_LOAD(0x51a770f1b1ace012));
}

static __always_inline bool is_leader(struct task_struct *task) { return task->pid == task->tgid; }

static __always_inline __u32 mount_id(struct vfsmount *mnt) {
  struct mount *m = (struct mount *)((void *)mnt - bpf_core_field_offset(struct mount, mnt));
  return (__u32)BPF_CORE_READ(m, mnt_id);
}

// The pointers the iterators hand over are typed by the kernel's BTF, so
// their members are read with plain loads (the verifier makes them fault
// safe) instead of a helper call per member.
static __always_inline void fill_inode(struct road_record *r, struct inode *inode) {
  struct super_block *sb = inode->i_sb;
  r->ino = inode->i_ino;
  r->dev = sb->s_dev;
  r->magic = (__u32)sb->s_magic;
  r->nlink = inode->i_nlink;
  r->obj.mode = inode->i_mode;
  r->obj.rdev = inode->i_rdev;
}

// The per-process pass runs once per process, not per descriptor: its
// reads go through the read helper. The verifier checks a typed load of a
// nested kernel pointer by searching the kernel's type names for it
// (about 0.2 ms each), which made this pass the slow one to load.
static __always_inline __u32 read_visible_tgid(struct task_struct *task) {
  struct task_struct *self = bpf_get_current_task_btf();
  unsigned int level = BPF_CORE_READ(self, thread_pid, level);
  if (level == 0) return (__u32)task->tgid;
  struct pid *pid = BPF_CORE_READ(task, thread_pid);
  if (!pid || BPF_CORE_READ(pid, level) < level) return 0;
  struct upid upid = {};
  unsigned long where = (unsigned long)pid + bpf_core_field_offset(struct pid, numbers) +
                        (unsigned long)(level & 63) * sizeof(struct upid);
  if (bpf_probe_read_kernel(&upid, sizeof upid, (void *)where) != 0) return 0;
  return (__u32)upid.nr;
}

static __always_inline void write_path(struct seq_file *seq, __u32 pid, __s32 slot, struct path *where) {
  struct dentry *dentry = BPF_CORE_READ(where, dentry);
  if (!dentry) return;
  struct inode *inode = BPF_CORE_READ(dentry, d_inode);
  if (!inode) return;
  struct super_block *sb = BPF_CORE_READ(inode, i_sb);
  struct road_record r = {};
  r.pid = pid;
  r.slot = slot;
  r.ino = BPF_CORE_READ(inode, i_ino);
  r.dev = BPF_CORE_READ(sb, s_dev);
  r.magic = (__u32)BPF_CORE_READ(sb, s_magic);
  r.nlink = BPF_CORE_READ(inode, i_nlink);
  r.obj.mode = BPF_CORE_READ(inode, i_mode);
  r.obj.rdev = BPF_CORE_READ(inode, i_rdev);
  struct vfsmount *mnt = BPF_CORE_READ(where, mnt);
  struct mount *m = (struct mount *)((void *)mnt - bpf_core_field_offset(struct mount, mnt));
  r.mnt_id = (__u32)BPF_CORE_READ(m, mnt_id);
  bpf_seq_write(seq, &r, sizeof r);
}

SEC("iter/task")
int road_tasks(struct bpf_iter__task *ctx) {
  struct task_struct *task = ctx->task;
  if (!task || !is_leader(task)) return 0;
  const __u32 pid = read_visible_tgid(task);
  if (pid == 0) return 0;
  struct seq_file *seq = ctx->meta->seq;
  const unsigned int flags = task->flags;

  struct road_record r = {};
  r.pid = pid;
  r.slot = ROAD_SLOT_PROCESS;
  r.obj.flags = (flags & PF_KTHREAD) ? ROAD_PROCESS_KERNEL_THREAD : 0;
  bpf_seq_write(seq, &r, sizeof r);

  struct fs_struct *fs = BPF_CORE_READ(task, fs);
  if (fs) {
    write_path(seq, pid, ROAD_SLOT_CWD, &fs->pwd);
    write_path(seq, pid, ROAD_SLOT_ROOT, &fs->root);
  }
  if (flags & PF_KTHREAD) return 0;  // a kernel thread borrowing an mm has no executable
  struct mm_struct *mm = BPF_CORE_READ(task, mm);
  struct file *exe = mm ? BPF_CORE_READ(mm, exe_file) : 0;
  if (exe) write_path(seq, pid, ROAD_SLOT_EXE, &exe->f_path);
  return 0;
}

static __always_inline void write_mark(struct seq_file *seq, __s32 slot, __u64 value) {
  struct road_record r = {};
  r.slot = slot;
  r.ino = value;
  bpf_seq_write(seq, &r, sizeof r);
}

static __always_inline bool internal_object(unsigned long magic) {
  return magic == ROAD_PIPEFS_MAGIC || magic == ROAD_SOCKFS_MAGIC || magic == ROAD_ANON_INODE_FS_MAGIC ||
         magic == ROAD_PID_FS_MAGIC;
}

static __always_inline bool own_task(struct task_struct *task) {
  return (__u32)task->tgid == (__u32)(bpf_get_current_pid_tgid() >> 32);
}

SEC("iter/task_file")
int road_files(struct bpf_iter__task_file *ctx) {
  struct task_struct *task = ctx->task;
  struct file *file = ctx->file;
  struct seq_file *seq = ctx->meta->seq;
  // The iterator's object count is read in its last call, after the last
  // object; the first object is marked, so that none and one differ.
  const bool tally = (ROAD_WANTED_LOAD(0x51a770f1b1ace010) & (ROAD_PLACE_TALLY | (0xffffffffull << 32))) ==
                     ROAD_PLACE_TALLY;
  if (!file) {
    if (tally) write_mark(seq, ROAD_SLOT_MET_LAST, ctx->meta->seq_num);
    return 0;
  }
  if (tally && ctx->meta->seq_num == 0) write_mark(seq, ROAD_SLOT_FIRST_MET, 0);
  // A counting pass marks every object it will not report whatever it
  // is; the others need not look further than the inode.
  if (!task || !is_leader(task) || (tally && visible_tgid(task) == 0)) {
    if (tally) write_mark(seq, ROAD_SLOT_PASSED_OVER, 0);
    return 0;
  }
  struct inode *inode = file->f_inode;
  // The inode number and the file system decide first: most descriptors
  // are left out, and the rest of the inode is not read for them.
  const unsigned long magic = inode ? inode->i_sb->s_magic : 0;
  if (!(tally && (internal_object(magic) || own_task(task)))) {
    if (!wanted(inode ? inode->i_ino : 0, magic)) return 0;
    const __u32 place_mnt = mount_id(file->f_path.mnt);
    if (!wanted_place(place_mnt, inode ? inode->i_sb->s_dev : 0, magic, file->f_path.dentry, file->f_path.mnt))
      return 0;
  }
  const __u32 mnt_id = mount_id(file->f_path.mnt);
  struct road_record r = {};
  r.slot = (__s32)ctx->fd;
  if (inode) fill_inode(&r, inode);
  const __u32 pid = visible_tgid(task);
  if (pid == 0) return 0;
  r.pid = pid;
  r.mnt_id = mnt_id;
  r.obj.flags = file->f_flags;
  r.obj.fmode = file->f_mode;
  bpf_seq_write(seq, &r, sizeof r);
  return 0;
}

SEC("iter/task_vma")
int road_mappings(struct bpf_iter__task_vma *ctx) {
  struct task_struct *task = ctx->task;
  struct vm_area_struct *vma = ctx->vma;
  if (!task || !vma || !is_leader(task)) return 0;
  struct file *file = vma->vm_file;
  if (!file) return 0;
  struct inode *inode = file->f_inode;
  // The mapping's own place, where its name comes from; a backing file's
  // is left to the paths.
  struct dentry *dentry = file->f_path.dentry;
  struct vfsmount *mnt = file->f_path.mnt;
  if (bpf_core_type_exists(struct backing_file) && (file->f_mode & FMODE_BACKING)) {
    struct backing_file *backing = (struct backing_file *)((void *)file - bpf_core_field_offset(struct backing_file, file));
    struct dentry *user = BPF_CORE_READ(backing, user_path.dentry);
    if (user) inode = BPF_CORE_READ(user, d_inode);
    dentry = 0;
  }
  if (!inode) return 0;
  struct super_block *sb = BPF_CORE_READ(inode, i_sb);
  struct road_record r = {};
  r.ino = BPF_CORE_READ(inode, i_ino);
  r.magic = (__u32)BPF_CORE_READ(sb, s_magic);
  // Before backing files, a stacked file system's mapping names the inode
  // below it, which only map_files ties to the wanted one: every mapping
  // is reported there.
  if (bpf_core_type_exists(struct backing_file) && !wanted(r.ino, r.magic)) return 0;
  r.dev = BPF_CORE_READ(sb, s_dev);
  r.mnt_id = dentry ? mount_id(mnt) : 0;
  if (!wanted_place(r.mnt_id, r.dev, r.magic, dentry, mnt)) return 0;
  const __u32 pid = visible_tgid(task);
  if (pid == 0) return 0;
  r.pid = pid;
  r.nlink = BPF_CORE_READ(inode, i_nlink);
  r.slot = (vma->vm_flags & VM_EXEC) ? ROAD_SLOT_MAP_EXEC : ROAD_SLOT_MAP_DATA;
  r.map.start = vma->vm_start;
  r.map.end = vma->vm_end;
  bpf_seq_write(ctx->meta->seq, &r, sizeof r);
  return 0;
}
