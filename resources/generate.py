#!/usr/bin/env python3
"""Draws Swatchly's pictures: the two window skins, the About picture, the program icon and the hand
cursor, as PNGs and as the Windows program's bitmaps, icon and cursor. They are checked in beside
this script; the build never runs it. Run it from anywhere after changing the art:

    python3 resources/generate.py

Standard library only: the PNG writer below is a few lines of zlib and struct.

Coordinates are pixels, origin top-left. The controls that the program lays over the skins (swatches,
value fields, the zoom view, the invisible click regions over the glyphs) sit at fixed places; the
constants in the skin section below are those places, and the art is drawn around them.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------------------------------------------
# Palette: the window's grey, its bevel shades, black and the program's two oranges.

CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (192, 192, 192, 255)  # the window background
LIGHT = (224, 224, 224, 255)  # inner highlight of a raised edge
SHADE = (128, 128, 128, 255)  # inner shadow of a raised edge
DARK = (64, 64, 64, 255)  # outer shadow of a raised edge
ORANGE = (255, 128, 0, 255)  # glyph fill
PALE = (255, 168, 88, 255)  # glyph highlight, captions on black
DEEP = (176, 80, 0, 255)  # glyph shading


# ---------------------------------------------------------------------------------------------------
# PNG output: 8-bit RGBA, no interlace, filter 0 on every row.

def png_bytes(width, height, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y * width + x])
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


class Canvas:
    def __init__(self, width, height, fill=CLEAR):
        self.w = width
        self.h = height
        self.px = [fill] * (width * height)

    def get(self, x, y):
        return self.px[y * self.w + x]

    def set(self, x, y, colour):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), both included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, colour)

    def hline(self, x0, x1, y, colour):
        self.rect(x0, y, x1, y, colour)

    def vline(self, x, y0, y1, colour):
        self.rect(x, y0, x, y1, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.hline(x0, x1, y0, colour)
        self.hline(x0, x1, y1, colour)
        self.vline(x0, y0, y1, colour)
        self.vline(x1, y0, y1, colour)

    def bevel(self, x0, y0, x1, y1, top_left, bottom_right):
        """One ring of a 3-D edge: top and left in one shade, bottom and right in the other."""
        self.hline(x0, x1, y0, top_left)
        self.vline(x0, y0, y1, top_left)
        self.hline(x0, x1, y1, bottom_right)
        self.vline(x1, y0, y1, bottom_right)

    def raised(self, x0, y0, x1, y1):
        """A raised face: white and light on the lit edges, dark and shade on the others."""
        self.bevel(x0, y0, x1, y1, WHITE, DARK)
        self.bevel(x0 + 1, y0 + 1, x1 - 1, y1 - 1, LIGHT, SHADE)

    def sprite(self, x, y, rows, colours):
        """Draws a picture given as strings, one character a pixel; characters missing from colours
        (conventionally '.') leave the canvas as it is."""
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch in colours:
                    self.set(x + dx, y + dy, colours[ch])

    def save(self, name):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png_bytes(self.w, self.h, self.px))


# ---------------------------------------------------------------------------------------------------
# Fonts. Each glyph is a list of rows, '#' for ink; glyphs of one font share a height, widths vary.

def parse_font(source, height):
    """source: blocks separated by blank lines; a block's first line is the character it draws, then
    `height` rows of the glyph."""
    font = {}
    for block in source.strip("\n").split("\n\n"):
        lines = block.split("\n")
        char, rows = lines[0], lines[1:]
        assert len(rows) == height, char
        assert len({len(r) for r in rows}) == 1, char
        font[" " if char == "space" else char] = rows
    return font


# Small capitals, 5 rows: the captions on the skins.
CAPS = parse_font("""
A
.#.
#.#
###
#.#
#.#

C
.##
#..
#..
#..
.##

E
###
#..
##.
#..
###

I
#
#
#
#
#

M
#...#
##.##
#.#.#
#...#
#...#

N
#..#
##.#
#.##
#..#
#..#

O
.#.
#.#
#.#
#.#
.#.

P
##.
#.#
##.
#..
#..

R
##.
#.#
##.
#.#
#.#

T
###
.#.
.#.
.#.
.#.

U
#.#
#.#
#.#
#.#
###

V
#.#
#.#
#.#
#.#
.#.

W
#...#
#...#
#.#.#
##.##
#...#

Z
###
..#
.#.
#..
###

space
..
..
..
..
..
""", 5)

# Mixed case, 9 rows: capitals and ascenders rows 0-6, x-height rows 2-6, descenders rows 7-8.
TEXT = parse_font("""
a
....
....
.##.
...#
.###
#..#
.###
....
....

b
#...
#...
###.
#..#
#..#
#..#
###.
....
....

c
....
....
.###
#...
#...
#...
.###
....
....

e
....
....
.##.
#..#
####
#...
.###
....
....

h
#...
#...
###.
#..#
#..#
#..#
#..#
....
....

i
#
.
#
#
#
#
#
.
.

k
#...
#...
#..#
#.#.
##..
#.#.
#..#
....
....

l
#.
#.
#.
#.
#.
#.
.#
..
..

m
.....
.....
####.
#.#.#
#.#.#
#.#.#
#.#.#
.....
.....

n
....
....
###.
#..#
#..#
#..#
#..#
....
....

o
....
....
.##.
#..#
#..#
#..#
.##.
....
....

p
....
....
###.
#..#
#..#
#..#
###.
#...
#...

r
...
...
#.#
##.
#..
#..
#..
...
...

s
....
....
.###
#...
.##.
...#
###.
....
....

t
.#.
.#.
###
.#.
.#.
.#.
..#
...
...

u
....
....
#..#
#..#
#..#
#..#
.###
....
....

v
.....
.....
#...#
#...#
.#.#.
.#.#.
..#..
.....
.....

w
.....
.....
#...#
#...#
#.#.#
#.#.#
.#.#.
.....
.....

y
....
....
#..#
#..#
#..#
#..#
.###
...#
.##.

N
#...#
##..#
#.#.#
#..##
#...#
#...#
#...#
.....
.....

S
.###.
#...#
#....
.###.
....#
#...#
.###.
.....
.....

0
.##.
#..#
#.##
##.#
#..#
#..#
.##.
....
....

2
.##.
#..#
...#
..#.
.#..
#...
####
....
....

6
.##.
#...
#...
###.
#..#
#..#
.##.
....
....

(
..#
.#.
#..
#..
#..
.#.
..#
...
...

)
#..
.#.
..#
..#
..#
.#.
#..
...
...

-
...
...
...
...
###
...
...
...
...

.
.
.
.
.
.
.
#
.
.

space
...
...
...
...
...
...
...
...
...
""", 9)

# The title: a heavier face, 11 rows (capitals rows 0-8, x-height rows 3-8, descenders rows 9-10).
TITLE = parse_font("""
S
.#####.
##...##
##.....
.#####.
.....##
.....##
##...##
##...##
.#####.
.......
.......

w
........
........
........
##....##
##....##
##.##.##
##.##.##
########
.##..##.
........
........

a
......
......
......
.####.
....##
.#####
##..##
##..##
.#####
......
......

t
.##..
.##..
.##..
#####
.##..
.##..
.##..
.##..
..###
.....
.....

c
......
......
......
.#####
##....
##....
##....
##....
.#####
......
......

h
##....
##....
##....
#####.
##..##
##..##
##..##
##..##
##..##
......
......

l
##.
##.
##.
##.
##.
##.
##.
##.
.##
...
...

y
......
......
......
##..##
##..##
##..##
##..##
##..##
.#####
....##
.####.
""", 11)


def text_width(font, text, gap=1):
    return sum(len(font[c][0]) for c in text) + gap * (len(text) - 1)


def draw_text(canvas, font, x, y, text, colour, gap=1):
    """Draws text with its top-left at (x, y)."""
    for c in text:
        canvas.sprite(x, y, font[c], {"#": colour})
        x += len(font[c][0]) + gap


def draw_text_centred(canvas, font, cx0, cx1, y, text, colour):
    """Centres text between columns cx0 and cx1 (both included)."""
    draw_text(canvas, font, cx0 + (cx1 - cx0 + 1 - text_width(font, text)) // 2, y, text, colour)


def draw_text_shadowed(canvas, font, x, y, text, colour, shadow):
    draw_text(canvas, font, x + 1, y + 1, text, shadow)
    draw_text(canvas, font, x, y, text, colour)


# ---------------------------------------------------------------------------------------------------
# Glyphs of the bottom row: orange, outlined in black so they stand out from the grey.
# 'k' outline, 'o' fill, 'p' highlight, 'd' shading.

GLYPH_COLOURS = {"k": BLACK, "o": ORANGE, "p": PALE, "d": DEEP}

ROUND = [  # display mode: a bead
    "..kkkk..",
    ".kppook.",
    "kppooook",
    "kpoooook",
    "kooooodk",
    "kooooddk",
    ".kodddk.",
    "..kkkk..",
]

COPY = [  # copy: a bold C
    "..kkkkkk",
    ".kppoook",
    "kppokkkk",
    "kpok....",
    "kook....",
    "koodkkkk",
    ".koddddk",
    "..kkkkkk",
]

SQUARE = [  # exit: a stop square
    "kkkkkkkk",
    "kppooook",
    "kpoooodk",
    "kooooodk",
    "kooooodk",
    "kooooodk",
    "kddddddk",
    "kkkkkkkk",
]

LEFT = [  # hide the zoom window: a triangle pointing away from it
    ".....kk",
    "...kkpk",
    ".kkppok",
    "kpooook",
    "koooodk",
    ".kkoddk",
    "...kkdk",
    ".....kk",
]

RIGHT = [row[::-1] for row in LEFT]  # show the zoom window: pointing towards where it appears

MINUS = [
    "kkkkkkkk",
    "kppooook",
    "kodddddk",
    "kkkkkkkk",
]

PLUS = [
    "..kkkk..",
    "..kppk..",
    "kkkpokkk",
    "kppooook",
    "kooooddk",
    "kkkodkkk",
    "..kddk..",
    "..kkkk..",
]


# ---------------------------------------------------------------------------------------------------
# The skins. What the program lays over them, in pixels (left, top, right, bottom, all included):

PREVIEW = (5, 15, 64, 29)  # preview swatch
CURRENT = (5, 35, 65, 50)  # current-colour swatch
ZOOM_VIEW = (76, 6, 133, 63)  # the magnified view
GLYPH_TOP = 69  # every glyph is 8 rows tall or less and centred on the row between 72 and 73

W_EXPANDED, W_COMPACT, H = 140, 70, 80

# The glyphs and the click regions over them: (glyph, its left, its top, region).
LEFT_COLUMN_GLYPHS = [
    (ROUND, 4, GLYPH_TOP, (3, 68, 11, 76)),  # display mode
    (COPY, 15, GLYPH_TOP, (14, 67, 23, 76)),  # copy
    (SQUARE, 48, GLYPH_TOP, (47, 68, 55, 76)),  # exit
]
ZOOM_REGION = (58, 68, 66, 76)  # shows or hides the zoom window
EXPANDED_GLYPHS = LEFT_COLUMN_GLYPHS + [
    (LEFT, 59, GLYPH_TOP, ZOOM_REGION),
    (MINUS, 79, GLYPH_TOP + 2, (78, 69, 88, 76)),  # zoom out
    (PLUS, 123, GLYPH_TOP, (121, 69, 133, 77)),  # zoom in
]
COMPACT_GLYPHS = LEFT_COLUMN_GLYPHS + [(RIGHT, 59, GLYPH_TOP, ZOOM_REGION)]


def draw_left_column(c):
    """The part both skins share: the title and the black panel behind the swatches and fields."""
    tw = text_width(TITLE, "Swatchly")
    draw_text_shadowed(c, TITLE, (W_COMPACT - tw) // 2, 2, "Swatchly", ORANGE, BLACK)

    # One sunken black panel behind both swatches and the fields; its sides show beside them and
    # meet the program's black bars at x 3-7 and 62-66.
    x0, y0, x1, y1 = 3, 14, 66, 67
    c.bevel(x0 - 1, y0 - 1, x1 + 1, y1 + 1, SHADE, WHITE)
    c.rect(x0, y0, x1, y1, BLACK)
    # The value fields' row is the fields' own grey: the red field is shorter than the others in
    # decimal mode, and no black gap should show under it.
    c.rect(5, 53, 64, 67, GREY)

    # The band between the swatches holds both captions, the upper swatch's first.
    top = PREVIEW[3] + 1  # rows 30-34
    draw_text(c, CAPS, x0 + 2, top, "PREVIEW", PALE)
    draw_text(c, CAPS, x1 - 1 - text_width(CAPS, "CURRENT"), top, "CURRENT", PALE)


def draw_glyphs(c, glyphs):
    for rows, x, y, _ in glyphs:
        c.sprite(x, y, rows, GLYPH_COLOURS)


def skin_expanded():
    c = Canvas(W_EXPANDED, H, GREY)
    c.raised(0, 0, c.w - 1, c.h - 1)
    draw_left_column(c)

    # A groove between the columns.
    c.vline(69, 3, H - 4, SHADE)
    c.vline(70, 3, H - 4, WHITE)

    # The frame around the magnified view: black inside a sunken edge, with ticks on its centre lines.
    vx0, vy0, vx1, vy1 = ZOOM_VIEW
    c.rect(vx0 - 1, vy0 - 1, vx1 + 1, vy1 + 1, BLACK)
    c.bevel(vx0 - 2, vy0 - 2, vx1 + 2, vy1 + 2, SHADE, WHITE)
    cx = (vx0 + vx1) // 2
    cy = (vy0 + vy1) // 2
    for x in (cx, cx + 1):
        c.set(x, vy0 - 3, BLACK)
        c.set(x, vy1 + 3, BLACK)
    for y in (cy, cy + 1):
        c.set(vx0 - 3, y, BLACK)
        c.set(vx1 + 3, y, BLACK)

    draw_glyphs(c, EXPANDED_GLYPHS)
    draw_text_centred(c, CAPS, 89, 120, GLYPH_TOP + 2, "ZOOM", BLACK)  # between minus and plus
    return c


def skin_compact():
    c = Canvas(W_COMPACT, H, GREY)
    c.raised(0, 0, c.w - 1, c.h - 1)
    draw_left_column(c)
    draw_glyphs(c, COMPACT_GLYPHS)
    return c


# ---------------------------------------------------------------------------------------------------
# The About picture: title, maker and credits above three raised buttons.

# The three button faces and the invisible labels over them; okay is the default and gets a black rim.
ABOUT_BUTTONS = [((3, 60, 38, 77), "e-mail"), ((55, 58, 91, 76), "okay"), ((102, 59, 137, 77), "web")]


def about():
    c = Canvas(W_EXPANDED, H, GREY)
    c.raised(0, 0, c.w - 1, c.h - 1)
    # The program icon on the left, the words centred in the space beside it.
    mark = icon(32)
    for y in range(mark.h):
        for x in range(mark.w):
            if mark.get(x, y)[3]:
                c.set(9 + x, 9 + y, mark.get(x, y))
    left, right = 44, c.w - 7
    tw = text_width(TITLE, "Swatchly")
    draw_text_shadowed(c, TITLE, left + (right - left + 1 - tw) // 2, 7, "Swatchly", ORANGE, BLACK)
    draw_text_centred(c, TEXT, left, right, 23, "colour picker", BLACK)
    draw_text_centred(c, TEXT, left, right, 35, "(c) 2026 Norvane", BLACK)

    # An etched rule above the buttons.
    c.hline(6, c.w - 7, 52, SHADE)
    c.hline(6, c.w - 7, 53, WHITE)

    for (x0, y0, x1, y1), caption in ABOUT_BUTTONS:
        if caption == "okay":
            c.frame(x0, y0, x1, y1, BLACK)
            c.raised(x0 + 1, y0 + 1, x1 - 1, y1 - 1)
        else:
            c.raised(x0, y0, x1, y1)
        # Text rows 0-6 are the body; centre those on the face.
        draw_text_centred(c, TEXT, x0, x1, y0 + (y1 - y0 + 1 - 7) // 2, caption, BLACK)
    return c


# ---------------------------------------------------------------------------------------------------
# The program icon: an orange swatch with a pick cross-hair on it.

# Per size: the swatch's corners, the cross-hair's centre, the ring's radius and how far its arms
# reach; from 64 pixels up also how thick the frame, the lit and shaded edges, the lines (an odd number
# of pixels) and their white halo are. Tuned by eye at each size so every line lands on whole pixels.
ICON_SIZES = {
    16: dict(swatch=(0, 0, 12, 12), centre=(10, 10), ring=0, arm=5),
    22: dict(swatch=(1, 1, 16, 16), centre=(14, 14), ring=4.0, arm=7),
    24: dict(swatch=(1, 1, 18, 18), centre=(15, 15), ring=4.0, arm=8),
    32: dict(swatch=(1, 1, 25, 25), centre=(20, 20), ring=6.0, arm=11),
    48: dict(swatch=(2, 2, 38, 38), centre=(30, 30), ring=9.0, arm=17),
    64: dict(swatch=(2, 2, 50, 50), centre=(40, 40), ring=12.0, arm=22, frame=2, edge=2, line=3),
    128: dict(swatch=(4, 4, 101, 101), centre=(80, 80), ring=24.0, arm=45, frame=3, edge=4, line=5, halo=2),
    256: dict(swatch=(8, 8, 203, 203), centre=(160, 160), ring=48.0, arm=90, frame=6, edge=8, line=9,
              halo=4),
}
# The sizes a desktop's icon theme looks for, each drawn at its own size.
HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def icon(n):
    p = ICON_SIZES[n]
    frame, edge, line, halo = (p.get(k, 1) for k in ("frame", "edge", "line", "halo"))
    c = Canvas(n, n, CLEAR)

    # The swatch: orange in a black frame, lit along its top and left edges.
    x0, y0, x1, y1 = p["swatch"]
    c.rect(x0, y0, x1, y1, BLACK)
    x0, y0, x1, y1 = x0 + frame - 1, y0 + frame - 1, x1 - frame + 1, y1 - frame + 1
    c.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, ORANGE)
    for i in range(edge):
        c.hline(x0 + 1 + i, x1 - 2 - i, y0 + 1 + i, PALE)
        c.vline(x0 + 1 + i, y0 + 1 + i, y1 - 2 - i, PALE)
        c.hline(x0 + 2 + i, x1 - 1 - i, y1 - 1 - i, DEEP)
        c.vline(x1 - 1 - i, y0 + 2 + i, y1 - 1 - i, DEEP)

    # The cross-hair: a black ring and four arms, haloed in white so it reads on the swatch and off it.
    cx, cy = p["centre"]
    ink = set()
    r = p["ring"]  # 0: too small for a ring, the arms alone
    for y in range(n):
        for x in range(n):
            if r and abs(((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 - r) < line / 2:
                ink.add((x, y))
    # The arms start inside the ring, so they join it, and stop short of the picked pixel.
    gap = max(int(r) - 1 if line == 1 else int(r - line / 2) + 1, 2)
    half = line // 2  # lines are an odd number of pixels thick, centred on the picked pixel
    for d in range(gap, p["arm"] + 1):
        for t in range(-half, half + 1):
            ink.update({(cx + d, cy + t), (cx - d, cy + t), (cx + t, cy + d), (cx + t, cy - d)})
    ink = {(x, y) for x, y in ink if 0 <= x < n and 0 <= y < n}
    for x, y in ink:
        for dx in range(-halo, halo + 1):
            for dy in range(-halo, halo + 1):
                if (x + dx, y + dy) not in ink:
                    c.set(x + dx, y + dy, WHITE)
    for x, y in ink:
        c.set(x, y, BLACK)
    return c


def save_hicolor():
    """The desktop's icons, resources/hicolor/NxN.png, installed into the hicolor theme."""
    os.makedirs(os.path.join(HERE, "hicolor"), exist_ok=True)
    for n in HICOLOR_SIZES:
        picture = icon(n)
        assert (picture.w, picture.h) == (n, n)
        picture.save(os.path.join("hicolor", "%dx%d.png" % (n, n)))


# ---------------------------------------------------------------------------------------------------
# The hand cursor: black outline, white inside, transparent around; the tip of the pointing finger
# is the hotspot (12, 5).

HAND = [
    "................................",  # 0
    "................................",
    "................................",
    "................................",
    "................................",
    "...........BBB..................",  # 5: the tip, hotspot at x 12
    "..........BWWWB.................",
    "..........BWWWB.................",
    "..........BWWWB.................",
    "..........BWWWB.................",
    "..........BWWWB.................",  # 10
    "..........BWWWBBBB..............",
    "..........BWWWBWWWBBBB..........",
    "..........BWWWBWWWBWWWB.........",
    "..........BWWWBWWWBWWWBBBB......",
    ".....BBB..BWWWBWWWBWWWBWWWB.....",  # 15
    "....BWWWB.BWWWBWWWBWWWBWWWB.....",
    "....BWWWWBBWWWWWWWBWWWBWWWB.....",
    "....BWWWWWBWWWWWWWWWWWBWWWB.....",
    ".....BWWWWWWWWWWWWWWWWWWWWB.....",
    ".....BWWWWWWWWWWWWWWWWWWWWB.....",  # 20
    "......BWWWWWWWWWWWWWWWWWWWB.....",
    ".......BWWWWWWWWWWWWWWWWWWB.....",
    "........BWWWWWWWWWWWWWWWWB......",
    ".........BWWWWWWWWWWWWWWWB......",
    "..........BWWWWWWWWWWWWWB.......",  # 25
    "..........BWWWWWWWWWWWWWB.......",
    "..........BBBBBBBBBBBBBBB.......",
    "................................",
    "................................",
    "................................",  # 30
    "................................",
]


def hand():
    c = Canvas(32, 32, CLEAR)
    c.sprite(0, 0, HAND, {"B": BLACK, "W": WHITE})
    return c


def check(pictures):
    """Catches an edit that breaks what the program relies on."""
    sizes = {"skin_expanded.png": (140, 80), "skin_compact.png": (70, 80), "about.png": (140, 80),
             "icon.png": (32, 32), "icon16.png": (16, 16), "icon48.png": (48, 48), "hand.png": (32, 32)}
    for name, picture in pictures.items():
        assert (picture.w, picture.h) == sizes[name], name
        if name.startswith(("skin", "about")):
            assert all(p[3] == 255 for p in picture.px), name + ": a window background is opaque"

    # Each glyph lies wholly inside the click region over it.
    for glyphs in (EXPANDED_GLYPHS, COMPACT_GLYPHS):
        for rows, x, y, (rx0, ry0, rx1, ry1) in glyphs:
            ink = [(x + dx, y + dy) for dy, row in enumerate(rows) for dx, ch in enumerate(row) if ch != "."]
            assert all(rx0 <= px <= rx1 and ry0 <= py <= ry1 for px, py in ink), rows

    # The cursor becomes a two-colour X cursor: black, white or fully clear only, and its hotspot
    # (12, 5) is the top of the pointing finger.
    cursor = pictures["hand.png"]
    assert set(cursor.px) <= {BLACK, WHITE, CLEAR}
    assert cursor.get(12, 5) == BLACK
    assert all(cursor.get(x, y) == CLEAR for y in range(5) for x in range(32))
    assert all(cursor.get(12, y) == WHITE for y in range(6, 11))


# ---------------------------------------------------------------------------------------------------
# The Windows program's resources, compiled in by resources/swatchly.rc: the opaque pictures as
# 24-bit bitmaps, the icon at all its sizes in one .ico, the hand as a monochrome .cur.

def dib_rows(canvas, pack_row):
    """The rows bottom-up, each padded to four bytes, as a device-independent bitmap stores them."""
    out = bytearray()
    for y in reversed(range(canvas.h)):
        row = pack_row([canvas.get(x, y) for x in range(canvas.w)])
        out += row + b"\0" * (-len(row) % 4)
    return bytes(out)


def bgr24(row):
    return b"".join(bytes((b, g, r)) for r, g, b, _ in row)


def bgra32(row):
    return b"".join(bytes((b, g, r, a)) for r, g, b, a in row)


def bits(row, lit):
    """One bit a pixel, the most significant first: 1 where lit(pixel)."""
    out = bytearray((len(row) + 7) // 8)
    for x, p in enumerate(row):
        if lit(p):
            out[x // 8] |= 0x80 >> (x % 8)
    return bytes(out)


def info_header(width, height, bpp, image_size, colours=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, image_size, 2835, 2835, colours, 0)


def bmp_bytes(canvas):
    pixels = dib_rows(canvas, bgr24)
    header = info_header(canvas.w, canvas.h, 24, len(pixels))
    offset = 14 + len(header)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + pixels


def clear(p):
    return p[3] == 0


def icon_image(canvas):
    """A 32-bit image with its AND mask (set where clear), for systems that ignore the alpha."""
    colour = dib_rows(canvas, bgra32)
    mask = dib_rows(canvas, lambda row: bits(row, clear))
    return info_header(canvas.w, 2 * canvas.h, 32, len(colour) + len(mask)) + colour + mask


def cursor_image(canvas):
    """Monochrome: the XOR plane white where white, the AND mask set where clear."""
    xor = dib_rows(canvas, lambda row: bits(row, lambda p: p == WHITE))
    mask = dib_rows(canvas, lambda row: bits(row, clear))
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    return info_header(canvas.w, 2 * canvas.h, 1, len(xor) + len(mask), 2) + palette + xor + mask


def icon_file(kind, entries):
    """An .ico (kind 1) or .cur (kind 2): entries are (canvas, image, planes or hot x, bpp or hot y)."""
    out = struct.pack("<HHH", 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    for canvas, image, a, b in entries:
        out += struct.pack("<BBBBHHII", canvas.w % 256, canvas.h % 256, 0, 0, a, b, len(image), offset)
        offset += len(image)
    return out + b"".join(image for _, image, _, _ in entries)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def save_windows(pictures):
    for name in ("skin_expanded", "skin_compact", "about"):
        write(name + ".bmp", bmp_bytes(pictures[name + ".png"]))
    icons = [pictures[n] for n in ("icon16.png", "icon.png", "icon48.png")]
    write("swatchly.ico", icon_file(1, [(c, icon_image(c), 1, 32) for c in icons]))
    cursor = pictures["hand.png"]
    write("hand.cur", icon_file(2, [(cursor, cursor_image(cursor), 12, 5)]))


def main():
    save_hicolor()
    pictures = {
        "skin_expanded.png": skin_expanded(),
        "skin_compact.png": skin_compact(),
        "about.png": about(),
        "icon.png": icon(32),
        "icon16.png": icon(16),
        "icon48.png": icon(48),
        "hand.png": hand(),
    }
    check(pictures)
    for name, picture in pictures.items():
        picture.save(name)
    save_windows(pictures)


if __name__ == "__main__":
    main()
