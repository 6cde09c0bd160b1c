#!/usr/bin/env python3
"""Draws the strip's skin bitmaps and the application icon.

The files it writes are committed beside it; the build only compiles them in.
Rerun it by hand after changing the artwork, from anywhere:

    python3 res/make_skin.py

With --out DIR it writes into DIR instead of beside itself; the tests use that to check
that the committed files are what the generator draws.

It uses the standard library only and writes the same bytes on every run
(no time stamps, no randomness; the well's texture comes from a fixed formula).
"""

import argparse
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = HERE


def rgb(hex_text):
    v = int(hex_text.lstrip("#"), 16)
    return ((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# Colours of the skin.
GOLD = rgb("#B49740")          # frame and the divider's ends
DIVIDER = rgb("#B8A878")       # divider between the well and the display
WELL_LO = rgb("#E3D2A1")       # well texture, darkest
WELL_HI = rgb("#E9DAAD")       # well texture, lightest
DISPLAY = rgb("#F9F8F4")       # display area, digit and won backgrounds
INNER_EDGE = rgb("#E5D4A4")    # column left of the right frame
SYMBOL_BG = rgb("#E6D7A7")     # background of the state symbols
INK = rgb("#1E1811")           # digit segments
WON_INK = rgb("#000000")
GREEN_LIGHT = rgb("#60C930")
GREEN_DEEP = rgb("#109B08")
GREEN_EDGE = rgb("#006600")
AMBER_LO = rgb("#DA9835")
AMBER_HI = rgb("#E2AD3B")
AMBER_EDGE = rgb("#BA7A00")
RED_MID = rgb("#E76E50")
RED_LIGHT = rgb("#F29A80")
RED_DARK = rgb("#CB360A")


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Fills columns x0..x1 and rows y0..y1, both inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px[y][x] = c

    def pattern(self, x0, y0, rows, c):
        """Sets the pixels marked '#' in a list of text rows."""
        for dy, line in enumerate(rows):
            for dx, ch in enumerate(line):
                if ch == "#":
                    self.px[y0 + dy][x0 + dx] = c

    def bmp(self):
        """A 24-bit uncompressed BMP, rows bottom-up, each padded to 4 bytes."""
        stride = (self.w * 3 + 3) & ~3
        body = bytearray()
        for y in range(self.h - 1, -1, -1):
            row = bytearray()
            for r, g, b in self.px[y]:
                row += bytes((b, g, r))
            row += b"\0" * (stride - len(row))
            body += row
        header_size = 14 + 40
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(body),
                           2835, 2835, 0, 0)
        head = struct.pack("<2sIHHI", b"BM", header_size + len(body), 0, 0, header_size)
        return bytes(head + info + body)


def background():
    c = Canvas(139, 22, DISPLAY)
    # Frame on all four sides.
    c.rect(0, 0, 138, 0, GOLD)
    c.rect(0, 21, 138, 21, GOLD)
    c.rect(0, 0, 0, 21, GOLD)
    c.rect(138, 0, 138, 21, GOLD)
    # The state well: a faint diagonal weave between the two well colours.
    for y in range(1, 21):
        for x in range(1, 23):
            t = ((x * 3 + y * 5) % 7 + (x + 2 * y) % 3) / 8.0
            c.set(x, y, mix(WELL_LO, WELL_HI, t))
    # Divider: gold at both ends, greyish gold between.
    c.rect(23, 0, 23, 1, GOLD)
    c.rect(23, 20, 23, 21, GOLD)
    c.rect(23, 2, 23, 19, DIVIDER)
    # Display area, then the narrow inner edge before the right frame.
    c.rect(24, 1, 136, 20, DISPLAY)
    c.rect(137, 1, 137, 20, INNER_EDGE)
    return c


def running():
    """A play sign: columns 2..14, full height at the left, apex in rows 7..8."""
    c = Canvas(16, 16, SYMBOL_BG)
    for x in range(2, 15):
        top = (x - 2) * 7 // 12
        bottom = 15 - top
        shade = mix(GREEN_LIGHT, GREEN_DEEP, (x - 3) / 11.0) if x > 2 else GREEN_EDGE
        for y in range(top, bottom + 1):
            c.set(x, y, shade)
    return c


def paused():
    """A pause sign: bars in columns 0..6 and 8..15 with rounded corners."""
    c = Canvas(16, 16, SYMBOL_BG)
    for x0, x1 in ((0, 6), (8, 15)):
        for y in range(16):
            colour = mix(AMBER_LO, AMBER_HI, 1.0 - abs(y - 7.5) / 7.5)
            c.rect(x0, y, x1 - 1, y, colour)
            c.set(x1, y, AMBER_EDGE)
        for x, y in ((x0, 0), (x1, 0), (x0, 15), (x1, 15)):
            c.set(x, y, SYMBOL_BG)
    return c


def stopped():
    """A stop sign: a red square, lit at the top left, shaded at the bottom right."""
    c = Canvas(16, 16, RED_MID)
    c.rect(0, 0, 15, 0, RED_LIGHT)
    c.rect(0, 0, 0, 15, RED_LIGHT)
    c.rect(0, 15, 15, 15, RED_DARK)
    c.rect(15, 0, 15, 15, RED_DARK)
    return c


# Segments of a 9 x 13 cell as (x0, y0, x1, y1); they do not meet at the corners.
SEGMENTS = {
    "a": (2, 1, 6, 1),
    "b": (7, 2, 7, 5),
    "c": (7, 7, 7, 10),
    "d": (2, 11, 6, 11),
    "e": (1, 7, 1, 10),
    "f": (1, 2, 1, 5),
    "g": (2, 6, 6, 6),
}
DIGIT_SEGMENTS = ["abcdef", "bc", "abged", "abgcd", "fgbc",
                  "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"]


def digits():
    """Eleven 9 x 13 cells: the digits 0..9, then a blank cell."""
    c = Canvas(99, 13, DISPLAY)
    for n, segs in enumerate(DIGIT_SEGMENTS):
        for s in segs:
            x0, y0, x1, y1 = SEGMENTS[s]
            c.rect(9 * n + x0, y0, 9 * n + x1, y1, INK)
    return c


WON = [  # the syllable for won: circle over a bar and stem, a vertical at the right, a base
    ".........#.",
    "..###....#.",
    ".#...#...#.",
    ".#...#...#.",
    "..###..###.",
    ".........#.",
    "#######..#.",
    "...#.....#.",
    "...#.....#.",
    ".#.......#.",
    ".#.........",
    ".########..",
    "...........",
]


def won():
    c = Canvas(11, 13, DISPLAY)
    c.pattern(0, 0, WON, WON_INK)
    return c


# ---- Application icon: a gold coin with a green won sign -------------------

ICON_SIZES = (16, 22, 32, 48, 64, 128)
COIN_RIM = rgb("#B49740")
COIN_FACE = rgb("#F1E4B8")
SIGN = GREEN_DEEP


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    qx, qy = ax + t * dx - px, ay + t * dy - py
    return (qx * qx + qy * qy) ** 0.5


# The won sign in unit coordinates (0..1 across the icon): a W and two bars.
W_STROKES = [
    (0.24, 0.26, 0.36, 0.74), (0.36, 0.74, 0.50, 0.36),
    (0.50, 0.36, 0.64, 0.74), (0.64, 0.74, 0.76, 0.26),
    (0.20, 0.46, 0.80, 0.46), (0.22, 0.58, 0.78, 0.58),
]


def icon_sample(u, v, size):
    """Colour and coverage (0 or 1) of one sample point of the icon."""
    r = ((u - 0.5) ** 2 + (v - 0.5) ** 2) ** 0.5
    if r > 0.48:
        return None
    # Keep the rim and the strokes at least a pixel or so wide at small sizes.
    rim = max(0.06, 1.4 / size)
    half = max(0.045, 0.75 / size)
    for ax, ay, bx, by in W_STROKES:
        if seg_dist(u, v, ax, ay, bx, by) <= half:
            return SIGN
    return COIN_RIM if r > 0.48 - rim else COIN_FACE


def icon_pixels(size):
    n = 4  # 4 x 4 samples per pixel give smooth edges
    out = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(n):
                for sx in range(n):
                    c = icon_sample((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size, size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row.append(tuple(int(round(a / hits)) for a in acc) +
                           (int(round(255 * hits / (n * n))),))
            else:
                row.append((0, 0, 0, 0))
        out.append(row)
    return out


def png(size):
    raw = bytearray()
    for row in icon_pixels(size):
        raw.append(0)  # filter: none
        for px in row:
            raw += bytes(px)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def icon_dib(size):
    """An icon image as Windows keeps it: a 32-bit DIB (bottom-up BGRA, height
    doubled for the mask) followed by an all-clear AND mask; alpha does the
    masking."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(icon_pixels(size)):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(xor) + bytes(mask_row * size)


def ico():
    """The Windows icon file: DIB images up to 64 pixels, PNG at 128."""
    images = [(size, icon_dib(size) if size <= 64 else png(size)) for size in ICON_SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = size if size < 256 else 0
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def write(rel, data):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    global OUT
    parser = argparse.ArgumentParser(description="Draw the skin bitmaps and the icon.")
    parser.add_argument("--out", default=HERE, help="folder to write into (default: beside this)")
    OUT = parser.parse_args().out
    skins = {
        "background": background, "running": running, "paused": paused,
        "stopped": stopped, "digits": digits, "won": won,
    }
    for name, draw in skins.items():
        write("skin/%s.bmp" % name, draw().bmp())
    for size in ICON_SIZES:
        write("icons/gavelstrand-%d.png" % size, png(size))
    write("win/gavelstrand.ico", ico())


if __name__ == "__main__":
    main()
