# A frame buffer and a console terminal for a static program of the bundle
# under qemu-arm, run through qemu's debugger stub (gdb-multiarch -batch -x
# fake_console.py), so that SDL's frame-buffer driver starts and ends as on
# a device: tests/bundle/bundle_test.sh reads what it did in qemu's system
# call log.
#
# Environment:
#   FAKE_PROGRAM  the program with its symbols (the build's, not the .gpe)
#   FAKE_SOCKET   qemu's debugger socket
#   FAKE_DEVICES  a folder: every path under /dev/ that the program opens is
#                 opened there instead (FAKE_DEVICES/dev/tty0, ...); files
#                 that are not there do not exist for the program
#   FAKE_FRAME_BUFFER  the frame buffer, a file of 320 x 240 16-bit pixels,
#                 which the program's SDL_FBDEV names
#   FAKE_DUMP     when set, the frame buffer is copied there at the first
#                 update of the whole display that the program's own code
#                 does not make (the handheld layer's message of a failed
#                 start, SDL_UpdateRect with width 0), and a button press is
#                 pushed at the next SDL_Delay, ending the message's wait
#
# The terminal and the frame buffer are plain files, so their ioctls fail in
# the host's kernel (ENOTTY): each one of the list below is let through to
# that kernel, so that qemu logs it, and its result is then made what a
# GP2X's kernel gives (a 320 x 240 RGB565 frame buffer, virtual terminal 2
# free, the keyboard in Unicode mode). The keyboard's key maps (KDGKBENT,
# some 65,000 calls) are read with the debugger's breakpoint off and fail.
import os
import struct

import gdb

devices = os.environ["FAKE_DEVICES"]
dump = os.environ.get("FAKE_DUMP", "")

WIDTH, HEIGHT, BYTES = 320, 240, 2
K_UNICODE = 3
FREE_VT, ACTIVE_VT = 2, 1


def var_screeninfo():
    words = [WIDTH, HEIGHT, WIDTH, HEIGHT, 0, 0, 16, 0,
             11, 5, 0, 5, 6, 0, 0, 5, 0, 0, 0, 0]  # red, green, blue, transp
    return struct.pack("<40I", *(words + [0] * (40 - len(words))))


def fix_screeninfo():
    return struct.pack("<16sIIIIIHHHHIIIIH2H", b"fake", 0, WIDTH * HEIGHT * BYTES, 0, 0, 2,  # packed, truecolor
                       0, 0, 0, 0, WIDTH * BYTES, 0, 0, 0, 0, 0, 0)


def termios():
    return struct.pack("<IIII", 0, 0, 0, 0o000013) + bytes(20)  # c_lflag: ISIG, ICANON, ECHO


# request: the bytes the kernel writes at the argument, or b"" for none.
RESULTS = {
    0x4600: var_screeninfo(),                  # FBIOGET_VSCREENINFO
    0x4601: b"",                               # FBIOPUT_VSCREENINFO
    0x4602: fix_screeninfo(),                  # FBIOGET_FSCREENINFO
    0x4606: b"",                               # FBIOPAN_DISPLAY
    0x4B3A: b"",                               # KDSETMODE
    0x4B44: struct.pack("<i", K_UNICODE),      # KDGKBMODE
    0x4B45: b"",                               # KDSKBMODE
    0x5401: termios(),                         # TCGETS
    0x5402: b"", 0x5403: b"", 0x5404: b"",     # TCSETS, TCSETSW, TCSETSF
    0x5422: b"",                               # TIOCNOTTY
    0x5600: struct.pack("<i", FREE_VT),        # VT_OPENQRY
    0x5603: struct.pack("<HHH", ACTIVE_VT, 0, 0x6),  # VT_GETSTATE
    0x5606: b"", 0x5607: b"",                  # VT_ACTIVATE, VT_WAITACTIVE
    0x560B: b"", 0x560C: b"",                  # VT_LOCKSWITCH, VT_UNLOCKSWITCH
}
KDGKBMODE = 0x4B44


def register(name):
    return int(gdb.parse_and_eval("$" + name)) & 0xFFFFFFFF


def inferior():
    return gdb.selected_inferior()


def read_string(address):
    data = b""
    while b"\0" not in data and len(data) < 4096:
        data += bytes(inferior().read_memory(address + len(data), 16 - (address + len(data)) % 16))
    return data.split(b"\0", 1)[0].decode("latin-1")


gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("file " + os.environ["FAKE_PROGRAM"])
gdb.execute("target remote " + os.environ["FAKE_SOCKET"])


def address(symbol):
    return int(gdb.parse_and_eval("(unsigned int)&" + symbol))


OPEN, IOCTL, OPEN_KEYBOARD = address("open"), address("ioctl"), address("FB_OpenKeyboard")
UPDATE, DELAY = address("SDL_UpdateRect"), address("SDL_Delay")
gdb.Breakpoint("*%d" % OPEN, internal=True)
ioctls = gdb.Breakpoint("*%d" % IOCTL, internal=True)
gdb.Breakpoint("*%d" % OPEN_KEYBOARD, internal=True)
message = gdb.Breakpoint("*%d" % UPDATE, internal=True) if dump else None
delay = None
returns = {}  # return address: (request, argument)
keyboard_return = None

while True:
    try:
        gdb.execute("continue", to_string=True)
        pc = register("pc")
    except gdb.error:
        break  # the program has ended
    if pc == OPEN:
        path = read_string(register("r0"))
        if path.startswith("/dev/"):
            at = register("sp") - 1024
            inferior().write_memory(at, (devices + path).encode() + b"\0")
            gdb.execute("set $r0 = %d" % at)
    elif pc == IOCTL:
        request = register("r1")
        if request in RESULTS:
            returns[register("lr")] = (request, register("r2"))
            gdb.Breakpoint("*%d" % register("lr"), internal=True, temporary=True)
    elif pc in returns:
        request, argument = returns.pop(pc)
        if RESULTS[request]:
            inferior().write_memory(argument, RESULTS[request])
        gdb.execute("set $r0 = 0")
        if request == KDGKBMODE and keyboard_return is not None:
            # The key maps follow, read until FB_OpenKeyboard returns.
            ioctls.enabled = False
            gdb.Breakpoint("*%d" % keyboard_return, internal=True, temporary=True)
    elif pc == OPEN_KEYBOARD:
        keyboard_return = register("lr")
    elif pc == keyboard_return:
        ioctls.enabled = True
        keyboard_return = None
    elif pc == UPDATE and message is not None and message.enabled:
        if register("r3") == 0:
            with open(os.environ["FAKE_FRAME_BUFFER"], "rb") as frame_buffer, open(dump, "wb") as copy:
                copy.write(frame_buffer.read())
            message.enabled = False
            delay = gdb.Breakpoint("*%d" % DELAY, internal=True)
    elif pc == DELAY and delay is not None and delay.enabled:
        # A button press (SDL_JOYBUTTONDOWN: joystick 0, button 12, pressed).
        gdb.execute("set $e = (unsigned int*)($sp - 256)")
        for i, word in enumerate([0x010C000A, 0, 0, 0, 0]):
            gdb.execute("set $e[%d] = %d" % (i, word))
        gdb.execute("call (int)SDL_PushEvent($e)", to_string=True)
        delay.enabled = False
