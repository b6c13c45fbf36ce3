/*
 * The PortMaster boot test's init (tests/portmaster-boot/boot_test.sh): PID 1
 * of the emulated handheld, a static aarch64 program. Under other names it is
 * also the test's stand-ins:
 *   gptokeyb   the quit hotkey: SIGTERM to the port's program when SELECT and
 *              START are held together, SIGKILL 3 s later if it still runs.
 *
 * As init, in an initramfs holding it and the drivers (virtio GPU and
 * disks, ext4, uinput, evdev), it loads the drivers, makes the system image
 * (/dev/vda, Debian's arm64 packages) its root, mounts the card (/dev/vdb)
 * at /roms and the results' disk (/dev/vdc) at /results, creates the pad, and follows the plan /results/plan (on /dev/vdc) line by
 * line:
 *   time SECONDS            set the clock
 *   run NAME COMMAND...     start COMMAND (a port's launcher) in /roms/ports,
 *                           its output in /results/NAME.out
 *   sleep MS                wait
 *   waitfor PATH SECONDS    wait until PATH exists (the program's start)
 *   press BUTTON / release BUTTON
 *                           the pad's button (a, b, x, y, l1, r1, l2, r2,
 *                           l3, r3, up, down, left, right, select, start,
 *                           guide)
 *   capture NAME            stop the port's program, ask the host for the
 *                           panel ("capture NAME" on the console, answered by
 *                           a line "ok"), let it go on
 *   shown SECONDS           wait until the panel shows something new (not
 *                           black, not as before): the program's first frame
 *   wait SECONDS            wait for the last launcher to end; kill its
 *                           process group at the limit ("hang" line)
 *   term                    SIGTERM to the port's program alone (no
 *                           buttons), SIGKILL 3 s later, as gptokeyb does
 *   drm                     report the DRM connector's mode
 *   follow FILE SECONDS     follow the port's program, its main thread
 *   at N capture NAME       stopped at each of its system calls, from its
 *   at N press BUTTON       start until the plan's last step at N is done;
 *   at N release BUTTON     the clock stands at SECONDS at each of them (the
 *   end                     seed it takes from time() is known). Its N-th
 *                           present after it opened FILE (a DRM page flip
 *                           or mode set) is its N-th frame: presses and
 *                           releases at N come as it begins to show frame
 *                           N (it hears of them at its next poll); capture
 *                           N reads the panel as it begins the next one,
 *                           SDL having waited for frame N's flip, as
 *                           NAME.ppm.
 * Its report goes to the console as lines "fx: ...".
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <drm/drm.h>
#include <drm/drm_mode.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static void say(const char *format, ...)
{
	char line[512];
	va_list args;
	va_start(args, format);
	vsnprintf(line, sizeof line, format, args);
	va_end(args);
	dprintf(1, "fx: %s\n", line);
}

static void fail(const char *what)
{
	say("init failed: %s: %s", what, strerror(errno));
	sync();
	reboot(RB_AUTOBOOT);
	_exit(1);
}

static long milliseconds(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1000L + t.tv_nsec / 1000000;
}

static const char *base_name(const char *path)
{
	const char *slash = strrchr(path, '/');
	return slash != NULL ? slash + 1 : path;
}

/* --- The pad ---------------------------------------------------------------
 * The input device of an Anbernic RG351-class handheld as its kernel driver
 * presents it (bus "host", vendor 0x484b, product 0x1100, version 0x0100,
 * "GO-Super Gamepad"): face buttons as BTN_EAST (labelled A), BTN_SOUTH (B),
 * BTN_NORTH (X), BTN_WEST (Y), shoulders, the d-pad as BTN_DPAD_*, SELECT,
 * START and the guide as BTN_TRIGGER_HAPPY1..3, two sticks. */
static const struct {
	const char *name;
	int code;
} kButtons[] = {
    {"a", BTN_EAST},         {"b", BTN_SOUTH},        {"x", BTN_NORTH},
    {"y", BTN_WEST},         {"l1", BTN_TL},          {"r1", BTN_TR},
    {"l2", BTN_TL2},         {"r2", BTN_TR2},         {"l3", BTN_THUMBL},
    {"r3", BTN_THUMBR},      {"up", BTN_DPAD_UP},     {"down", BTN_DPAD_DOWN},
    {"left", BTN_DPAD_LEFT}, {"right", BTN_DPAD_RIGHT}, {"select", BTN_TRIGGER_HAPPY1},
    {"start", BTN_TRIGGER_HAPPY2}, {"guide", BTN_TRIGGER_HAPPY3},
};
enum { kButtonCount = sizeof kButtons / sizeof kButtons[0] };

static int pad = -1;

static void make_pad(void)
{
	pad = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	if (pad < 0)
		fail("/dev/uinput");
	ioctl(pad, UI_SET_EVBIT, EV_KEY);
	ioctl(pad, UI_SET_EVBIT, EV_ABS);
	for (int i = 0; i < kButtonCount; ++i)
		ioctl(pad, UI_SET_KEYBIT, kButtons[i].code);
	const int axes[] = {ABS_X, ABS_Y, ABS_RX, ABS_RY};
	for (int i = 0; i < 4; ++i) {
		struct uinput_abs_setup abs = {.code = (unsigned short)axes[i],
		                               .absinfo = {.minimum = -1800, .maximum = 1800, .flat = 32}};
		ioctl(pad, UI_SET_ABSBIT, axes[i]);
		if (ioctl(pad, UI_ABS_SETUP, &abs) < 0)
			fail("UI_ABS_SETUP");
	}
	struct uinput_setup setup = {.id = {.bustype = BUS_HOST, .vendor = 0x484b, .product = 0x1100, .version = 0x0100}};
	snprintf(setup.name, sizeof setup.name, "GO-Super Gamepad");
	if (ioctl(pad, UI_DEV_SETUP, &setup) < 0 || ioctl(pad, UI_DEV_CREATE) < 0)
		fail("UI_DEV_CREATE");
	say("pad GO-Super Gamepad");
}

static void pad_event(int type, int code, int value)
{
	struct input_event event = {.type = (unsigned short)type, .code = (unsigned short)code, .value = value};
	if (write(pad, &event, sizeof event) != sizeof event)
		fail("uinput write");
}

static int button_code(const char *name)
{
	for (int i = 0; i < kButtonCount; ++i)
		if (strcmp(kButtons[i].name, name) == 0)
			return kButtons[i].code;
	return -1;
}

static void press(const char *name, int down)
{
	const int code = button_code(name);
	if (code < 0) {
		say("plan: no button %s", name);
		return;
	}
	pad_event(EV_KEY, code, down);
	pad_event(EV_SYN, SYN_REPORT, 0);
	say("%s %s at %ld ms", down ? "press" : "release", name, milliseconds());
}

/* --- Processes ------------------------------------------------------------- */

/* Calls visit(pid) for each process whose command line's first word ends in
 * NAME (as gptokeyb matches the program); gives how many. */
static int each_process(const char *name, void (*visit)(pid_t, void *), void *data)
{
	DIR *proc = opendir("/proc");
	struct dirent *entry;
	int found = 0;
	while (proc != NULL && (entry = readdir(proc)) != NULL) {
		const pid_t pid = (pid_t)atoi(entry->d_name);
		if (pid <= 1 || pid == getpid())
			continue;
		char path[64], line[256] = "";
		snprintf(path, sizeof path, "/proc/%d/cmdline", (int)pid);
		const int fd = open(path, O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			continue;
		const ssize_t n = read(fd, line, sizeof line - 1);
		close(fd);
		if (n <= 0)
			continue;
		line[n] = 0;
		if (strcmp(base_name(line), name) != 0)
			continue;
		++found;
		if (visit != NULL)
			visit(pid, data);
	}
	if (proc != NULL)
		closedir(proc);
	return found;
}

static void send_signal(pid_t pid, void *data)
{
	kill(pid, *(int *)data);
}

/* SIGTERM to the processes named NAME and, if any is still there 3 s later,
 * SIGKILL, as PortMaster's quit hotkey does; says what it did on FD, each
 * line starting with WHO. */
static void terminate(const char *who, const char *target, int fd)
{
	int signal = SIGTERM;
	const long sent = milliseconds();
	const int count = each_process(target, send_signal, &signal);
	dprintf(fd, "%s: SIGTERM to %d %s\n", who, count, target);
	while (milliseconds() - sent < 3000 && each_process(target, NULL, NULL) > 0)
		usleep(20000);
	if (each_process(target, NULL, NULL) > 0) {
		signal = SIGKILL;
		dprintf(fd, "%s: SIGKILL to %d %s after 3 s\n", who, each_process(target, send_signal, &signal), target);
	} else {
		dprintf(fd, "%s: %s ended %ld ms after SIGTERM\n", who, target, milliseconds() - sent);
	}
}

/* --- gptokeyb: the quit hotkey ---------------------------------------------
 * gptokeyb [-k] NAME...: watches the pad for SELECT and START held together,
 * then sends SIGTERM to the processes named NAME and, if any is still there
 * 3 s later, SIGKILL. Reports on standard error what it did. */
static int open_pad_events(void)
{
	for (int tries = 0; tries < 500; ++tries) {
		for (int n = 0; n < 32; ++n) {
			char path[32], name[64] = "";
			snprintf(path, sizeof path, "/dev/input/event%d", n);
			const int fd = open(path, O_RDONLY | O_CLOEXEC);
			if (fd < 0)
				continue;
			ioctl(fd, EVIOCGNAME(sizeof name), name);
			if (strcmp(name, "GO-Super Gamepad") == 0)
				return fd;
			close(fd);
		}
		usleep(10000);
	}
	return -1;
}

static int gptokeyb(int argc, char **argv)
{
	const char *target = NULL;
	for (int i = 1; i < argc; ++i)
		if (argv[i][0] != '-')
			target = base_name(argv[i]);
	if (target == NULL) {
		dprintf(2, "gptokeyb: no program named\n");
		return 2;
	}
	const int fd = open_pad_events();
	if (fd < 0) {
		dprintf(2, "gptokeyb: no pad\n");
		return 1;
	}
	int select = 0, start = 0;
	struct input_event event;
	while (read(fd, &event, sizeof event) == sizeof event) {
		if (event.type != EV_KEY)
			continue;
		if (event.code == BTN_TRIGGER_HAPPY1)
			select = event.value != 0;
		if (event.code == BTN_TRIGGER_HAPPY2)
			start = event.value != 0;
		if (!select || !start)
			continue;
		terminate("gptokeyb", target, 2);
		select = start = 0;
	}
	return 0;
}

/* --- The plan --------------------------------------------------------------- */

static pid_t launcher = -1;
static char launcher_name[64];
static char program_name[64];

/* Loads the drivers listed in /modules/order, in that order (each after
 * the ones it needs). */
static void load_modules(void)
{
	FILE *order = fopen("/modules/order", "re");
	char name[128];
	if (order == NULL)
		fail("/modules/order");
	while (fscanf(order, "%127s", name) == 1) {
		char path[160];
		snprintf(path, sizeof path, "/modules/%s", name);
		const int fd = open(path, O_RDONLY | O_CLOEXEC);
		if (fd < 0 || (syscall(SYS_finit_module, fd, "", 0) < 0 && errno != EEXIST))
			say("module %s: %s", name, strerror(errno));
		if (fd >= 0)
			close(fd);
	}
	fclose(order);
}

static void report_drm(void)
{
	char line[64] = "";
	DIR *drm = opendir("/sys/class/drm");
	struct dirent *entry;
	while (drm != NULL && (entry = readdir(drm)) != NULL) {
		if (strchr(entry->d_name, '-') == NULL)
			continue;
		char path[300];
		snprintf(path, sizeof path, "/sys/class/drm/%s/modes", entry->d_name);
		FILE *modes = fopen(path, "re");
		if (modes != NULL && fgets(line, sizeof line, modes) != NULL) {
			line[strcspn(line, "\n")] = 0;
			say("drm %s %s", entry->d_name, line);
		}
		if (modes != NULL)
			fclose(modes);
	}
	if (drm != NULL)
		closedir(drm);
}

static void run(char *words[], int count)
{
	snprintf(launcher_name, sizeof launcher_name, "%s", words[1]);
	char path[128];
	snprintf(path, sizeof path, "/results/%s.out", launcher_name);
	launcher = fork();
	if (launcher < 0)
		fail("fork");
	if (launcher == 0) {
		setsid();
		const int out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (out >= 0) {
			dup2(out, 1);
			dup2(out, 2);
			close(out);
		}
		if (chdir("/roms/ports") < 0)
			_exit(126);
		char *argv[8] = {0};
		for (int i = 2; i < count && i < 9; ++i)
			argv[i - 2] = words[i];
		execv(argv[0], argv);
		_exit(127);
	}
	say("%s start %s at %ld ms", launcher_name, words[2], milliseconds());
}

static void wait_launcher(int seconds)
{
	const long begun = milliseconds();
	int status = 0;
	for (;;) {
		const pid_t got = waitpid(launcher, &status, WNOHANG);
		if (got == launcher)
			break;
		if (milliseconds() - begun > seconds * 1000L) {
			say("%s hang: its processes killed after %d s", launcher_name, seconds);
			kill(-launcher, SIGKILL);
			waitpid(launcher, &status, 0);
			break;
		}
		usleep(20000);
	}
	if (WIFEXITED(status))
		say("%s exit %d at %ld ms", launcher_name, WEXITSTATUS(status), milliseconds());
	else
		say("%s killed by signal %d", launcher_name, WTERMSIG(status));
	/* What it left running, its stand-in gptokeyb included, goes with it. */
	kill(-launcher, SIGKILL);
	while (waitpid(-1, NULL, WNOHANG) > 0)
		;
}

static void wait_for(const char *path, int seconds)
{
	const long begun = milliseconds();
	struct stat s;
	while (stat(path, &s) != 0) {
		if (milliseconds() - begun > seconds * 1000L) {
			say("waitfor %s: not there after %d s", path, seconds);
			return;
		}
		usleep(20000);
	}
	say("waitfor %s: there after %ld ms", path, milliseconds() - begun);
}

/* Has the host read the panel ("capture NAME" on the console); gives 1 when
 * it answered that the panel shows something ("ok shown"), 0 when it is
 * black ("ok blank"), -1 when it did not answer in 60 s. */
static int ask_capture(const char *name)
{
	dprintf(1, "capture %s\n", name);
	char answer[32] = "";
	const int console = open("/dev/console", O_RDONLY | O_CLOEXEC);
	struct pollfd wait_answer = {.fd = console, .events = POLLIN};
	int shown = -1;
	if (console >= 0 && poll(&wait_answer, 1, 60000) > 0 && read(console, answer, sizeof answer - 1) > 0)
		shown = strncmp(answer, "ok shown", 8) == 0;
	else
		say("capture %s: the host did not answer in 60 s", name);
	if (console >= 0)
		close(console);
	return shown;
}

/* Stops the port's program (so the panel holds its last frame), has the host
 * read the panel, lets the program go on. */
static void capture(const char *name)
{
	int signal = SIGSTOP;
	const int stopped = program_name[0] != 0 ? each_process(program_name, send_signal, &signal) : 0;
	/* A frame being presented when the program stopped reaches the panel. */
	usleep(300000);
	ask_capture(name);
	signal = SIGCONT;
	if (stopped > 0)
		each_process(program_name, send_signal, &signal);
	say("capture %s (%d stopped)", name, stopped);
}

/* Waits until the panel shows something new (the program's first frame):
 * not black, and not what it showed when called. */
static void wait_shown(int seconds)
{
	const long begun = milliseconds();
	ask_capture("before");
	while (ask_capture("shown") == 0) {
		if (milliseconds() - begun > seconds * 1000L) {
			say("shown: the panel still black after %d s", seconds);
			return;
		}
		usleep(200000);
	}
	say("shown after %ld ms", milliseconds() - begun);
}

/* Where each thread of the program is: its kernel wait and system call. */
static void report_where(pid_t pid, void *data)
{
	(void)data;
	char path[320], line[128];
	snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
	DIR *tasks = opendir(path);
	struct dirent *task;
	while (tasks != NULL && (task = readdir(tasks)) != NULL) {
		if (task->d_name[0] == '.')
			continue;
		char where[64] = "", call[64] = "";
		snprintf(path, sizeof path, "/proc/%d/task/%s/wchan", (int)pid, task->d_name);
		FILE *file = fopen(path, "re");
		if (file != NULL && fgets(where, sizeof where, file) == NULL)
			where[0] = 0;
		if (file != NULL)
			fclose(file);
		snprintf(path, sizeof path, "/proc/%d/task/%s/syscall", (int)pid, task->d_name);
		file = fopen(path, "re");
		if (file != NULL && fgets(line, sizeof line, file) != NULL)
			sscanf(line, "%63s", call);
		if (file != NULL)
			fclose(file);
		unsigned long user = 0, system = 0;
		snprintf(path, sizeof path, "/proc/%d/task/%s/stat", (int)pid, task->d_name);
		file = fopen(path, "re");
		if (file != NULL && fgets(line, sizeof line, file) != NULL) {
			const char *after = strrchr(line, ')');
			if (after != NULL)
				sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
		}
		if (file != NULL)
			fclose(file);
		say("where %s: thread %s in %s, call %s, user %lu system %lu ticks", program_name, task->d_name, where,
		    call, user, system);
	}
	if (tasks != NULL)
		closedir(tasks);
}

/* Copies a file of the system (a /proc file, read whole) to /results. */
static void save(const char *from, const char *name)
{
	char path[160], buffer[65536];
	snprintf(path, sizeof path, "/results/%s", name);
	const int in = open(from, O_RDONLY | O_CLOEXEC), out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	ssize_t n;
	while (in >= 0 && out >= 0 && (n = read(in, buffer, sizeof buffer)) > 0)
		if (write(out, buffer, (size_t)n) != n)
			break;
	if (in >= 0)
		close(in);
	if (out >= 0)
		close(out);
}

static void save_maps(pid_t pid, void *data)
{
	(void)data;
	char path[64];
	snprintf(path, sizeof path, "/proc/%d/maps", (int)pid);
	save(path, "maps");
}

/* --- Following the program's frames --------------------------------------- */

enum { kMaxSteps = 48 };
struct step {
	int frame;
	char what[16], argument[32];
};

/* The first process named as the program, waiting up to SECONDS for it. */
static void note_pid(pid_t pid, void *data)
{
	if (*(pid_t *)data <= 0)
		*(pid_t *)data = pid;
}

static pid_t find_program(int seconds)
{
	const long begun = milliseconds();
	pid_t pid = 0;
	while (each_process(program_name, note_pid, &pid) == 0 && milliseconds() - begun < seconds * 1000L)
		usleep(5000);
	return pid;
}

/* Whether the program's descriptor FD is the file PATH (the same inode). */
static int fd_is(pid_t pid, long fd, const char *path)
{
	char link[64];
	struct stat opened, file;
	snprintf(link, sizeof link, "/proc/%d/fd/%ld", (int)pid, fd);
	return stat(link, &opened) == 0 && stat(path, &file) == 0 && opened.st_dev == file.st_dev &&
	       opened.st_ino == file.st_ino;
}

static int is_present(unsigned long request)
{
	return request == DRM_IOCTL_MODE_PAGE_FLIP || request == DRM_IOCTL_MODE_SETCRTC ||
	       request == DRM_IOCTL_MODE_ATOMIC;
}

/* As the program begins to show frame N: capture frame N - 1, then the
 * presses and releases at N. Gives how many steps remain. */
static int steps_at(const struct step *steps, int count, int frame)
{
	int left = 0;
	for (int i = 0; i < count; ++i) {
		const int capture = strcmp(steps[i].what, "capture") == 0;
		if (capture && steps[i].frame == frame - 1) {
			ask_capture(steps[i].argument);
			say("frame %d captured as %s", frame - 1, steps[i].argument);
		}
		left += steps[i].frame >= frame + !capture;
	}
	for (int i = 0; i < count; ++i)
		if (strcmp(steps[i].what, "capture") != 0 && steps[i].frame == frame)
			press(steps[i].argument, strcmp(steps[i].what, "press") == 0);
	return left;
}

static void follow(const char *file, long seconds, const struct step *steps, int count)
{
	const pid_t pid = find_program(180);
	if (pid <= 0) {
		say("follow: no %s after 180 s", program_name);
		return;
	}
	if (ptrace(PTRACE_SEIZE, pid, NULL, (void *)PTRACE_O_TRACESYSGOOD) < 0 ||
	    ptrace(PTRACE_INTERRUPT, pid, NULL, NULL) < 0) {
		say("follow: %s (%d) not followed: %s", program_name, (int)pid, strerror(errno));
		return;
	}
	say("follow %s (%d) at %ld ms", program_name, (int)pid, milliseconds());
	const long begun = milliseconds();
	long stops = 0;
	int opened = 0, frame = 0, last_call = -1;
	for (;;) {
		int status;
		if (waitpid(pid, &status, __WALL) != pid) {
			say("follow: waitpid: %s", strerror(errno));
			return;
		}
		if (WIFEXITED(status) || WIFSIGNALED(status)) {
			say("follow: %s ended at frame %d", program_name, frame);
			return;
		}
		const struct timeval clock = {.tv_sec = seconds};
		settimeofday(&clock, NULL);
		++stops;
		int deliver = 0;
		const int signal = WSTOPSIG(status), event = status >> 16;
		if (signal == (SIGTRAP | 0x80)) {
			struct __ptrace_syscall_info info;
			if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, (void *)sizeof info, &info) <= 0)
				fail("PTRACE_GET_SYSCALL_INFO");
			if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
				last_call = (int)info.entry.nr;
				if (opened && last_call == SYS_ioctl && is_present((unsigned long)info.entry.args[1])) {
					++frame;
					if (steps_at(steps, count, frame) == 0) {
						ptrace(PTRACE_DETACH, pid, NULL, NULL);
						say("follow: done at frame %d, %ld ms, %ld stops", frame, milliseconds() - begun, stops);
						return;
					}
				}
			} else if (info.op == PTRACE_SYSCALL_INFO_EXIT && !opened && last_call == SYS_openat &&
			           info.exit.rval >= 0 && fd_is(pid, (long)info.exit.rval, file)) {
				opened = 1;
				say("follow: %s opened %s at %ld ms", program_name, file, milliseconds());
			}
		} else if (event == 0) {
			deliver = signal;  /* a signal for the program: passed on */
		}
		if (milliseconds() - begun > 300000L) {
			say("follow: hang at frame %d: let go after 300 s", frame);
			ptrace(PTRACE_DETACH, pid, NULL, (void *)(long)deliver);
			return;
		}
		ptrace(PTRACE_SYSCALL, pid, NULL, (void *)(long)deliver);
	}
}

/* The follow block's steps, up to "end". */
static void read_follow(FILE *plan, const char *file, long seconds)
{
	struct step steps[kMaxSteps];
	int count = 0;
	char line[256];
	while (fgets(line, sizeof line, plan) != NULL) {
		struct step step = {0};
		if (strncmp(line, "end", 3) == 0)
			break;
		if (sscanf(line, "at %d %15s %31s", &step.frame, step.what, step.argument) == 3 && count < kMaxSteps)
			steps[count++] = step;
		else
			say("plan: not understood in follow: %s", line);
	}
	follow(file, seconds, steps, count);
}

static void follow_plan(FILE *plan)
{
	char line[512];
	while (fgets(line, sizeof line, plan) != NULL) {
		char *words[12];
		int count = 0;
		for (char *word = strtok(line, " \t\n"); word != NULL && count < 12; word = strtok(NULL, " \t\n"))
			words[count++] = word;
		if (count == 0 || words[0][0] == '#')
			continue;
		if (strcmp(words[0], "time") == 0 && count == 2) {
			struct timeval t = {.tv_sec = atol(words[1])};
			settimeofday(&t, NULL);
		} else if (strcmp(words[0], "program") == 0 && count == 2) {
			snprintf(program_name, sizeof program_name, "%s", words[1]);
		} else if (strcmp(words[0], "run") == 0 && count >= 3) {
			run(words, count);
		} else if (strcmp(words[0], "sleep") == 0 && count == 2) {
			usleep((useconds_t)atoi(words[1]) * 1000);
		} else if (strcmp(words[0], "waitfor") == 0 && count == 3) {
			wait_for(words[1], atoi(words[2]));
		} else if ((strcmp(words[0], "press") == 0 || strcmp(words[0], "release") == 0) && count == 2) {
			press(words[1], words[0][0] == 'p');
		} else if (strcmp(words[0], "term") == 0) {
			terminate("fx: term", program_name, 1);
		} else if (strcmp(words[0], "capture") == 0 && count == 2) {
			capture(words[1]);
		} else if (strcmp(words[0], "wait") == 0 && count == 2) {
			wait_launcher(atoi(words[1]));
		} else if (strcmp(words[0], "shown") == 0 && count == 2) {
			wait_shown(atoi(words[1]));
		} else if (strcmp(words[0], "env") == 0 && count == 3) {
			setenv(words[1], words[2], 1);
		} else if (strcmp(words[0], "save") == 0 && count == 3) {
			save(words[1], words[2]);
		} else if (strcmp(words[0], "maps") == 0) {
			each_process(program_name, save_maps, NULL);
		} else if (strcmp(words[0], "where") == 0) {
			each_process(program_name, report_where, NULL);
		} else if (strcmp(words[0], "follow") == 0 && count == 3) {
			read_follow(plan, words[1], atol(words[2]));
		} else if (strcmp(words[0], "drm") == 0) {
			report_drm();
		} else {
			say("plan: not understood: %s", words[0]);
		}
	}
}

/* The disks may take a while to come. */
static void mount_disk(const char *device, const char *folder, const char *type, unsigned long flags)
{
	for (int i = 0; i < 500; ++i) {
		if (mount(device, folder, type, flags, "") == 0)
			return;
		usleep(10000);
	}
	fail(device);
}

int main(int argc, char **argv)
{
	if (strcmp(base_name(argv[0]), "gptokeyb") == 0)
		return gptokeyb(argc, argv);

	mount("devtmpfs", "/dev", "devtmpfs", 0, "");
	mount("proc", "/proc", "proc", 0, "");
	mount("sysfs", "/sys", "sysfs", 0, "");
	mount("tmpfs", "/tmp", "tmpfs", 0, "");
	mount("tmpfs", "/run", "tmpfs", 0, "");
	const int console = open("/dev/console", O_RDWR | O_NOCTTY);
	if (console >= 0) {
		for (int fd = 0; fd < 3; ++fd)
			if (fd != console)
				dup2(console, fd);
		if (console > 2)
			close(console);
	}
	say("init up at %ld ms", milliseconds());
	load_modules();
	say("modules loaded at %ld ms", milliseconds());
	/* The firmware's system: the root image, read-only, with the
	 * initramfs's mounts moved into it. */
	mkdir("/system", 0755);
	mount_disk("/dev/vda", "/system", "ext4", MS_RDONLY);
	const char *mounts[] = {"/dev", "/proc", "/sys", "/tmp", "/run"};
	for (size_t i = 0; i < sizeof mounts / sizeof mounts[0]; ++i) {
		char path[32];
		snprintf(path, sizeof path, "/system%s", mounts[i]);
		if (mount(mounts[i], path, NULL, MS_MOVE, NULL) < 0)
			fail(path);
	}
	if (chdir("/system") < 0 || mount(".", "/", NULL, MS_MOVE, NULL) < 0 || chroot(".") < 0 || chdir("/") < 0)
		fail("the root image");
	/* What udev and a login would have set up. */
	symlink("/proc/self/fd", "/dev/fd");
	symlink("/proc/self/fd/0", "/dev/stdin");
	symlink("/proc/self/fd/1", "/dev/stdout");
	symlink("/proc/self/fd/2", "/dev/stderr");
	setenv("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", 1);
	setenv("HOME", "/root", 1);
	setenv("XDG_RUNTIME_DIR", "/run", 1);
	/* The handhelds' GPUs have GLES alone: SDL 2 renders with it here too
	 * (through Mesa's desktop GL sdl12-compat's frames stay black). */
	setenv("SDL_RENDER_DRIVER", "opengles2", 1);
	mount_disk("/dev/vdb", "/roms", "ext4", 0);
	mount_disk("/dev/vdc", "/results", "ext4", 0);
	make_pad();
	FILE *plan = fopen("/results/plan", "re");
	if (plan == NULL)
		fail("/results/plan");
	follow_plan(plan);
	fclose(plan);
	sync();
	umount("/results");
	umount("/roms");
	say("init done at %ld ms", milliseconds());
	reboot(RB_AUTOBOOT);
	return 0;
}
