/* The boot test's init: process 1 of the emulated ARM machine
 * (tests/boot/boot_test.sh), and the stand-in menu program when it is
 * started as /usr/gp2x/gp2xmenu.
 *
 * As init it mounts the card's two partitions (the SD card at /mnt/sd, the
 * test's own results at /results), reads /results/plan and does what it
 * says, reporting on the console (the first serial port) in lines that start
 * "fx: ", and ends with a restart (qemu runs with -no-reboot, so it ends
 * too). Commands of the plan, one a line:
 *
 *   time SECONDS       the clock each program starts at (set before it starts)
 *   card [sync]        mounts the card (/dev/mmcblk0p1, vfat) at /mnt/sd
 *   gpio               makes /dev/GPIO a FIFO, written a mask at a time
 *   pollux             makes an input device named "pollux-analog" (uinput)
 *   fb                 reports the frame buffer's mode
 *   run NAME PROGRAM FOLDER [setsid] [notty0] [loop PICTURE]
 *     starts /mnt/sd/FOLDER/PROGRAM as the menu does: from its folder, as
 *     ./PROGRAM, with no arguments, standard input and output on the console
 *     and standard error to /results/NAME.err; with setsid it starts in a
 *     session of its own, with notty0 there is no /dev/tty0; PICTURE is
 *     the last file it opens before its loop. Lines up to
 *     `end` say what happens during the run:
 *   at start|end capture    the frame buffer before the start, or when the
 *                           program has ended or started the menu
 *   at N capture|gpio MASK|key CODE VALUE|stick X Y
 *                           at the program's N-th poll of its controls after
 *                           it opened PICTURE (the loop's polls): the frame
 *                           buffer to /results/NAME-pollN.raw, or a button
 *                           mask, a key or the stick to the controls, which
 *                           that poll then reads
 *   sleep N capture|poweroff
 *                           at the program's first pause (nanosleep) after
 *                           poll N: the frame buffer to
 *                           /results/NAME-message.raw, or the power cut
 *                           (a restart, with nothing synced)
 *   end
 *
 * From the moment the program opens PICTURE (inotify tells) it runs under
 * ptrace: each system call stops it, so the polls and the pause are seen as
 * they begin, with the frame buffer as the program left it, and a call that
 * the kernel does not know (ENOSYS) is reported. Once it starts
 * the menu it is let go. A program that neither ends nor starts the menu
 * within the run's time is killed ("hang"). After each run the consoles are
 * put back as they were at the start, for the next one.
 *
 * As the menu it reports how it was started and what it inherited: its
 * arguments, folder and session, its open files, and each virtual console's
 * mode and keyboard mode.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <linux/uinput.h>
#include <linux/vt.h>
#include <signal.h>
#include <poll.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <sys/klog.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#define RUN_SECONDS 120  /* a program that takes longer hangs */
#define MAX_ACTIONS 64

/* The old ABI's numbers of the calls the tracer watches (the bundle's
 * programs make every call through the old entry; the kernel reports the
 * number without its base). */
enum { kRead = 3, kNanosleep = 162 };

/* One line of the report, written whole and waited for. */
static void say(const char *format, ...)
{
	char line[512] = "fx: ";
	va_list args;
	va_start(args, format);
	int n = vsnprintf(line + 4, sizeof line - 5, format, args);
	va_end(args);
	if (n < 0)
		return;
	n += 4;
	if (n > (int)sizeof line - 2)
		n = sizeof line - 2;
	line[n++] = '\n';
	if (write(1, line, (size_t)n) == n)
		tcdrain(1);
}

/* The end of the kernel's log, after a failure. */
static void report_kernel_log(void)
{
	static char log[16384];
	const int n = klogctl(3, log, sizeof log - 1);  /* SYSLOG_ACTION_READ_ALL */
	if (n <= 0)
		return;
	log[n] = 0;
	int lines = 0;
	char *start = log + n;
	while (start > log && lines < 16)
		if (*--start == '\n')
			++lines;
	for (char *line = strtok(start, "\n"); line != NULL; line = strtok(NULL, "\n"))
		say("kernel: %s", line);
}

static void fail(const char *what)
{
	say("init failed: %s: %s", what, strerror(errno));
	report_kernel_log();
	sync();
	reboot(RB_AUTOBOOT);
	_exit(1);
}

/* --- What a menu inherits ------------------------------------------------ */

static const char *display_mode(int mode)
{
	return mode == KD_TEXT ? "text" : mode == KD_GRAPHICS ? "graphics" : "other";
}

static const char *keyboard_mode(int mode)
{
	switch (mode) {
	case K_RAW: return "raw";
	case K_XLATE: return "xlate";
	case K_MEDIUMRAW: return "mediumraw";
	case K_UNICODE: return "unicode";
	case K_OFF: return "off";
	default: return "other";
	}
}

/* The virtual consoles: which one shows, and the display and keyboard mode
 * of that one and of each one in use. */
static void report_consoles(const char *who)
{
	int fd = open("/dev/tty0", O_RDONLY | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		fd = open("/dev/tty1", O_RDONLY | O_NOCTTY | O_CLOEXEC);
	struct vt_stat state;
	if (fd < 0 || ioctl(fd, VT_GETSTATE, &state) < 0) {
		say("%s consoles unknown: %s", who, strerror(errno));
		if (fd >= 0)
			close(fd);
		return;
	}
	close(fd);
	say("%s console shown %d", who, state.v_active);
	for (int n = 1; n < 16; ++n) {
		if (!(state.v_state & (1u << n)) && n != state.v_active)
			continue;
		char path[16];
		snprintf(path, sizeof path, "/dev/tty%d", n);
		int mode = -1, keyboard = -1;
		fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
		if (fd >= 0) {
			ioctl(fd, KDGETMODE, &mode);
			ioctl(fd, KDGKBMODE, &keyboard);
			close(fd);
		}
		say("%s console %d %s %s", who, n, display_mode(mode), keyboard_mode(keyboard));
	}
}

static int menu(int argc, char **argv)
{
	char text[256] = "";
	for (int i = 0; i < argc; ++i)
		snprintf(text + strlen(text), sizeof text - strlen(text), "%s%s", i ? " " : "", argv[i]);
	say("menu started: %s", text);
	if (getcwd(text, sizeof text) == NULL)
		strcpy(text, "?");
	say("menu folder %s", text);
	say("menu session %s", getsid(0) == getpid() ? "leader" : "member");
	DIR *fds = opendir("/proc/self/fd");
	struct dirent *entry;
	while (fds != NULL && (entry = readdir(fds)) != NULL) {
		const int fd = atoi(entry->d_name);
		if (entry->d_name[0] == '.' || fd == dirfd(fds))
			continue;
		char link[64], target[256];
		snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
		const ssize_t n = readlink(link, target, sizeof target - 1);
		target[n < 0 ? 0 : n] = 0;
		say("menu file %d %s", fd, target);
	}
	if (fds != NULL)
		closedir(fds);
	report_consoles("menu");
	say("menu ends");
	return 0;
}

/* --- The machine's devices ------------------------------------------------- */

static int gpio = -1;    /* /dev/GPIO, the writing end */
static int pollux = -1;  /* uinput */

static void make_gpio(void)
{
	if (mkfifo("/dev/GPIO", 0666) < 0)
		fail("mkfifo /dev/GPIO");
	gpio = open("/dev/GPIO", O_RDWR | O_NONBLOCK | O_CLOEXEC);
	if (gpio < 0)
		fail("/dev/GPIO");
	say("gpio /dev/GPIO");
}

static void make_pollux(void)
{
	pollux = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	if (pollux < 0)
		fail("/dev/uinput");
	ioctl(pollux, UI_SET_EVBIT, EV_KEY);
	for (int code = BTN_TRIGGER; code <= BTN_BASE5; ++code)
		ioctl(pollux, UI_SET_KEYBIT, code);
	ioctl(pollux, UI_SET_EVBIT, EV_ABS);
	for (int axis = ABS_X; axis <= ABS_Y; ++axis) {
		struct uinput_abs_setup abs;
		memset(&abs, 0, sizeof abs);
		abs.code = axis;
		abs.absinfo.minimum = 0;
		abs.absinfo.maximum = 255;
		abs.absinfo.value = 128;
		ioctl(pollux, UI_SET_ABSBIT, axis);
		if (ioctl(pollux, UI_ABS_SETUP, &abs) < 0)
			fail("UI_ABS_SETUP");
	}
	struct uinput_setup setup;
	memset(&setup, 0, sizeof setup);
	setup.id.bustype = BUS_HOST;
	strcpy(setup.name, "pollux-analog");
	if (ioctl(pollux, UI_DEV_SETUP, &setup) < 0 || ioctl(pollux, UI_DEV_CREATE) < 0)
		fail("uinput device");
	say("pollux pollux-analog");
}

static void input_event(int type, int code, int value)
{
	struct input_event event;
	memset(&event, 0, sizeof event);
	event.type = type;
	event.code = code;
	event.value = value;
	if (write(pollux, &event, sizeof event) != sizeof event)
		say("uinput write: %s", strerror(errno));
}

static void report_fb(void)
{
	int fd = open("/dev/fb0", O_RDONLY | O_CLOEXEC);
	struct fb_var_screeninfo var;
	struct fb_fix_screeninfo fix;
	if (fd < 0 || ioctl(fd, FBIOGET_VSCREENINFO, &var) < 0 || ioctl(fd, FBIOGET_FSCREENINFO, &fix) < 0)
		fail("/dev/fb0");
	close(fd);
	say("fb %ux%ux%u line %u red %u/%u green %u/%u blue %u/%u", var.xres, var.yres, var.bits_per_pixel,
	    fix.line_length, var.red.offset, var.red.length, var.green.offset, var.green.length, var.blue.offset,
	    var.blue.length);
}

/* The frame buffer's visible lines to /results/NAME-LABEL.raw. */
static void capture(const char *name, const char *label)
{
	static char pixels[4 << 20];
	int fd = open("/dev/fb0", O_RDONLY | O_CLOEXEC);
	struct fb_var_screeninfo var;
	struct fb_fix_screeninfo fix;
	if (fd < 0 || ioctl(fd, FBIOGET_VSCREENINFO, &var) < 0 || ioctl(fd, FBIOGET_FSCREENINFO, &fix) < 0)
		fail("/dev/fb0");
	size_t size = (size_t)fix.line_length * var.yres, got = 0;
	if (size > sizeof pixels)
		size = sizeof pixels;
	while (got < size) {
		const ssize_t n = pread(fd, pixels + got, size - got, (off_t)got);
		if (n <= 0)
			break;
		got += (size_t)n;
	}
	close(fd);
	char path[96];
	snprintf(path, sizeof path, "/results/%s-%s.raw", name, label);
	fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0 || write(fd, pixels, got) != (ssize_t)got)
		fail(path);
	close(fd);
	say("%s capture %s %zu bytes", name, label, got);
}

/* --- Runs ----------------------------------------------------------------- */

enum kind { kCapture, kGpio, kKey, kStick };
struct action {
	int poll;  /* from 1; 0 before the start, -1 at the end */
	enum kind kind;
	int a, b;
};
struct run {
	char name[32], program[32], folder[128], loop_picture[32];
	int setsid, notty0;
	struct action actions[MAX_ACTIONS];
	int count;
	int sleep_poll;  /* 0: none */
	int sleep_poweroff;
};

static long run_clock;  /* the time each program starts at */
static volatile sig_atomic_t timed_out;

static void on_alarm(int signal)
{
	(void)signal;
	timed_out = 1;
}

static long now(void)
{
	struct timeval tv;
	gettimeofday(&tv, NULL);
	return tv.tv_sec;
}

static long milliseconds(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static void act(const struct run *run, const struct action *action)
{
	char label[16];
	switch (action->kind) {
	case kCapture:
		if (action->poll > 0)
			snprintf(label, sizeof label, "poll%d", action->poll);
		else
			strcpy(label, action->poll == 0 ? "start" : "end");
		capture(run->name, label);
		break;
	case kGpio: {
		const uint32_t mask = (uint32_t)action->a;
		if (write(gpio, &mask, 4) != 4)
			say("gpio write: %s", strerror(errno));
		break;
	}
	case kKey:
		input_event(EV_KEY, action->a, action->b);
		input_event(EV_SYN, SYN_REPORT, 0);
		break;
	case kStick:
		input_event(EV_ABS, ABS_X, action->a);
		input_event(EV_ABS, ABS_Y, action->b);
		input_event(EV_SYN, SYN_REPORT, 0);
		break;
	}
}

static void act_at(const struct run *run, int poll)
{
	for (int i = 0; i < run->count; ++i)
		if (run->actions[i].poll == poll)
			act(run, &run->actions[i]);
}

static int has_actions(const struct run *run, int poll)
{
	for (int i = 0; i < run->count; ++i)
		if (run->actions[i].poll == poll)
			return 1;
	return 0;
}

/* What the program's file descriptor is: 'g' /dev/GPIO, 'e' an input
 * event device, 0 anything else. */
static int controls_kind(pid_t pid, unsigned long fd)
{
	char link[64], target[64];
	snprintf(link, sizeof link, "/proc/%d/fd/%lu", (int)pid, fd);
	const ssize_t n = readlink(link, target, sizeof target - 1);
	if (n <= 0)
		return 0;
	target[n] = 0;
	if (strcmp(target, "/dev/GPIO") == 0)
		return 'g';
	return strncmp(target, "/dev/input/event", 16) == 0 ? 'e' : 0;
}

static const char *base_name(const char *path)
{
	const char *slash = strrchr(path, '/');
	return slash != NULL ? slash + 1 : path;
}

static void start_program(const struct run *run)
{
	char path[160];
	if (run->setsid)
		setsid();
	snprintf(path, sizeof path, "/results/%s.err", run->name);
	const int err = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (err >= 0 && err != 2) {
		dup2(err, 2);
		close(err);
	}
	snprintf(path, sizeof path, "/mnt/sd/%s", run->folder);
	if (chdir(path) < 0)
		_exit(126);
	snprintf(path, sizeof path, "./%s", run->program);
	execl(path, path, (char *)NULL);
	_exit(127);
}

/* The program's standard error, line by line. */
static void report_errors(const struct run *run)
{
	char path[96], line[256];
	snprintf(path, sizeof path, "/results/%s.err", run->name);
	FILE *file = fopen(path, "re");
	while (file != NULL && fgets(line, sizeof line, file) != NULL) {
		line[strcspn(line, "\n")] = 0;
		say("%s stderr %s", run->name, line);
	}
	if (file != NULL)
		fclose(file);
}

/* The consoles as the init started them: the first one shown, in text mode
 * with its keyboard mode, and switching allowed; a program that left them
 * otherwise has been reported by the menu by then. */
static int console_keyboard = K_UNICODE;

static void reset_consoles(void)
{
	int fd = open("/dev/tty1", O_RDWR | O_NOCTTY | O_CLOEXEC);
	struct vt_stat state;
	if (fd < 0 || ioctl(fd, VT_GETSTATE, &state) < 0)
		fail("/dev/tty1");
	ioctl(fd, VT_UNLOCKSWITCH, 1);
	for (int n = 1; n < 16; ++n) {
		if (!(state.v_state & (1u << n)) && n != state.v_active)
			continue;
		char path[16];
		snprintf(path, sizeof path, "/dev/tty%d", n);
		const int tty = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
		if (tty >= 0) {
			ioctl(tty, KDSETMODE, KD_TEXT);
			ioctl(tty, KDSKBMODE, console_keyboard);
			close(tty);
		}
	}
	if (state.v_active != 1 && ioctl(fd, VT_ACTIVATE, 1) == 0)
		ioctl(fd, VT_WAITACTIVE, 1);
	close(fd);
}

/* Waits for the program to open its last picture, or to end, or for the
 * run's time to pass: 1 when it opened the picture. */
static int wait_for_picture(const struct run *run, pid_t pid, int watch)
{
	const int process = (int)syscall(SYS_pidfd_open, pid, 0);
	if (process < 0)
		fail("pidfd_open");
	struct pollfd fds[2] = {{.fd = watch, .events = POLLIN}, {.fd = process, .events = POLLIN}};
	const int count = watch >= 0 ? 2 : 1;
	struct pollfd *waiting = watch >= 0 ? fds : fds + 1;
	const int ready = poll(waiting, (nfds_t)count, RUN_SECONDS * 1000);
	close(process);
	if (ready == 0) {
		say("%s hang: killed after %d s", run->name, RUN_SECONDS);
		kill(pid, SIGKILL);
		return 0;
	}
	if (watch < 0 || !(fds[0].revents & POLLIN))
		return 0;
	say("%s picture %s opened at %ld", run->name, run->loop_picture, now());
	return 1;
}

static void do_run(const struct run *run)
{
	const long begun = milliseconds();
	report_consoles(run->name);
	if (run->notty0 && unlink("/dev/tty0") < 0)
		fail("unlink /dev/tty0");
	act_at(run, 0);

	int watch = -1;
	if (run->loop_picture[0] != 0) {
		char path[192];
		snprintf(path, sizeof path, "/mnt/sd/%s/%s", run->folder, run->loop_picture);
		watch = inotify_init1(IN_CLOEXEC);
		if (watch < 0 || inotify_add_watch(watch, path, IN_OPEN) < 0)
			fail(path);
	}
	struct timeval start = {.tv_sec = run_clock, .tv_usec = 0};
	if (run_clock != 0 && settimeofday(&start, NULL) < 0)
		fail("settimeofday");
	const pid_t pid = fork();
	if (pid < 0)
		fail("fork");
	if (pid == 0)
		start_program(run);
	say("%s start %s/%s%s%s at %ld", run->name, run->folder, run->program, run->setsid ? " setsid" : "",
	    run->notty0 ? " notty0" : "", now());

	/* Until the program has opened its last picture it runs on its own;
	 * from then on, until it starts the menu, every system call stops it. */
	int traced = wait_for_picture(run, pid, watch);
	if (watch >= 0)
		close(watch);
	if (traced && (ptrace(PTRACE_SEIZE, pid, NULL,
	                      (void *)(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL)) < 0 ||
	               ptrace(PTRACE_INTERRUPT, pid, NULL, NULL) < 0)) {
		/* It ended meanwhile. */
		say("%s not followed: %s", run->name, strerror(errno));
		traced = 0;
	}
	timed_out = 0;
	alarm(RUN_SECONDS);
	int execs = 0, polls = 0, slept = 0;
	int last_call = -1, last_fd_kind = 0;
	long last_result = 0;
	for (;;) {
		int status;
		const pid_t got = waitpid(pid, &status, __WALL);
		if (got < 0) {
			if (errno == EINTR && timed_out) {
				say("%s hang: killed after %d s", run->name, RUN_SECONDS);
				kill(pid, SIGKILL);
				timed_out = 0;
				continue;
			}
			fail("waitpid");
		}
		if (WIFEXITED(status) || WIFSIGNALED(status)) {
			if (execs == 0)
				act_at(run, -1);
			if (WIFEXITED(status))
				say("%s exit %d at %ld", run->name, WEXITSTATUS(status), now());
			else
				say("%s killed by signal %d (%s)", run->name, WTERMSIG(status), strsignal(WTERMSIG(status)));
			break;
		}
		if (!WIFSTOPPED(status) || !traced)
			continue;
		const int signal = WSTOPSIG(status), event = status >> 16;
		int deliver = 0;
		if (event == PTRACE_EVENT_EXEC) {
			++execs;
			char link[32], target[128];
			snprintf(link, sizeof link, "/proc/%d/exe", (int)pid);
			const ssize_t n = readlink(link, target, sizeof target - 1);
			target[n < 0 ? 0 : n] = 0;
			act_at(run, -1);
			say("%s exec %s after %d polls", run->name, target, polls);
			ptrace(PTRACE_DETACH, pid, NULL, NULL);
			traced = 0;
			continue;
		} else if (signal == (SIGTRAP | 0x80)) {
			struct __ptrace_syscall_info info;
			if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, (void *)sizeof info, &info) <= 0)
				fail("PTRACE_GET_SYSCALL_INFO");
			if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
				const int call = (int)info.entry.nr;
				if (call == kRead) {
					const int kind = controls_kind(pid, (unsigned long)info.entry.args[0]);
					/* A poll reads /dev/GPIO once, an event device until
					 * it has nothing more. */
					const int continues = kind == 'e' && last_call == kRead && last_fd_kind == 'e' && last_result > 0;
					if (kind != 0 && !continues) {
						++polls;
						if (polls == 1 || has_actions(run, polls))
							say("%s poll %d at %ld", run->name, polls, now());
						act_at(run, polls);
					}
					last_fd_kind = kind;
				} else if (call == kNanosleep && run->sleep_poll > 0 && polls >= run->sleep_poll && !slept) {
					slept = 1;
					if (run->sleep_poweroff) {
						say("%s power cut at the pause after poll %d", run->name, polls);
						reboot(RB_AUTOBOOT);
					}
					capture(run->name, "message");
				}
				last_call = call;
			} else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
				last_result = (long)info.exit.rval;
				if (last_call >= 0 && last_result == -ENOSYS)
					say("%s call %d: ENOSYS", run->name, last_call);
			}
		} else if (event == 0) {
			/* A signal for the program: reported, and delivered. */
			say("%s signal %d (%s)", run->name, signal, strsignal(signal));
			deliver = signal;
		}
		ptrace(PTRACE_SYSCALL, pid, NULL, (void *)(long)deliver);
	}
	alarm(0);
	report_errors(run);
	if (run->notty0 && mknod("/dev/tty0", S_IFCHR | 0620, makedev(4, 0)) < 0)
		fail("mknod /dev/tty0");
	reset_consoles();
	say("%s done in %ld ms", run->name, milliseconds() - begun);
}

/* --- The plan ------------------------------------------------------------- */

/* The card is found while the init starts: its partitions may take a while
 * to come, and to mount. */
static void mount_partition(const char *device, const char *folder, unsigned long flags)
{
	int error = 0;
	for (int i = 0; i < 1000; ++i) {
		if (mount(device, folder, "vfat", flags, "") == 0)
			return;
		error = errno;
		usleep(10000);
	}
	errno = error;
	fail(device);
}

static void mount_card(int synchronous)
{
	mkdir("/mnt/sd", 0755);
	mount_partition("/dev/mmcblk0p1", "/mnt/sd", synchronous ? MS_SYNCHRONOUS : 0);
	say("card /dev/mmcblk0p1 at /mnt/sd%s", synchronous ? " (sync)" : "");
}

static void parse_action(struct run *run, char *words[], int count)
{
	if (count >= 2 && strcmp(words[0], "sleep") == 0) {
		run->sleep_poll = atoi(words[1]);
		run->sleep_poweroff = count >= 3 && strcmp(words[2], "poweroff") == 0;
		return;
	}
	if (count < 3 || strcmp(words[0], "at") != 0 || run->count == MAX_ACTIONS) {
		say("plan: not understood: %s", words[0]);
		return;
	}
	struct action *action = &run->actions[run->count++];
	action->poll = strcmp(words[1], "start") == 0 ? 0 : strcmp(words[1], "end") == 0 ? -1 : atoi(words[1]);
	action->a = count >= 4 ? (int)strtol(words[3], NULL, 0) : 0;
	action->b = count >= 5 ? (int)strtol(words[4], NULL, 0) : 0;
	if (strcmp(words[2], "gpio") == 0)
		action->kind = kGpio;
	else if (strcmp(words[2], "key") == 0)
		action->kind = kKey;
	else if (strcmp(words[2], "stick") == 0)
		action->kind = kStick;
	else
		action->kind = kCapture;
}

static void follow_plan(FILE *plan)
{
	char line[256];
	static struct run run;
	int in_run = 0;
	while (fgets(line, sizeof line, plan) != NULL) {
		char *words[8];
		int count = 0;
		for (char *word = strtok(line, " \t\n"); word != NULL && count < 8; word = strtok(NULL, " \t\n"))
			words[count++] = word;
		if (count == 0 || words[0][0] == '#')
			continue;
		if (in_run) {
			if (strcmp(words[0], "end") == 0) {
				do_run(&run);
				in_run = 0;
			} else {
				parse_action(&run, words, count);
			}
		} else if (strcmp(words[0], "time") == 0 && count == 2) {
			run_clock = atol(words[1]);
		} else if (strcmp(words[0], "card") == 0) {
			mount_card(count == 2 && strcmp(words[1], "sync") == 0);
		} else if (strcmp(words[0], "gpio") == 0) {
			make_gpio();
		} else if (strcmp(words[0], "pollux") == 0) {
			make_pollux();
		} else if (strcmp(words[0], "fb") == 0) {
			report_fb();
		} else if (strcmp(words[0], "run") == 0 && count >= 4) {
			memset(&run, 0, sizeof run);
			snprintf(run.name, sizeof run.name, "%s", words[1]);
			snprintf(run.program, sizeof run.program, "%s", words[2]);
			snprintf(run.folder, sizeof run.folder, "%s", words[3]);
			for (int i = 4; i < count; ++i) {
				if (strcmp(words[i], "setsid") == 0)
					run.setsid = 1;
				else if (strcmp(words[i], "notty0") == 0)
					run.notty0 = 1;
				else if (strcmp(words[i], "loop") == 0 && i + 1 < count)
					snprintf(run.loop_picture, sizeof run.loop_picture, "%s", words[++i]);
			}
			in_run = 1;
		} else {
			say("plan: not understood: %s", words[0]);
		}
	}
}

int main(int argc, char **argv)
{
	if (strcmp(base_name(argv[0]), "gp2xmenu") == 0)
		return menu(argc, argv);

	mount("devtmpfs", "/dev", "devtmpfs", 0, "");
	mount("proc", "/proc", "proc", 0, "");
	mount("sysfs", "/sys", "sysfs", 0, "");
	const int console = open("/dev/console", O_RDWR | O_NOCTTY);
	if (console >= 0) {
		for (int fd = 0; fd < 3; ++fd)
			if (fd != console)
				dup2(console, fd);
		if (console > 2)
			close(console);
	}
	struct sigaction alarm_action;
	memset(&alarm_action, 0, sizeof alarm_action);
	alarm_action.sa_handler = on_alarm;
	sigaction(SIGALRM, &alarm_action, NULL);
	/* The system's own console stays in use, as on a device: SDL takes the
	 * next free one. */
	const int tty1 = open("/dev/tty1", O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (tty1 < 0)
		fail("/dev/tty1");
	ioctl(tty1, KDGKBMODE, &console_keyboard);
	say("init up");

	mkdir("/results", 0755);
	mount_partition("/dev/mmcblk0p2", "/results", 0);
	FILE *plan = fopen("/results/plan", "re");
	if (plan == NULL)
		fail("/results/plan");
	follow_plan(plan);
	fclose(plan);

	sync();
	umount("/results");
	umount("/mnt/sd");
	say("init done");
	reboot(RB_AUTOBOOT);
	return 0;
}
