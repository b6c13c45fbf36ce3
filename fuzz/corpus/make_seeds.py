#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into this folder's font/ and
picture/ folders. The files are committed; run this again only to remake them."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    with open(os.path.join(here, folder, name), "wb") as f:
        f.write(data)


def ints(*values):
    return b"".join(struct.pack("<i", v) for v in values)


# Fonts: magic -100, width, height, fill, 128 x width x height cells.
def font(width, height, fill, cell=lambda n, i, j: (n + i + j) % 2):
    cells = [cell(n, i, j) for n in range(128) for i in range(width) for j in range(height)]
    return ints(-100, width, height, fill) + ints(*cells)


write("font", "valid-3x4", font(3, 4, 0))
write("font", "fill-5-all-ink", font(2, 2, 5, lambda n, i, j: 5))
write("font", "header-only", ints(-100, 8, 8, 0))
write("font", "magic-only", ints(-100))
write("font", "empty", b"")
write("font", "wrong-magic", ints(-99, 8, 8, 0))
write("font", "width-250", ints(-100, 250, 1, 7))
write("font", "width-251", ints(-100, 251, 8, 0))
write("font", "width-negative", ints(-100, -1, 8, 0))
write("font", "height-251", ints(-100, 8, 251, 0))
write("font", "height-negative", ints(-100, 8, -1, 0) + ints(1, 2, 3))
write("font", "truncated-cells", font(4, 4, 9)[:16 + 4 * 100 + 2])


# Pictures: Windows BMP with a 40-byte info header, bottom-up unless the
# height is negative.
def bmp(width, height, bpp, pixel, palette=None, masks=None, colours_used=0, header_size=40, runs=None):
    rows = []
    for y in range(abs(height)):
        bits = []
        for x in range(width):
            bits.append(pixel(x, y))
        if bpp in (1, 4):
            per = 8 // bpp
            row = bytearray()
            for start in range(0, width, per):
                byte = 0
                for k in range(per):
                    v = bits[start + k] if start + k < width else 0
                    byte |= v << (8 - bpp * (k + 1))
                row.append(byte)
        else:
            row = b"".join(v.to_bytes(bpp // 8, "little") for v in bits)
        row = bytes(row)
        row += b"\0" * ((-len(row)) % 4)
        rows.append(row)
    if height > 0:
        rows.reverse()
    image = b"".join(rows) if runs is None else runs
    extra = b""
    if masks:
        extra += b"".join(struct.pack("<I", m) for m in masks)
    if palette is not None:
        extra += b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    compression = 3 if masks else 0
    if runs is not None:
        compression = 1 if bpp == 8 else 2
    if header_size == 12:
        info = struct.pack("<IHHHH", 12, width, height & 0xFFFF, 1, bpp)
        extra = b"".join(bytes((b, g, r)) for r, g, b in (palette or []))
    else:
        info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bpp, compression, len(image), 2835, 2835,
                           colours_used, 0)
        info += b"\0" * (header_size - 40)
    offset = 14 + len(info) + len(extra)
    return b"BM" + struct.pack("<IHHI", offset + len(image), 0, 0, offset) + info + extra + image


grey = [(i, i, i) for i in range(256)]
write("picture", "bits1", bmp(13, 5, 1, lambda x, y: (x + y) % 2, palette=[(255, 0, 0), (0, 0, 255)]))
write("picture", "bits4", bmp(9, 4, 4, lambda x, y: (x * y) % 16, palette=grey[::17]))
write("picture", "bits8", bmp(7, 6, 8, lambda x, y: x * 30 + y, palette=grey))
write("picture", "bits8-few-colours", bmp(7, 3, 8, lambda x, y: x % 4, palette=grey[:4], colours_used=4))
write("picture", "bits8-out-of-palette", bmp(7, 3, 8, lambda x, y: x * 40, palette=grey[:4], colours_used=4))
write("picture", "bits16-555", bmp(5, 5, 16, lambda x, y: x * 1000 + y))
write("picture", "bits16-565", bmp(6, 3, 16, lambda x, y: x * 3000 + y, masks=(0xF800, 0x07E0, 0x001F)))
write("picture", "bits24", bmp(6, 4, 24, lambda x, y: x * 0x10203 + y * 0x70000))
write("picture", "bits24-top-down", bmp(3, -4, 24, lambda x, y: y * 0x404040))
write("picture", "bits32", bmp(4, 4, 32, lambda x, y: x * 0x1010101 + y))
write("picture", "bits32-fields", bmp(4, 2, 32, lambda x, y: x << 24 | y << 8,
                                      masks=(0xFF000000, 0x00FF0000, 0x0000FF00)))
write("picture", "one-pixel", bmp(1, 1, 24, lambda x, y: 0xFEFFFF))
write("picture", "os2-core-header", bmp(3, 2, 8, lambda x, y: x, palette=grey[:256], header_size=12))
write("picture", "truncated", bmp(20, 20, 24, lambda x, y: x)[:200])
wide = bytearray(bmp(2, 2, 24, lambda x, y: 0x123456))
wide[18:22] = struct.pack("<i", 30000)
write("picture", "header-lies-width", bytes(wide))
# Classic SDL loads this as a picture of height -2^31 over no rows.
lowest = bytearray(bmp(2, 2, 24, lambda x, y: 0x123456))
lowest[22:26] = struct.pack("<I", 0x80000000)
write("picture", "height-min", bytes(lowest))
# Found by fuzzing: the same 14 pixels wide, whose blit reads outside SDL's buffer.
lowest = bytearray(bmp(14, 2, 24, lambda x, y: 0x123456))
lowest[22:26] = struct.pack("<I", 0x80000000)
write("picture", "height-min-14", bytes(lowest))
# Found by fuzzing: classic SDL makes a 5-bit picture of bit count 0x2005 and
# an 8-bit one without a palette of 0x1008.
odd = bytearray(bmp(1, 4, 24, lambda x, y: 0x123456))
odd[28:30] = struct.pack("<H", 0x2005)
write("picture", "bit-count-0x2005", bytes(odd))
odd[28:30] = struct.pack("<H", 0x1008)
write("picture", "bit-count-0x1008", bytes(odd))
# Run-length pictures: runs, an absolute run, a move, the end of each line and
# of the picture.
write("picture", "rle8", bmp(6, 4, 8, lambda x, y: 0, palette=grey,
                             runs=bytes([6, 10, 0, 0, 0, 3, 1, 2, 3, 0, 3, 40, 0, 0, 0, 2, 1, 1, 2, 99, 0, 1])))
write("picture", "rle4", bmp(5, 3, 4, lambda x, y: 0, palette=grey[::17],
                             runs=bytes([5, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 0, 2, 0xF0, 0, 1])))
write("picture", "v5-header", bmp(3, 2, 24, lambda x, y: x * 0x102030 + y, header_size=124))
# Headers that claim far more than the file holds: an 8-bit picture with bit
# 29 of its height set, and 1000 x 500000 at 24 bits over two rows.
flipped = bytearray(bmp(7, 6, 8, lambda x, y: x * 30 + y, palette=grey))
flipped[22:26] = struct.pack("<i", 6 | 1 << 29)
write("picture", "height-bit-29", bytes(flipped))
write("picture", "claims-1000x500000", bmp(1000, 2, 24, lambda x, y: x).replace(
    struct.pack("<ii", 1000, 2), struct.pack("<ii", 1000, 500000), 1))


# Glyph sheets and BDF fonts for the font tool's readers (bdf/tiny.bdf is the
# font tool tests' small BDF font, kept as it is).
write("sheet", "small", b"""; a small sheet
mxf-sheet
width 3
height 2
fill 0
glyph 65 A
#.#
.#.
glyph 0
1 -7 250
0 0 2147483647
""")
write("sheet", "no-rows", b"mxf-sheet\nwidth 4\nheight -1\nfill 9\n")
write("sheet", "fill-only", b"mxf-sheet\nwidth 2\nheight 2\nfill -3\nglyph 127 del\n##\n..\n")
write("sheet", "too-wide", b"mxf-sheet\nwidth 251\nheight 1\nfill 0\n")
write("sheet", "missing-rows", b"mxf-sheet\nwidth 2\nheight 2\nfill 0\nglyph 65\n##\n")
write("bdf", "bad-hex", b"STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 0\nSTARTCHAR a\nENCODING 97\nBBX 4 2 0 0\n"
      b"BITMAP\nF0\nzz\nENDCHAR\nENDFONT\n")
write("bdf", "ink-outside", b"STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 0\nSTARTCHAR a\nENCODING 97\nBBX 1 1 5 0\n"
      b"BITMAP\n80\nENDCHAR\nENDFONT\n")
write("bdf", "box-too-big", b"STARTFONT 2.1\nFONTBOUNDINGBOX 8 251 0 0\nENDFONT\n")
write("bdf", "negative-offsets", b"STARTFONT 2.1\nFONTBOUNDINGBOX 3 3 -1 -1\nSTARTCHAR b\nENCODING 98\n"
      b"BBX 2 2 -1 -1\nBITMAP\nC0\n40\nENDCHAR\nENDFONT\n")
# Found by fuzzing: a BBX after the bitmap.
write("bdf", "bbx-after-bitmap", b"STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 0\nSTARTCHAR a\nENCODING 97\nBBX 1 1 0 0\n"
      b"BITMAP\n80\nBBX 4 4 0 0\nENDCHAR\nENDFONT\n")
