#!/usr/bin/env python3
"""Builds the packed glyph and picture tables of the window library and of the two
display programs from the drawings in this folder.

    python3 gfx/fonts/generate.py      (from the top of the tree)

writes gfx/FontData.cpp, programs/pixelprobe/ProbePictures.cpp and
programs/pixelherald/HeraldPictures.cpp. The outputs are committed; run it again after
changing a drawing or a picture below."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))


# ---------------------------------------------------------------- drawings

def read_art(name):
    glyphs = {}
    with open(os.path.join(HERE, name)) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("//"):
                continue
            key, *rows = line.split(" ")
            code = int(key, 16) if key.startswith("0x") and len(key) > 1 else ord(key)
            width = len(rows[0])
            assert all(len(r) == width for r in rows), line
            glyphs[code] = [[c == "#" for c in r] for r in rows]
    return glyphs


ART58 = read_art("art5x8.txt")
ART35 = read_art("art3x5.txt")


class Glyph:
    def __init__(self, rows, left=0, right=1):
        self.rows = rows
        self.left = left
        self.right = right

    @property
    def width(self):
        return len(self.rows[0]) if self.rows else 0

    @property
    def height(self):
        return len(self.rows) if self.rows and self.rows[0] else 0


EMPTY = Glyph([], 0, 0)


def blank(w, h):
    return [[False] * w for _ in range(h)]


def scale_map(src, dst):
    return [min(src - 1, int((j + 0.5) * src / dst)) for j in range(dst)]


def scale(rows, w, h):
    """Nearest-neighbour scaling to w x h."""
    sh, sw = len(rows), len(rows[0])
    ys, xs = scale_map(sh, h), scale_map(sw, w)
    return [[rows[y][x] for x in xs] for y in ys]


def scale_58(rows, w, main, desc):
    """Scales a 5x8 drawing: its seven main rows to `main`, its descender row to `desc`."""
    top = scale([r for r in rows[:7]], w, main)
    bottom = scale([rows[7]], w, desc) if desc else []
    return top + bottom


def stretch_35(rows):
    """Stretches a 3x5 drawing to 7 rows (or a 7-row one to 9) and adds a blank row."""
    h = len(rows)
    ys = [0, 1, 1, 2, 3, 3, 4] if h == 5 else [0, 1, 1, 2, 3, 3, 4, 5, 6]
    out = [list(rows[y]) for y in ys]
    if h == 5:
        out.append([False] * len(rows[0]))
    return out


def trim(rows):
    """Drops blank columns on both sides; returns the rows (at least 1 column)."""
    w = len(rows[0])
    used = [x for x in range(w) if any(r[x] for r in rows)]
    if not used:
        return rows
    return [r[used[0]:used[-1] + 1] for r in rows]


def embolden(rows, by):
    w = len(rows[0])
    return [[any(r[x - k] for k in range(by + 1) if 0 <= x - k < w) for x in range(w + by)] for r in rows]


def widen_middle(rows):
    """A 3-wide drawing becomes 4 wide by doubling its middle column."""
    return [[r[0], r[1], r[1], r[2]] for r in rows]


# ---------------------------------------------------------------- the fonts

def font5x8():
    glyphs = {}
    for code in range(26, 128):
        if code == 26:
            glyphs[code] = Glyph(blank(1, 8), 0, 0)
            continue
        rows = ART58[code]
        ch = chr(code)
        if ch == " ":
            glyphs[code] = Glyph(rows, 0, 1)
        elif ch == "I":
            glyphs[code] = Glyph(rows, 0, 1)
        elif ch in "il":
            glyphs[code] = Glyph(rows, 1, 1)
        elif ch in ".,":
            glyphs[code] = Glyph(rows, 2, 2)
        else:
            glyphs[code] = Glyph(rows, 0, 1)
    return 26, glyphs


def art35(code):
    ch = chr(code) if code < 128 else ""
    if "a" <= ch <= "z":
        return ART35[ord(ch.upper())]
    return ART35[code]


def font3x5():
    glyphs = {}
    for code in range(25, 140):
        if 27 <= code <= 30:
            glyphs[code] = EMPTY
        elif code == 26:
            glyphs[code] = Glyph(blank(1, 5), 0, 0)
        else:
            glyphs[code] = Glyph(art35(code), 0, 1)
    return 25, glyphs


def font4x5():
    glyphs = {}
    for code in range(0, 128):
        if code <= 21 or 27 <= code <= 30:
            glyphs[code] = EMPTY
        elif code == 26:
            glyphs[code] = Glyph(blank(1, 5), 0, 0)
        else:
            rows = art35(code)
            ch = chr(code)
            if ch.isalpha() and ch.upper() != "I" and len(rows[0]) == 3:
                rows = widen_middle(rows)
            glyphs[code] = Glyph(rows, 0, 1)
    return 0, glyphs


def font3x7():
    glyphs = {}
    for code in range(26, 128):
        if code == 26:
            glyphs[code] = Glyph(blank(1, 8), 0, 0)
        elif 27 <= code <= 31 or code == 127:
            glyphs[code] = Glyph(ART58[code], 0, 1)
        elif code == 32:
            glyphs[code] = Glyph(stretch_35(ART35[32]), 0, 2)
        else:
            glyphs[code] = Glyph(stretch_35(art35(code)), 0, 1)
    return 26, glyphs


def font7x13():
    glyphs = {}
    for code in range(26, 127):
        if 28 <= code <= 30:
            glyphs[code] = EMPTY
            continue
        if code == 26:
            glyphs[code] = Glyph(blank(1, 13), 0, 0)
            continue
        rows = ART58[code]
        ch = chr(code)
        if len(rows) == 7:   # the symbols
            glyphs[code] = Glyph(scale(rows, 7, 11), 0, 1)
            continue
        if ch == "1":
            rows = trim(rows)
        w = len(rows[0])
        sw = 7 if w == 5 else (w + 1 if w >= 3 else w)
        left = 1 if ch in "il" else 0
        glyphs[code] = Glyph(scale_58(rows, sw, 11, 2), left, 1)
    return 26, glyphs


WIDE = "MWmw@%"


def arial10():
    glyphs = {}
    for code in range(32, 127):
        rows = ART58[code]
        ch = chr(code)
        w = len(rows[0])
        if ch == " ":
            glyphs[code] = Glyph(blank(2, 14), 0, 1)
            continue
        sw = 10 if ch in WIDE else (6 if w == 5 else w + (1 if w >= 3 else 0))
        big = scale_58(rows, sw, 11, 3)
        if not ch.isdigit():
            big = trim(big)
        glyphs[code] = Glyph(big, 0, 1)
    return 32, glyphs


def arial_bold10():
    _, base = arial10()
    glyphs = {}
    for code, g in base.items():
        ch = chr(code)
        if ch == " ":
            glyphs[code] = Glyph(g.rows, 0, 1)
        elif ch.isdigit():
            glyphs[code] = Glyph(embolden(g.rows, 1), 0, 0)
        else:
            glyphs[code] = Glyph(embolden(g.rows, 1), 0, 1)
    return 32, glyphs


def arial_black20():
    glyphs = {}
    for code in range(32, 127):
        rows = ART58[code]
        ch = chr(code)
        if ch == " ":
            glyphs[code] = Glyph(blank(7, 24), 0, 2)
            continue
        w = len(rows[0])
        big = scale(rows, 25 if ch in WIDE else w * 3, 24)
        big = embolden(big, 2)
        if not ch.isdigit():
            big = trim(big)
        glyphs[code] = Glyph(big, 0, 1)
    return 32, glyphs


# ---------------------------------------------------------------- pictures

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = blank(w, h)

    def set(self, x, y, on=True):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = on

    def rect(self, l, t, r, b, fill=False):
        for y in range(t, b + 1):
            for x in range(l, r + 1):
                if fill or x in (l, r) or y in (t, b):
                    self.set(x, y)

    def ellipse_ring(self, cx, cy, rx, ry, thickness=1.0):
        """Pixels whose centre lies within `thickness` pixels inside the ellipse edge."""
        for y in range(self.h):
            for x in range(self.w):
                dx, dy = (x + 0.5 - cx), (y + 0.5 - cy)
                d = math.hypot(dx / rx, dy / ry)
                # distance to the edge measured along the smaller radius
                if 1.0 - thickness / min(rx, ry) <= d <= 1.0:
                    self.set(x, y)

    def disc(self, cx, cy, r):
        for y in range(self.h):
            for x in range(self.w):
                if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r:
                    self.set(x, y)

    def text(self, x, y, s, factor=1, bold=False):
        for ch in s:
            rows = ART58[ord(ch)]
            if factor != 1:
                rows = scale(rows, len(rows[0]) * factor, len(rows) * factor)
            if bold:
                rows = embolden(rows, 1)
            for ry, r in enumerate(rows):
                for rx, on in enumerate(r):
                    if on:
                        self.set(x + rx, y + ry)
            x += len(rows[0]) + factor

    def text_width(self, s, factor=1, bold=False):
        return sum(len(ART58[ord(c)][0]) * factor + factor + (1 if bold else 0) for c in s) - factor

    def glyph(self):
        return Glyph(self.px, 0, 0)


def triangle(w, h, up):
    c = Canvas(w, h)
    for row in range(h):
        span = row if up else h - 1 - row
        mid = w // 2
        for x in range(mid - span, mid + span + 1):
            c.set(x, row)
    return c


def meter(w, h, level):
    """A vertical meter: an outline filled from the bottom to `level` (0..1)."""
    c = Canvas(w, h)
    c.rect(0, 0, w - 1, h - 1)
    top = h - 2 - int(round((h - 2) * level))
    if w > 2:
        c.rect(1, max(top, 1), w - 2, h - 2, fill=True) if level > 0 else None
    return c


def library_pictures():
    """The library's image set: entries of the sizes the screens lay out."""
    sizes = {}

    def put(first, last, w, h):
        for i in range(first, last + 1):
            sizes[i] = (w, h)

    put(0, 4, 128, 64); put(5, 5, 1, 1); put(6, 6, 7, 24); put(7, 7, 4, 15)
    put(8, 9, 7, 5); put(10, 10, 123, 1); put(11, 11, 1, 25); put(12, 12, 124, 1)
    put(13, 14, 3, 7); put(15, 15, 32, 5); put(16, 16, 1, 1); put(17, 18, 29, 11)
    put(19, 19, 122, 16); put(20, 20, 3, 2); put(21, 21, 122, 8); put(22, 22, 7, 4)
    put(23, 23, 7, 32); put(24, 24, 4, 4); put(25, 25, 7, 1); put(26, 27, 2, 25)
    put(28, 28, 3, 2); put(29, 29, 1, 25); put(30, 30, 1, 29); put(31, 37, 122, 25)
    put(38, 38, 102, 5); put(39, 42, 6, 24); put(43, 43, 26, 7); put(44, 45, 25, 15)
    put(46, 46, 25, 23); put(47, 52, 6, 24); put(53, 56, 5, 12); put(57, 60, 6, 12)
    put(61, 62, 6, 23); put(63, 63, 25, 15); put(64, 67, 26, 9); put(68, 69, 26, 15)
    put(70, 71, 11, 1); put(72, 74, 26, 8); put(75, 77, 26, 7); put(78, 79, 6, 24)
    put(80, 87, 128, 64); put(93, 95, 9, 5); put(96, 97, 10, 7); put(98, 99, 64, 64)
    put(100, 101, 52, 35); put(102, 103, 54, 47); put(104, 107, 49, 52)
    put(108, 111, 42, 42); put(112, 112, 36, 37); put(113, 113, 42, 42)
    put(114, 115, 16, 16); put(116, 119, 16, 24); put(120, 120, 43, 41)
    assert len(sizes) == 116, len(sizes)

    meters = {39: 0.0, 40: 0.33, 41: 0.66, 42: 1.0, 47: 0.0, 48: 0.2, 49: 0.4, 50: 0.6,
              51: 0.8, 52: 1.0, 78: 0.5, 79: 0.9}
    glyphs = {}
    for i in range(256):
        if i not in sizes:
            glyphs[i] = EMPTY
            continue
        w, h = sizes[i]
        if i in (8, 9):
            c = triangle(w, h, i == 8)
        elif i == 22:
            c = triangle(w, h, False)
        elif i in (13, 14):
            c = Canvas(w, h)
            for y in range(h):
                span = min(y, h - 1 - y)
                for x in range(min(span + 1, w)):
                    c.set(x if i == 14 else w - 1 - x, y)
        elif i in meters:
            c = meter(w, h, meters[i])
        elif w * h <= 2 or w <= 2 or h <= 2 or i == 24:
            c = Canvas(w, h)
            c.rect(0, 0, w - 1, h - 1, fill=True)
        elif w == 128 and h == 64:
            c = Canvas(w, h)
            c.rect(0, 0, 127, 63)
            c.rect(2, 2, 125, 61)
            label = "VANTLE" if i == 0 else "SCREEN %d" % i
            factor = 2 if i == 0 else 1
            tw = c.text_width(label, factor)
            c.text((128 - tw) // 2, 32 - 4 * factor, label, factor)
        elif (w == h or abs(w - h) <= 4) and w >= 16:
            c = Canvas(w, h)
            c.ellipse_ring(w / 2, h / 2, w / 2, h / 2, 1.5)
            if i % 2:
                c.disc(w / 2, h / 2, min(w, h) / 4)
        else:
            c = Canvas(w, h)
            c.rect(0, 0, w - 1, h - 1, fill=(i % 2 == 1 and w * h < 400))
        glyphs[i] = c.glyph()
    return 0, glyphs


def probe_pictures():
    glyphs = {i: EMPTY for i in range(64)}
    big = Canvas(128, 64)
    for y in range(64):
        for x in range(128):
            big.set(x, y, ((x // 8) + (y // 8)) % 2 == 1)
    glyphs[0] = big.glyph()
    small = Canvas(128, 64)
    for y in range(64):
        for x in range(128):
            small.set(x, y, ((x // 2) + (y // 2)) % 2 == 0)
    glyphs[1] = small.glyph()
    ovals = Canvas(128, 64)
    for k in range(3):
        inset = 10 * k
        ovals.ellipse_ring(64, 32, 64 - inset, 32 - inset, 2.0)
    glyphs[2] = ovals.glyph()
    return 0, glyphs


def logo():
    """Our product logo, 51 x 30: a loudspeaker with three sound waves."""
    c = Canvas(51, 30)
    # the cabinet's driver: a ring with a dust cap
    c.ellipse_ring(14, 15, 13.5, 13.5, 2.2)
    c.disc(14, 15, 4.5)
    # three waves to the right of it
    for k, r in enumerate((20.0, 26.0, 32.0)):
        for y in range(30):
            for x in range(51):
                d = math.hypot(x + 0.5 - 14, y + 0.5 - 15)
                angle = math.degrees(math.atan2(y + 0.5 - 15, x + 0.5 - 14))
                if r - 1.6 <= d <= r and -40 <= angle <= 40:
                    c.set(x, y)
    return c


def herald_pictures():
    glyphs = {i: EMPTY for i in range(64)}
    boot = Canvas(128, 64)
    mark = logo()
    for y in range(30):
        for x in range(51):
            if mark.px[y][x]:
                boot.set(x + 1, y + 1)
    boot.text(1, 33, "VANTLE", 2, bold=True)
    glyphs[0] = boot.glyph()
    glyphs[1] = mark.glyph()
    return 0, glyphs


# ---------------------------------------------------------------- output

def pack(rows):
    bits = [on for r in rows for on in r]
    out = []
    for i in range(0, len(bits), 8):
        byte = 0
        for k, on in enumerate(bits[i:i + 8]):
            if on:
                byte |= 0x80 >> k
        out.append(byte)
    return out


def emit_font(lines, symbol, cname, font):
    first, glyphs = font
    codes = sorted(glyphs)
    assert codes == list(range(first, first + len(codes))), symbol
    data, table = [], []
    for code in codes:
        g = glyphs[code]
        if g.width * g.height == 0:
            table.append("{0, 0, %d, %d, nullptr}" % (g.left, g.right))
            continue
        offset = len(data)
        data.extend(pack(g.rows))
        table.append("{%d, %d, %d, %d, %sBits + %d}" % (g.width, g.height, g.left, g.right, cname, offset))
    lines.append("const unsigned char %sBits[] = {" % cname)
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
    lines.append("};")
    # Trailing empty glyphs are left to the zero-initialisation of the sized table.
    empty = "{0, 0, 0, 0, nullptr}"
    used = len(table)
    while used > 0 and table[used - 1] == empty:
        used -= 1
    lines.append("const sGlyph %sGlyphs[%d] = {" % (cname, len(codes)))
    for code, entry in zip(codes[:used], table[:used]):
        lines.append("    %s, // %d" % (entry, code))
    if used < len(codes):
        lines.append("    // %d to %d: empty" % (codes[used], codes[-1]))
    lines.append("};")
    return "const sFont %s = {%sGlyphs, %d, %d};" % (symbol, cname, len(codes), first)


def write_file(path, header, fonts, namespace=None):
    lines = [
        "// Generated by gfx/fonts/generate.py from the drawings there; do not edit.",
        header,
        "",
        "namespace {",
        "",
    ]
    finals = []
    for symbol, cname, font in fonts:
        finals.append(emit_font(lines, symbol, cname, font))
        lines.append("")
    lines.append("}")
    lines.append("")
    if namespace:
        lines.append("namespace %s {" % namespace)
    lines.extend(finals)
    if namespace:
        lines.append("}")
    with open(os.path.join(TOP, path), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    write_file("gfx/FontData.cpp", '#include "gfx/Fonts.h"', [
        ("Font5x8Font", "kFont5x8", font5x8()),
        ("Font3x5Font", "kFont3x5", font3x5()),
        ("Font4x5Font", "kFont4x5", font4x5()),
        ("Font3x7Font", "kFont3x7", font3x7()),
        ("Font7x13Font", "kFont7x13", font7x13()),
        ("Arial10ptFont", "kArial10pt", arial10()),
        ("arialBold10ptFont", "kArialBold10pt", arial_bold10()),
        ("arialBlack20ptFont", "kArialBlack20pt", arial_black20()),
        ("BitMapsFont", "kBitMaps", library_pictures()),
    ])
    write_file("programs/pixelprobe/ProbePictures.cpp", '#include "programs/pixelprobe/ProbePictures.h"',
               [("BitMapsFont", "kProbe", probe_pictures())], namespace="pixelprobe")
    write_file("programs/pixelherald/HeraldPictures.cpp", '#include "programs/pixelherald/HeraldPictures.h"',
               [("BitMapsFont", "kHerald", herald_pictures())], namespace="pixelherald")


if __name__ == "__main__":
    sys.exit(main())
