#!/usr/bin/env python3
"""Runs one boot of the emulated handheld and answers its init's requests:

    boot.py SECONDS CONSOLE_LOG CAPTURES QEMU_ARGS...

starts qemu-system-aarch64 QEMU_ARGS with its serial console on this
program's pipes and its QMP on a socket in CAPTURES, copies the console to
CONSOLE_LOG, and when the init writes "capture NAME" saves the panel (the
virtio GPU's scanout, QMP screendump) as CAPTURES/NAME.ppm and answers
"ok shown", or "ok blank" when the panel is all black or as it was at the
last capture named "before".
Ends qemu after SECONDS with a message naming the last thing the init said.
"""
import json
import os
import selectors
import socket
import subprocess
import sys
import time


def qmp_connect(path, deadline):
    while time.monotonic() < deadline:
        try:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.connect(path)
            stream = sock.makefile("rw")
            stream.readline()  # the greeting
            qmp(stream, "qmp_capabilities")
            return stream
        except OSError:
            time.sleep(0.05)
    raise SystemExit("boot.py: no QMP socket from qemu")


def qmp(stream, command, **arguments):
    stream.write(json.dumps({"execute": command, "arguments": arguments}) + "\n")
    stream.flush()
    while True:
        reply = json.loads(stream.readline())
        if "return" in reply or "error" in reply:
            return reply


def pixels(path):
    """The PPM panel's pixel bytes (empty when there is none)."""
    try:
        with open(path, "rb") as ppm:
            header = ppm.read().split(b"\n", 3)
    except OSError:
        return b""
    return header[3] if len(header) == 4 else b""


def main():
    seconds, log_path, captures = float(sys.argv[1]), sys.argv[2], sys.argv[3]
    socket_path = os.path.join(captures, "qmp.sock")
    qemu = subprocess.Popen(
        ["qemu-system-aarch64", *sys.argv[4:], "-qmp", f"unix:{socket_path},server=on,wait=off",
         "-serial", "stdio"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + seconds
    monitor = qmp_connect(socket_path, deadline)
    selector = selectors.DefaultSelector()
    selector.register(qemu.stdout, selectors.EVENT_READ)
    pending, last = b"", "nothing"
    before = b""  # the panel of the last capture named "before"
    with open(log_path, "wb") as log:
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                qemu.kill()
                qemu.wait()
                print(f"boot.py: the boot hung: qemu ended after {seconds:.0f} s; the init's last line: {last}",
                      file=sys.stderr)
                return 1
            if not selector.select(min(left, 1.0)):
                continue
            chunk = os.read(qemu.stdout.fileno(), 65536)
            if not chunk:
                break
            log.write(chunk)
            log.flush()
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                text = line.decode(errors="replace").strip()
                if text.startswith("fx: "):
                    last = text[4:]
                if text.startswith("capture "):
                    name = text.split()[1]
                    path = os.path.join(captures, name + ".ppm")
                    reply = qmp(monitor, "screendump", filename=path)
                    if "error" in reply:
                        print(f"boot.py: screendump {name}: {reply['error']}", file=sys.stderr)
                    panel = pixels(path)
                    if name == "before":
                        before = panel
                    shown = panel != before and any(panel)
                    qemu.stdin.write(b"ok shown\n" if shown else b"ok blank\n")
                    qemu.stdin.flush()
    return qemu.wait()


if __name__ == "__main__":
    sys.exit(main())
