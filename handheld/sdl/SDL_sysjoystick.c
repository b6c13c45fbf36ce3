/*
 * The handheld's controls as SDL's joystick 0: 19 buttons numbered as the
 * bits of the GP2X button mask, no axes, hats or balls. Each change of the
 * mask raises SDL_JOYBUTTONDOWN or SDL_JOYBUTTONUP for every bit that
 * changed, lowest number first.
 *
 * scripts/build-sdl.sh puts this file in place of SDL's Linux joystick
 * driver for the handheld's SDL. Where the buttons come from:
 *
 *   - A Caanoo: the input device named "pollux-analog" (the first of
 *     /dev/input/event0 to event31 that carries that name). Its key events
 *     are mapped onto the GP2X numbers (kCaanooKeys below), its stick onto
 *     the eight direction buttons 0 to 7.
 *   - A GP2X F100/F200 or Wiz: /dev/GPIO, whose every 4-byte read gives the
 *     current mask (bit n set while button n is held). One read per update.
 *   - FX_GP2X_INPUT or FX_GP2X_GPIO in the environment name the device
 *     instead (a stand-in file or FIFO for tests: the input device's name is
 *     then not checked, and nothing else is looked for); when both are set,
 *     the input device is taken.
 *   - None of these: joystick 0 is still there and never reports a press, so
 *     a program that opens it runs as it would with its buttons untouched.
 *
 * The buttons held when the joystick opens (one read of /dev/GPIO; the
 * Caanoo's keys held and its stick's position, asked of the device) raise
 * no event: each counts from the moment it is let go, and its next press is
 * reported. Everything is read without blocking on the thread that pumps
 * SDL's events; short reads are kept until the rest arrives. A device that
 * fails or ends lets go of every button it reported held (their
 * SDL_JOYBUTTONUP events) and presses nothing more until it gives records
 * again.
 *
 * Every device is opened close-on-exec, so that the program that takes the
 * process's place does not inherit it.
 */
#include "SDL_config.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "SDL_error.h"
#include "SDL_events.h"
#include "SDL_joystick.h"
#include "SDL_stdinc.h"
#include "../SDL_sysjoystick.h"
#include "../SDL_joystick_c.h"

/* The GP2X button numbers (the /dev/GPIO bits) that the joystick carries. */
enum {
	kUp = 0, kUpLeft = 1, kLeft = 2, kDownLeft = 3, kDown = 4, kDownRight = 5,
	kRight = 6, kUpRight = 7, kStart = 8, kSelect = 9, kL = 10, kR = 11,
	kA = 12, kB = 13, kX = 14, kY = 15, kVolumeUp = 16, kVolumeDown = 17,
	kStickClick = 18, kButtons = 19
};
#define BUTTON_BITS ((1u << kButtons) - 1u)

/* The kernel's input events as a 32-bit ARM kernel writes them: the time
 * as two 32-bit words, then type, code and value (16 bytes). */
struct kernel_input_event {
	Uint32 seconds, microseconds;
	Uint16 type, code;
	Sint32 value;
};
enum { kEventBytes = 16 };
enum { kEvSyn = 0, kEvKey = 1, kEvAbs = 3 };
enum { kAbsX = 0, kAbsY = 1 };

/* EVIOCGNAME(length), EVIOCGKEY(length) and EVIOCGABS(axis): the kernel's
 * ioctl numbers (direction read, type 'E'), written out so that no kernel
 * header is needed. EVIOCGKEY gives the keys held as a bit array, bit n for
 * key code n (64 bytes: Linux 2.6.24's KEY_MAX is 0x1ff; a later kernel
 * gives the first 64 bytes of its larger array). EVIOCGABS asks for the five
 * numbers that Linux 2.6.24 gives (later kernels accept that size too). */
#define IOC_READ(nr, size) ((2u << 30) | ((Uint32)(size) << 16) | ('E' << 8) | (nr))
#define EVIOC_NAME(length) IOC_READ(0x06, length)
#define EVIOC_KEY(length) IOC_READ(0x18, length)
#define EVIOC_ABS(axis) IOC_READ(0x40 + (axis), 5 * sizeof(Sint32))
enum { kKeyBitBytes = 64 };

/* The Caanoo's keys and the GP2X numbers they stand for. HOME and II are
 * START (II sits where the F200's START is, beside I), I is SELECT; HOLD is
 * a lock switch and presses nothing. */
static const struct {
	Uint16 code;
	Uint8 button;
} kCaanooKeys[] = {
	{ 0x120, kA },          /* BTN_TRIGGER: A */
	{ 0x121, kX },          /* BTN_THUMB: X */
	{ 0x122, kB },          /* BTN_THUMB2: B */
	{ 0x123, kY },          /* BTN_TOP: Y */
	{ 0x124, kL },          /* BTN_TOP2: L */
	{ 0x125, kR },          /* BTN_PINKIE: R */
	{ 0x126, kStart },      /* BTN_BASE: HOME */
	{ 0x128, kSelect },     /* BTN_BASE3: I */
	{ 0x129, kStart },      /* BTN_BASE4: II */
	{ 0x12a, kStickClick }, /* BTN_BASE5: stick click */
};
#define CAANOO_KEYS (sizeof kCaanooKeys / sizeof kCaanooKeys[0])

static const char kCaanooDevice[] = "pollux-analog";
static const char kGpioPath[] = "/dev/GPIO";

enum source { kNone, kGpio, kInput };

struct joystick_hwdata {
	int fd;
	Uint32 mask;                 /* the buttons held, as last reported */
	Uint32 unreported;           /* held since the open and not let go yet */
	Uint8 pending[kEventBytes];  /* the start of a read not yet complete */
	int pending_bytes;
	Uint32 keys;                 /* input device: bit i, kCaanooKeys[i] held */
	int stick_x, stick_y;        /* input device: the stick's position */
	int stick_min[2], stick_max[2];
	Uint32 stick;                /* input device: the direction button held */
};

static enum source found_source = kNone;
static char found_path[64];

static const char *joystick_name(void)
{
	switch (found_source) {
	case kGpio: return "GP2X buttons (GPIO)";
	case kInput: return "GP2X buttons (input events)";
	default: return "GP2X buttons (none found)";
	}
}

static int is_caanoo_device(const char *path)
{
	char name[64];
	int named;
	const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return 0;
	SDL_memset(name, 0, sizeof name);
	named = ioctl(fd, EVIOC_NAME(sizeof name - 1), name) >= 0;
	close(fd);
	return named && SDL_strcmp(name, kCaanooDevice) == 0;
}

static void remember(enum source source, const char *path)
{
	found_source = source;
	SDL_strlcpy(found_path, path, sizeof found_path);
}

int SDL_SYS_JoystickInit(void)
{
	const char *input = SDL_getenv("FX_GP2X_INPUT");
	const char *gpio = SDL_getenv("FX_GP2X_GPIO");
	found_source = kNone;
	found_path[0] = 0;
	if (input != NULL && *input != 0) {
		remember(kInput, input);
	} else if (gpio != NULL && *gpio != 0) {
		remember(kGpio, gpio);
	} else {
		char path[32];
		int i;
		for (i = 0; i < 32 && found_source == kNone; ++i) {
			SDL_snprintf(path, sizeof path, "/dev/input/event%d", i);
			if (is_caanoo_device(path))
				remember(kInput, path);
		}
		if (found_source == kNone && access(kGpioPath, R_OK) == 0)
			remember(kGpio, kGpioPath);
	}
	return 1;
}

const char *SDL_SYS_JoystickName(int index)
{
	return index == 0 ? joystick_name() : NULL;
}

/* The stick's range and position as the device reports them; 0 to 255 and
 * the centre where it does not say (a stand-in file). */
static void learn_stick(struct joystick_hwdata *data)
{
	int position[2];
	int axis;
	for (axis = 0; axis < 2; ++axis) {
		Sint32 info[5]; /* value, minimum, maximum, fuzz, flat */
		data->stick_min[axis] = 0;
		data->stick_max[axis] = 255;
		position[axis] = 127;
		if (ioctl(data->fd, EVIOC_ABS(axis), info) >= 0 && info[1] < info[2]) {
			data->stick_min[axis] = info[1];
			data->stick_max[axis] = info[2];
			position[axis] = info[0];
		}
	}
	data->stick_x = position[0];
	data->stick_y = position[1];
}

/* The Caanoo's keys held, as the device reports them; none where it does
 * not say. */
static void learn_keys(struct joystick_hwdata *data)
{
	Uint8 bits[kKeyBitBytes];
	unsigned i;
	SDL_memset(bits, 0, sizeof bits);
	if (ioctl(data->fd, EVIOC_KEY(sizeof bits), bits) < 0)
		return;
	for (i = 0; i < CAANOO_KEYS; ++i) {
		const unsigned code = kCaanooKeys[i].code;
		if (bits[code / 8] & (1u << (code % 8)))
			data->keys |= 1u << i;
	}
}

static int read_record(struct joystick_hwdata *data, int size);
static Uint32 stick_button(const struct joystick_hwdata *data);
static Uint32 input_mask(const struct joystick_hwdata *data);

/* The buttons held as the joystick opens. */
static Uint32 held_at_open(struct joystick_hwdata *data)
{
	Uint32 mask = 0;
	if (found_source == kInput) {
		learn_stick(data);
		learn_keys(data);
		data->stick = stick_button(data);
		mask = input_mask(data);
	} else if (read_record(data, 4) > 0) {
		SDL_memcpy(&mask, data->pending, 4);
	}
	return mask & BUTTON_BITS;
}

int SDL_SYS_JoystickOpen(SDL_Joystick *joystick)
{
	struct joystick_hwdata *data;
	if (joystick->index != 0) {
		SDL_SetError("There is one joystick");
		return -1;
	}
	data = (struct joystick_hwdata *)SDL_malloc(sizeof *data);
	if (data == NULL) {
		SDL_OutOfMemory();
		return -1;
	}
	SDL_memset(data, 0, sizeof *data);
	data->fd = found_source == kNone ? -1 : open(found_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (data->fd >= 0)
		data->unreported = held_at_open(data);
	joystick->hwdata = data;
	joystick->name = joystick_name();
	joystick->nbuttons = kButtons;
	joystick->naxes = 0;
	joystick->nhats = 0;
	joystick->nballs = 0;
	return 0;
}

/* Raises an event for each button whose state differs in the new mask. A
 * button held since the open stays unreported until it is let go. */
static void report(SDL_Joystick *joystick, Uint32 mask)
{
	struct joystick_hwdata *data = joystick->hwdata;
	Uint32 changed;
	int button;
	data->unreported &= mask;
	mask &= BUTTON_BITS & ~data->unreported;
	changed = data->mask ^ mask;
	data->mask = mask;
	for (button = 0; button < kButtons; ++button) {
		if (changed & (1u << button))
			SDL_PrivateJoystickButton(joystick, (Uint8)button,
			                          (mask & (1u << button)) ? SDL_PRESSED : SDL_RELEASED);
	}
}

/* Reads until the pending bytes make a whole record of `size` bytes, at
 * most once: 1 when one is complete, 0 when the device has nothing to give
 * now, -1 when it is at its end or fails. What was read so far is kept. */
static int read_record(struct joystick_hwdata *data, int size)
{
	ssize_t got;
	do {
		got = read(data->fd, data->pending + data->pending_bytes,
		           (size_t)(size - data->pending_bytes));
	} while (got < 0 && errno == EINTR);
	if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
		return 0;
	if (got <= 0)
		return -1;
	data->pending_bytes += (int)got;
	if (data->pending_bytes < size)
		return 0;
	data->pending_bytes = 0;
	return 1;
}

static void update_gpio(SDL_Joystick *joystick)
{
	struct joystick_hwdata *data = joystick->hwdata;
	Uint32 mask;
	const int got = read_record(data, 4);
	if (got < 0)
		report(joystick, 0);
	if (got <= 0)
		return;
	SDL_memcpy(&mask, data->pending, 4);
	report(joystick, mask);
}

/* The direction button for the stick's position: the middle half of each
 * axis is the centre. */
static Uint32 stick_button(const struct joystick_hwdata *data)
{
	static const Sint8 kDirections[3][3] = {
		/* rows: up, centre, down; columns: left, centre, right */
		{ kUpLeft, kUp, kUpRight },
		{ kLeft, -1, kRight },
		{ kDownLeft, kDown, kDownRight },
	};
	int position[2];
	int step[2];
	int axis;
	Sint8 button;
	position[0] = data->stick_x;
	position[1] = data->stick_y;
	for (axis = 0; axis < 2; ++axis) {
		const int low = data->stick_min[axis], high = data->stick_max[axis];
		const int quarter = (high - low) / 4;
		step[axis] = position[axis] < low + quarter ? 0 : position[axis] > high - quarter ? 2 : 1;
	}
	button = kDirections[step[1]][step[0]];
	return button < 0 ? 0 : 1u << button;
}

static Uint32 input_mask(const struct joystick_hwdata *data)
{
	Uint32 mask = data->stick;
	unsigned i;
	for (i = 0; i < CAANOO_KEYS; ++i) {
		if (data->keys & (1u << i))
			mask |= 1u << kCaanooKeys[i].button;
	}
	return mask;
}

/* Takes every event waiting. A key reports at once; the stick's axes come
 * one event each and report together at the next synchronisation, or when
 * no more events wait. */
static void update_input(SDL_Joystick *joystick)
{
	struct joystick_hwdata *data = joystick->hwdata;
	struct kernel_input_event event;
	int got;
	while ((got = read_record(data, kEventBytes)) > 0) {
		unsigned i;
		SDL_memcpy(&event, data->pending, kEventBytes);
		if (event.type == kEvKey) {
			for (i = 0; i < CAANOO_KEYS; ++i) {
				if (kCaanooKeys[i].code != event.code)
					continue;
				if (event.value != 0)
					data->keys |= 1u << i;
				else
					data->keys &= ~(1u << i);
				report(joystick, input_mask(data));
			}
		} else if (event.type == kEvAbs && (event.code == kAbsX || event.code == kAbsY)) {
			if (event.code == kAbsX)
				data->stick_x = event.value;
			else
				data->stick_y = event.value;
		} else if (event.type == kEvSyn) {
			data->stick = stick_button(data);
			report(joystick, input_mask(data));
		}
	}
	if (got < 0) {
		data->keys = 0;
		data->stick_x = (data->stick_min[0] + data->stick_max[0]) / 2;
		data->stick_y = (data->stick_min[1] + data->stick_max[1]) / 2;
	}
	data->stick = stick_button(data);
	report(joystick, input_mask(data));
}

void SDL_SYS_JoystickUpdate(SDL_Joystick *joystick)
{
	struct joystick_hwdata *data = joystick->hwdata;
	if (data == NULL || data->fd < 0)
		return;
	if (found_source == kInput)
		update_input(joystick);
	else
		update_gpio(joystick);
}

void SDL_SYS_JoystickClose(SDL_Joystick *joystick)
{
	struct joystick_hwdata *data = joystick->hwdata;
	if (data == NULL)
		return;
	if (data->fd >= 0)
		close(data->fd);
	SDL_free(data);
	joystick->hwdata = NULL;
}

void SDL_SYS_JoystickQuit(void)
{
	found_source = kNone;
	found_path[0] = 0;
}
