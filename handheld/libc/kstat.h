/* The kernel's struct stat64 as the old ABI lays it out: its 64-bit fields
 * aligned to 4 bytes, not 8, so st_size is at 44 and the whole is 96 bytes. */
struct kstat {
	dev_t st_dev;
	int __st_dev_padding;
	long __st_ino_truncated;
	mode_t st_mode;
	nlink_t st_nlink;
	uid_t st_uid;
	gid_t st_gid;
	dev_t st_rdev;
	int __st_rdev_padding;
	off_t st_size;
	blksize_t st_blksize;
	blkcnt_t st_blocks;
	long st_atime_sec;
	long st_atime_nsec;
	long st_mtime_sec;
	long st_mtime_nsec;
	long st_ctime_sec;
	long st_ctime_nsec;
	ino_t st_ino;
} __attribute__((__packed__, __aligned__(4)));

typedef char __kstat_layout_check[
	sizeof(struct kstat) == 96 && __builtin_offsetof(struct kstat, st_size) == 44 &&
	__builtin_offsetof(struct kstat, st_blocks) == 56 &&
	__builtin_offsetof(struct kstat, st_ino) == 88 ? 1 : -1];
