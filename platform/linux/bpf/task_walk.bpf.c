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

// The task's thread-group id as the reader's PID namespace numbers it;
// 0 when the task is not visible there.
static __always_inline __u32 visible_tgid(struct task_struct *task) {
  struct task_struct *self = bpf_get_current_task_btf();
  unsigned int level = BPF_CORE_READ(self, thread_pid, level);
  if (level == 0) return (__u32)BPF_CORE_READ(task, tgid);
  struct pid *pid = BPF_CORE_READ(task, thread_pid);
  if (!pid || BPF_CORE_READ(pid, level) < level) return 0;
  struct upid upid = {};
  unsigned long where = (unsigned long)pid + bpf_core_field_offset(struct pid, numbers) +
                        (unsigned long)(level & 63) * sizeof(struct upid);
  if (bpf_probe_read_kernel(&upid, sizeof upid, (void *)where) != 0) return 0;
  return (__u32)upid.nr;
}

static __always_inline bool is_leader(struct task_struct *task) {
  return BPF_CORE_READ(task, pid) == BPF_CORE_READ(task, tgid);
}

static __always_inline __u32 mount_id(struct vfsmount *mnt) {
  struct mount *m = (struct mount *)((void *)mnt - bpf_core_field_offset(struct mount, mnt));
  return (__u32)BPF_CORE_READ(m, mnt_id);
}

static __always_inline void fill_inode(struct road_record *r, struct inode *inode) {
  r->ino = BPF_CORE_READ(inode, i_ino);
  r->dev = BPF_CORE_READ(inode, i_sb, s_dev);
  r->magic = (__u32)BPF_CORE_READ(inode, i_sb, s_magic);
  r->nlink = BPF_CORE_READ(inode, i_nlink);
  r->obj.mode = BPF_CORE_READ(inode, i_mode);
  r->obj.rdev = BPF_CORE_READ(inode, i_rdev);
}

static __always_inline void write_path(struct seq_file *seq, __u32 pid, __s32 slot, struct path *path) {
  struct dentry *dentry = BPF_CORE_READ(path, dentry);
  struct inode *inode = BPF_CORE_READ(dentry, d_inode);
  if (!inode) return;
  struct road_record r = {};
  r.pid = pid;
  r.slot = slot;
  fill_inode(&r, inode);
  r.mnt_id = mount_id(BPF_CORE_READ(path, mnt));
  bpf_seq_write(seq, &r, sizeof r);
}

SEC("iter/task")
int road_tasks(struct bpf_iter__task *ctx) {
  struct task_struct *task = ctx->task;
  if (!task || !is_leader(task)) return 0;
  const __u32 pid = visible_tgid(task);
  if (pid == 0) return 0;
  struct seq_file *seq = ctx->meta->seq;
  const unsigned int flags = BPF_CORE_READ(task, flags);

  struct road_record r = {};
  r.pid = pid;
  r.slot = ROAD_SLOT_PROCESS;
  r.obj.flags = (flags & PF_KTHREAD) ? ROAD_PROCESS_KERNEL_THREAD : 0;
  bpf_seq_write(seq, &r, sizeof r);

  struct fs_struct *fs = BPF_CORE_READ(task, fs);
  if (fs) {
    struct path pwd = BPF_CORE_READ(fs, pwd);
    struct path root = BPF_CORE_READ(fs, root);
    write_path(seq, pid, ROAD_SLOT_CWD, &pwd);
    write_path(seq, pid, ROAD_SLOT_ROOT, &root);
  }
  if (flags & PF_KTHREAD) return 0;  // a kernel thread borrowing an mm has no executable
  struct file *exe = BPF_CORE_READ(task, mm, exe_file);
  if (exe) {
    struct path path = BPF_CORE_READ(exe, f_path);
    write_path(seq, pid, ROAD_SLOT_EXE, &path);
  }
  return 0;
}

SEC("iter/task_file")
int road_files(struct bpf_iter__task_file *ctx) {
  struct task_struct *task = ctx->task;
  struct file *file = ctx->file;
  if (!task || !file || !is_leader(task)) return 0;
  const __u32 pid = visible_tgid(task);
  if (pid == 0) return 0;
  struct inode *inode = BPF_CORE_READ(file, f_inode);
  struct road_record r = {};
  r.pid = pid;
  r.slot = (__s32)ctx->fd;
  if (inode) fill_inode(&r, inode);
  r.mnt_id = mount_id(BPF_CORE_READ(file, f_path.mnt));
  r.obj.flags = BPF_CORE_READ(file, f_flags);
  r.obj.fmode = BPF_CORE_READ(file, f_mode);
  bpf_seq_write(ctx->meta->seq, &r, sizeof r);
  return 0;
}

SEC("iter/task_vma")
int road_mappings(struct bpf_iter__task_vma *ctx) {
  struct task_struct *task = ctx->task;
  struct vm_area_struct *vma = ctx->vma;
  if (!task || !vma || !is_leader(task)) return 0;
  struct file *file = BPF_CORE_READ(vma, vm_file);
  if (!file) return 0;
  const __u32 pid = visible_tgid(task);
  if (pid == 0) return 0;
  struct inode *inode = BPF_CORE_READ(file, f_inode);
  if (!inode) return 0;
  struct road_record r = {};
  r.pid = pid;
  r.slot = (BPF_CORE_READ(vma, vm_flags) & VM_EXEC) ? ROAD_SLOT_MAP_EXEC : ROAD_SLOT_MAP_DATA;
  r.ino = BPF_CORE_READ(inode, i_ino);
  r.dev = BPF_CORE_READ(inode, i_sb, s_dev);
  r.magic = (__u32)BPF_CORE_READ(inode, i_sb, s_magic);
  r.map.start = BPF_CORE_READ(vma, vm_start);
  r.map.end = BPF_CORE_READ(vma, vm_end);
  bpf_seq_write(ctx->meta->seq, &r, sizeof r);
  return 0;
}
