#!/usr/bin/env python3
"""Whether a panel capture shows a screen enlarged:

    panel.py CAPTURE.ppm SCREEN
    panel.py CAPTURE.ppm SCREEN1 SCREEN2...

CAPTURE is the panel (binary PPM, as qemu's screendump writes it), SCREEN
the program's screen: a BMP (uncompressed, 16-bit RGB565 with bit fields,
or 24 or 32 bits) or the test hook's dump of a 16-bit screen (update<N>.raw).
The screen should fill the panel by the largest whole factor that fits,
centred, black around it, each screen pixel a square of the factor's size,
a 16-bit pixel widened to 8 bits a channel as SDL 2 widens it. Prints the
first differing pixels and exits 1 when it does not. Given several screens,
prints the place (from 1) of the first one it shows, or exits 1 when none.
"""
import struct
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, size, maximum, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    assert magic == b"P6" and maximum == b"255", path
    return width, height, pixels[:3 * width * height]


# SDL 2's 5-6-5 to 8-8-8 conversion, which sdl12-compat's and the port
# layer's come to: v * 255 // max, rounded down; green's high and low three
# bits (one in each byte of the pixel) each so, and added.
FIVE = [v * 255 // 31 for v in range(32)]
SIX = [(v >> 3 << 3) * 255 // 63 + (v & 7) * 255 // 63 for v in range(64)]


def widen565(v):
    return bytes((FIVE[v >> 11], SIX[(v >> 5) & 63], FIVE[v & 31]))


def read_raw(data):
    """The test hook's dump: width, height, depth, pitch, then the rows."""
    width, height, depth, pitch = struct.unpack_from("<4i", data, 0)
    assert depth == 16, f"a dump of {depth} bits"
    rows = []
    for y in range(height):
        row = struct.unpack_from(f"<{width}H", data, 16 + y * pitch)
        rows.append(b"".join(widen565(v) for v in row))
    return width, height, rows


def read_bmp(data):
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, depth, compression = struct.unpack_from("<iiHHI", data, 18)
    stride = (width * depth // 8 + 3) & ~3
    order = range(height - 1, -1, -1) if height > 0 else range(-height)
    rows = []
    for row in order:
        base = offset + row * stride
        if depth == 16:
            assert compression == 3, "16-bit BMP without bit fields"
            values = struct.unpack_from(f"<{width}H", data, base)
            rows.append(b"".join(widen565(v) for v in values))
        else:
            step = depth // 8
            rows.append(b"".join(bytes(data[base + x * step: base + x * step + 3][::-1]) for x in range(width)))
    return width, abs(height), rows


def read_screen(path):
    """A screen's size and its rows of 8-bit RGB pixels."""
    with open(path, "rb") as f:
        data = f.read()
    return read_bmp(data) if data[:2] == b"BM" else read_raw(data)


def enlarged(pw, ph, screen):
    """The panel's bytes showing the screen (width, height, rows)."""
    sw, sh, rows = screen
    factor = min(pw // sw, ph // sh)
    left, top = (pw - sw * factor) // 2, (ph - sh * factor) // 2
    black = bytes(3 * pw)
    panel = [black] * ph
    for y in range(sh * factor):
        row = rows[y // factor]
        wide = b"".join(row[3 * x:3 * x + 3] * factor for x in range(sw))
        panel[top + y] = bytes(3 * left) + wide + bytes(3 * (pw - left - sw * factor))
    return factor, b"".join(panel)


def main():
    pw, ph, panel = read_ppm(sys.argv[1])
    if len(sys.argv) > 3:
        for place, path in enumerate(sys.argv[2:], 1):
            screen = read_screen(path)
            if (screen[0] <= pw and screen[1] <= ph) and enlarged(pw, ph, screen)[1] == panel:
                print(place)
                return 0
        print(f"the panel shows none of the {len(sys.argv) - 2} screens")
        return 1
    screen = read_screen(sys.argv[2])
    sw, sh = screen[0], screen[1]
    if min(pw // sw, ph // sh) < 1:
        print(f"the screen {sw}x{sh} does not fit the panel {pw}x{ph}")
        return 1
    factor, want = enlarged(pw, ph, screen)
    if panel == want:
        return 0
    wrong = [i for i in range(0, len(want), 3) if panel[i:i + 3] != want[i:i + 3]]
    print(f"{len(wrong)} of {pw * ph} panel pixels differ from the {sw}x{sh} screen enlarged {factor} times")
    for i in wrong[:5]:
        x, y = i // 3 % pw, i // 3 // pw
        print(f"  ({x},{y}): {tuple(panel[i:i + 3])}, expected {tuple(want[i:i + 3])}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
