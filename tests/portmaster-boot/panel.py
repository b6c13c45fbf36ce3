#!/usr/bin/env python3
"""Whether a panel capture shows a screen enlarged:

    panel.py CAPTURE.ppm SCREEN.bmp

CAPTURE is the panel (binary PPM, as qemu's screendump writes it), SCREEN a
BMP (uncompressed, 16-bit RGB565 with bit fields, or 24 or 32 bits) of the
program's screen. The screen should fill the panel by the largest whole
factor that fits, centred, black around it, each screen pixel a square of
the factor's size, its colour as SDL widens it to 8 bits. Prints the first
differing pixels and exits 1 when it does not.
"""
import struct
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, size, maximum, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    assert magic == b"P6" and maximum == b"255", path
    return width, height, [tuple(pixels[i:i + 3]) for i in range(0, 3 * width * height, 3)]


def widen(value, bits):
    """An n-bit channel as 8 bits, as SDL's conversion does."""
    value <<= 8 - bits
    return value | (value >> bits)


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, depth, compression = struct.unpack_from("<iiHHI", data, 18)
    stride = (width * depth // 8 + 3) & ~3
    rows = range(height - 1, -1, -1) if height > 0 else range(-height)
    height = abs(height)
    pixels = [None] * (width * height)
    for y, row in enumerate(rows):
        base = offset + row * stride
        for x in range(width):
            if depth == 16:
                v = struct.unpack_from("<H", data, base + 2 * x)[0]
                assert compression == 3, "16-bit BMP without bit fields"
                pixel = (widen(v >> 11, 5), widen((v >> 5) & 63, 6), widen(v & 31, 5))
            else:
                b, g, r = data[base + x * depth // 8: base + x * depth // 8 + 3]
                pixel = (r, g, b)
            pixels[y * width + x] = pixel
    return width, height, pixels


def main():
    pw, ph, panel = read_ppm(sys.argv[1])
    sw, sh, screen = read_bmp(sys.argv[2])
    factor = min(pw // sw, ph // sh)
    if factor < 1:
        print(f"the screen {sw}x{sh} does not fit the panel {pw}x{ph}")
        return 1
    left, top = (pw - sw * factor) // 2, (ph - sh * factor) // 2
    wrong = []
    for y in range(ph):
        for x in range(pw):
            sx, sy = (x - left) // factor, (y - top) // factor
            inside = 0 <= x - left < sw * factor and 0 <= y - top < sh * factor
            want = screen[sy * sw + sx] if inside else (0, 0, 0)
            if panel[y * pw + x] != want:
                wrong.append((x, y, panel[y * pw + x], want))
    if wrong:
        print(f"{len(wrong)} of {pw * ph} panel pixels differ from the {sw}x{sh} screen enlarged {factor} times")
        for x, y, got, want in wrong[:5]:
            print(f"  ({x},{y}): {got}, expected {want}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
